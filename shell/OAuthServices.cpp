/*
 * Builds a real Facebook or Google sign-in for each provider whose mode is "oauth" and leaves the
 * other null. Attach puts those built into the app's services, Pump delivers their finished work,
 * and Busy tells whether either still has some. Both keep to one shared token vault.
 */
#include "shell/OAuthServices.h"

#include "app/core/AppServices.h"
#include "platform/services/oauth/OAuthFacebookLogin.h"
#include "platform/services/oauth/OAuthGoogleSignIn.h"
#include "platform/services/oauth/TokenVault.h"

#include <sstream>

namespace {

// Splits at any run of whitespace, so "openid  email" gives two words and an empty text gives
// none.
std::vector<std::string> Words(const std::string& text) {
    std::vector<std::string> words;
    std::istringstream in(text);
    for (std::string word; in >> word;) words.push_back(word);
    return words;
}

OAuthProviderSettings Provider(const AppConfig& config, const char* name, const std::string& issuer,
                               const std::string& clientId, const std::string& scopes) {
    OAuthProviderSettings settings;
    settings.name = name;
    settings.issuer = issuer;
    settings.clientId = clientId;
    settings.scopes = Words(scopes);
    settings.browserCommand = config.oauthBrowserCommand;
    settings.redirectPort = static_cast<int>(config.oauthRedirectPort);
    settings.timeoutSeconds = static_cast<int>(config.oauthTimeoutSeconds);
    // The CA file set for geolocation serves the sign-in requests too.
    settings.caFile = config.geolocationCaFile;
    return settings;
}

}  // namespace

OAuthServices::OAuthServices(const AppConfig& config, const std::string& dataDir) {
    const bool facebookReal = config.facebookMode == "oauth";
    const bool googleReal = config.googleMode == "oauth";
    // With no real provider the vault is not even opened; the other methods then find both
    // pointers null and do nothing.
    if (!facebookReal && !googleReal) return;
    vault = OpenTokenVault(dataDir);
    if (facebookReal)
        facebook = std::make_unique<OAuthFacebookLogin>(
            Provider(config, "facebook", config.facebookIssuer, config.facebookClientId, config.facebookScopes), *vault);
    if (googleReal)
        google = std::make_unique<OAuthGoogleSignIn>(
            Provider(config, "google", config.googleIssuer, config.googleWebClientId, config.googleScopes), *vault);
}

OAuthServices::~OAuthServices() = default;

// A provider that was not built leaves its field as it was, so an implementation attached earlier
// stays in use.
void OAuthServices::Attach(AppServices& services) {
    if (facebook) services.facebook = facebook.get();
    if (google) services.google = google.get();
}

void OAuthServices::Pump() {
    if (facebook) facebook->DeliverCompletions();
    if (google) google->DeliverCompletions();
}

bool OAuthServices::Busy() const { return (facebook && facebook->Busy()) || (google && google->Busy()); }
