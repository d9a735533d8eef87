/*
 * Runs the OAuth 2.0 exchanges for one provider and folds their outcomes into OAuthResult values.
 * Sign-in, refresh and revocation go through Discover, which supplies the endpoints from a copy
 * cached under a mutex. Sign-in then moves from fresh random values to a bound listener, the
 * browser, the redirect checks and the code exchange, each step needing something from those
 * before. Both grants share ReadTokenReply to judge the token endpoint's answer and FillIdentity
 * to find out who the user is. JSON is parsed with exceptions off, so a malformed reply shows up
 * as a value that is not an object.
 */
#include "platform/services/oauth/OAuthClient.h"

#include "platform/services/oauth/BrowserLauncher.h"
#include "platform/services/oauth/LoopbackListener.h"
#include "platform/services/oauth/Pkce.h"
#include "platform/system/Log.h"

#include <algorithm>
#include <chrono>
#include <ctime>
#include <nlohmann/json.hpp>

namespace {

constexpr std::size_t maxClaimLength = 256;

// A missing key, a value of another type and a string over 8192 bytes all come back empty, so
// callers need a single test. An oversized value is dropped whole, because a cut token or URL
// would look usable and be wrong.
std::string Text(const nlohmann::json& object, const char* key)
{
    auto it = object.find(key);
    if (it == object.end() || !it->is_string()) {
        return {};
    }
    std::string text = it->get<std::string>();
    return text.size() <= 8192 ? text : std::string();
}

// Only the lower-case prefix is compared; rfind from position 0 can match nowhere but at the
// start. An empty string fails, so Discover can treat a missing endpoint and an unusable one
// alike.
bool IsHttpUrl(const std::string& url)
{
    return url.rfind("https://", 0) == 0 || url.rfind("http://", 0) == 0;
}

// A provider's error code is outside text: short and safe for one log line.
std::string ErrorCode(const std::string& body)
{
    auto json = nlohmann::json::parse(body, nullptr, false);
    std::string code = json.is_object() ? Text(json, "error") : std::string();
    // Cut before escaping, so that the cut cannot fall inside an escape.
    if (code.size() > 64) {
        code.resize(64);
    }
    return code.empty() ? std::string("no error code") : LogEscape(code);
}

// Decodes the URL-safe alphabet. A character outside it fails the whole text, "=" ends the input,
// and padding is not required: leftover bits that do not fill a byte are dropped.
std::optional<std::string> DecodeBase64Url(const std::string& text)
{
    std::string out;
    unsigned buffer = 0;
    int bits = 0;
    for (const char c : text) {
        int v = -1;
        if (c >= 'A' && c <= 'Z') v = c - 'A';
        else if (c >= 'a' && c <= 'z') v = c - 'a' + 26;
        else if (c >= '0' && c <= '9') v = c - '0' + 52;
        else if (c == '-') v = 62;
        else if (c == '_') v = 63;
        else if (c == '=') break;
        else return std::nullopt;
        // Each character adds six bits, and a byte leaves once eight are waiting. For "TWFu", T
        // (19) and W (22) make the 12-bit value 1238; shifted right by 4 that is 77, "M", and F
        // and u complete "a" and "n". Bits already emitted stay above the waiting ones, where the
        // mask hides them until they fall off the unsigned value.
        buffer = (buffer << 6) | static_cast<unsigned>(v);
        bits += 6;
        if (bits >= 8) {
            bits -= 8;
            out += static_cast<char>((buffer >> bits) & 0xFF);
        }
    }
    return out;
}

// Keeps the order given and the first of any repeated scope: {"openid", "", "email", "openid"}
// gives "openid email". Repeats do occur, since OAuthFacebookLogin::ScopesFor appends to the
// configured list without comparing.
std::string JoinScopes(const std::vector<std::string>& scopes)
{
    std::string out;
    std::vector<std::string> seen;
    for (const auto& scope : scopes) {
        if (scope.empty() || std::find(seen.begin(), seen.end(), scope) != seen.end()) {
            continue;
        }
        seen.push_back(scope);
        out += (out.empty() ? "" : " ") + scope;
    }
    return out;
}

bool HasScope(const std::vector<std::string>& scopes, const std::string& wanted)
{
    for (const auto& scope : scopes) {
        if (scope == wanted) {
            return true;
        }
    }
    return false;
}

} // namespace

// The this-> matters: the parameter of the same name has been moved from by the time http is
// built. It also relies on settings being declared before http in the class.
OAuthClient::OAuthClient(OAuthProviderSettings settings)
    : settings(std::move(settings))
    , http(this->settings.caFile)
{
}

std::optional<std::string> OAuthClient::IdTokenClaims(const std::string& idToken)
{
    // The claims sit between the first two dots. In "aa.bb.cc" the dots are at 2 and 5, so
    // substr(3, 2) takes "bb". A missing first dot is passed on as npos, which lets one test cover
    // both.
    const std::size_t first = idToken.find('.');
    const std::size_t second = first == std::string::npos ? first : idToken.find('.', first + 1);
    if (second == std::string::npos) {
        return std::nullopt;
    }
    return DecodeBase64Url(idToken.substr(first + 1, second - first - 1));
}

// 0 also covers a token that cannot be split, decoded or parsed, and an "exp" that is not an
// integer, so a caller cannot tell these cases apart.
int64_t OAuthClient::IdTokenExpiry(const std::string& idToken)
{
    auto claims = IdTokenClaims(idToken);
    auto json = claims ? nlohmann::json::parse(*claims, nullptr, false) : nlohmann::json();
    auto exp = json.is_object() ? json.find("exp") : json.end();
    return json.is_object() && exp != json.end() && exp->is_number_integer() ? exp->get<int64_t>() : 0;
}

std::optional<OidcDiscovery> OAuthClient::Discover(std::string* why)
{
    // Held across the fetch, so a second caller waits and then finds the cached copy. Only a
    // success is stored; after a failure the next call tries again. On failure the reason is
    // written through `why`, which must not be null.
    std::lock_guard lock(discoveryMutex);
    if (discovery) {
        return discovery;
    }
    if (!IsHttpUrl(settings.issuer)) {
        *why = "no issuer address set";
        return std::nullopt;
    }
    std::string base = settings.issuer;
    // An issuer ending in a slash would otherwise put a double slash before ".well-known".
    while (!base.empty() && base.back() == '/') {
        base.pop_back();
    }
    const OAuthHttpReply reply = http.Get(base + "/.well-known/openid-configuration");
    if (reply.status == 0) {
        *why = "provider unreachable (" + reply.error + ")";
        return std::nullopt;
    }
    auto json = nlohmann::json::parse(reply.body, nullptr, false);
    if (reply.status != 200 || !json.is_object()) {
        *why = "discovery document unreadable (HTTP " + std::to_string(reply.status) + ")";
        return std::nullopt;
    }
    OidcDiscovery found;
    found.issuer = Text(json, "issuer");
    found.authorizationEndpoint = Text(json, "authorization_endpoint");
    found.tokenEndpoint = Text(json, "token_endpoint");
    found.userinfoEndpoint = Text(json, "userinfo_endpoint");
    found.revocationEndpoint = Text(json, "revocation_endpoint");
    found.jwksUri = Text(json, "jwks_uri");
    if (!IsHttpUrl(found.authorizationEndpoint) || !IsHttpUrl(found.tokenEndpoint)) {
        *why = "discovery document names no authorization or token endpoint";
        return std::nullopt;
    }
    // These three are optional. An unusable address becomes empty, which is what FillIdentity and
    // Revoke test before they use theirs.
    for (std::string* optional : {&found.userinfoEndpoint, &found.revocationEndpoint, &found.jwksUri}) {
        if (!IsHttpUrl(*optional)) {
            optional->clear();
        }
    }
    discovery = found;
    return discovery;
}

OAuthResult OAuthClient::ReadTokenReply(const OAuthHttpReply& reply, const std::string& what)
{
    if (reply.status == 0) {
        return OAuthResult::Failed(what + ": provider unreachable (" + reply.error + ")");
    }
    auto json = nlohmann::json::parse(reply.body, nullptr, false);
    // The flag separates a provider that turned the grant down from one that is in trouble: a 400
    // sets it, a 503 does not. OAuthFacebookLogin ends the session on the first and keeps its
    // token on the second.
    if (reply.status != 200) {
        return OAuthResult::Failed(
            what + ": token endpoint refused (HTTP " + std::to_string(reply.status) + ", " + ErrorCode(reply.body) + ")",
            reply.status >= 400 && reply.status < 500);
    }
    if (!json.is_object() || Text(json, "access_token").empty()) {
        return OAuthResult::Failed(what + ": token endpoint sent no access token");
    }
    OAuthResult result;
    result.outcome = OAuthOutcome::succeeded;
    result.tokens.accessToken = Text(json, "access_token");
    result.tokens.refreshToken = Text(json, "refresh_token");
    result.tokens.idToken = Text(json, "id_token");
    auto expires = json.find("expires_in");
    // The two bounds keep the addition below from overflowing. A lifetime of 3600 received at
    // 1700000000 gives 1700003600; a missing or out-of-range one leaves expiresAt as it was.
    if (expires != json.end() && expires->is_number_integer() && expires->get<int64_t>() > 0
        && expires->get<int64_t>() < 10LL * 365 * 24 * 3600) {
        result.tokens.expiresAt = static_cast<int64_t>(std::time(nullptr)) + expires->get<int64_t>();
    }
    return result;
}

void OAuthClient::FillIdentity(OAuthTokens& tokens, const OidcDiscovery& found)
{
    if (!tokens.idToken.empty()) {
        if (auto claims = IdTokenClaims(tokens.idToken)) {
            auto json = nlohmann::json::parse(*claims, nullptr, false);
            if (json.is_object()) {
                tokens.subject = Text(json, "sub");
                tokens.name = Text(json, "name");
                tokens.email = Text(json, "email");
            }
        }
    }
    // The userinfo request is made only when the id token gave no subject, which saves a round
    // trip in the usual OpenID Connect case.
    if (!tokens.subject.empty() || found.userinfoEndpoint.empty()) {
        return;
    }
    const OAuthHttpReply reply = http.Get(found.userinfoEndpoint, tokens.accessToken);
    auto json = nlohmann::json::parse(reply.body, nullptr, false);
    if (reply.status == 200 && json.is_object()) {
        tokens.subject = Text(json, "sub");
        // Plain OAuth providers may call the user's key "id". Text accepts strings only, so a
        // numeric id leaves the subject empty.
        if (tokens.subject.empty()) {
            tokens.subject = Text(json, "id");
        }
        tokens.name = Text(json, "name");
        tokens.email = Text(json, "email");
    }
    for (std::string* claim : {&tokens.subject, &tokens.name, &tokens.email}) {
        if (claim->size() > maxClaimLength) {
            claim->clear();
        }
    }
}

OAuthResult OAuthClient::Authorize(const std::vector<std::string>& scopes, const std::atomic<bool>& stop)
{
    std::string why;
    const auto found = Discover(&why);
    if (!found) {
        return OAuthResult::Failed(why);
    }
    if (settings.clientId.empty()) {
        return OAuthResult::Failed("no client id set");
    }
    // The verifier ties the code exchange to the browser step, the state ties the redirect to this
    // attempt, and the nonce does the same for the id token. They are drawn anew on each call, so
    // a late redirect from an earlier attempt fails the state comparison.
    const auto verifier = Pkce::RandomText(32);
    const auto state = Pkce::RandomText(16);
    const auto nonce = Pkce::RandomText(16);
    if (!verifier || !state || !nonce) {
        return OAuthResult::Failed("no randomness for the sign-in");
    }
    LoopbackListener listener;
    // Must come before the URL is built: with redirectPort 0 the port is known only after binding,
    // and redirect_uri has to name it.
    if (!listener.Bind(settings.redirectPort, &why)) {
        return OAuthResult::Failed(why);
    }
    const bool openId = HasScope(scopes, "openid");
    OAuthHttp::Fields query = {
        {"response_type", "code"},
        {"client_id", settings.clientId},
        {"redirect_uri", listener.RedirectUri()},
        {"scope", JoinScopes(scopes)},
        {"state", *state},
        {"code_challenge", Pkce::ChallengeS256(*verifier)},
        {"code_challenge_method", "S256"},
    };
    // Index 5 puts the nonce between state and code_challenge. Without "openid" no id token is
    // expected to carry it back.
    if (openId) {
        query.insert(query.begin() + 5, {"nonce", *nonce});
    }
    const std::string& endpoint = found->authorizationEndpoint;
    // The endpoint may already hold a query of its own, which has to be extended rather than
    // started again.
    const std::string url = endpoint + (endpoint.find('?') == std::string::npos ? "?" : "&") + OAuthHttp::Encode(query);

    BrowserLauncher browser;
    if (!browser.Launch(settings.browserCommand, url, &why)) {
        return OAuthResult::Failed(why);
    }
    // The steady clock keeps a change of system time from shortening or stretching the wait.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(settings.timeoutSeconds);
    int browserExit = 0;
    bool browserClosed = false;
    auto keepWaiting = [&] {
        if (stop.load()) {
            return false;
        }
        // Exit code 0 does not end the wait, since a launch command may hand the URL to a running
        // browser and quit. A nonzero code returns true this once, and the next call returns
        // false.
        if (!browserClosed && browser.Ended(&browserExit) && browserExit != 0) {
            // A browser that ends with an error was closed; one last look for a redirect already on its way.
            browserClosed = true;
            return true;
        }
        return !browserClosed;
    };
    LoopbackListener::Redirect redirect;
    const LoopbackListener::End end = listener.Wait(deadline, keepWaiting, &redirect, *state);
    if (end == LoopbackListener::End::timedOut) {
        return OAuthResult::Failed("timed out after " + std::to_string(settings.timeoutSeconds) + " s waiting for the browser");
    }
    if (end == LoopbackListener::End::stopped) {
        OAuthResult result;
        result.outcome = OAuthOutcome::cancelled;
        result.reason = browserClosed ? "the browser was closed" : "stopped";
        return result;
    }
    auto param = [&](const char* name) {
        auto it = redirect.query.find(name);
        return it == redirect.query.end() ? std::string() : it->second;
    };
    // Order matters from here: a repeated parameter leaves its value in doubt, and neither "error"
    // nor "code" is believed until the state has matched.
    if (redirect.duplicated) {
        return OAuthResult::Failed("the redirect repeats a parameter");
    }
    if (param("state") != *state) {
        return OAuthResult::Failed("the redirect's state does not match");
    }
    if (redirect.query.count("error")) {
        OAuthResult result;
        result.outcome = OAuthOutcome::cancelled;
        std::string code = param("error").substr(0, 64);
        result.reason = "the provider answered " + LogEscape(code);
        return result;
    }
    const std::string code = param("code");
    if (code.empty()) {
        return OAuthResult::Failed("the redirect carries no code");
    }
    // The verifier leaves the app only here; the browser's URL carried just its S256 challenge,
    // from which the provider can confirm that both requests come from the same sign-in.
    OAuthResult result = ReadTokenReply(http.PostForm(found->tokenEndpoint,
                                            {{"grant_type", "authorization_code"},
                                                {"code", code},
                                                {"redirect_uri", listener.RedirectUri()},
                                                {"client_id", settings.clientId},
                                                {"code_verifier", *verifier}}),
        "code exchange");
    if (result.outcome != OAuthOutcome::succeeded) {
        return result;
    }
    if (openId) {
        if (result.tokens.idToken.empty()) {
            return OAuthResult::Failed("code exchange: no id token");
        }
        auto claims = IdTokenClaims(result.tokens.idToken);
        auto json = claims ? nlohmann::json::parse(*claims, nullptr, false) : nlohmann::json();
        // A missing nonce reads as empty and so fails too. This precedes FillIdentity, so the
        // claims it reads come from an id token tied to this attempt.
        if (!json.is_object() || Text(json, "nonce") != *nonce) {
            return OAuthResult::Failed("code exchange: the id token's nonce does not match");
        }
    }
    FillIdentity(result.tokens, *found);
    return result;
}

OAuthResult OAuthClient::Refresh(const OAuthTokens& tokens)
{
    if (tokens.refreshToken.empty()) {
        // Flagged like a provider's refusal, because trying again cannot help.
        return OAuthResult::Failed("no refresh token stored", true);
    }
    std::string why;
    const auto found = Discover(&why);
    if (!found) {
        return OAuthResult::Failed(why);
    }
    OAuthResult result = ReadTokenReply(http.PostForm(found->tokenEndpoint,
                                            {{"grant_type", "refresh_token"},
                                                {"refresh_token", tokens.refreshToken},
                                                {"client_id", settings.clientId}}),
        "refresh");
    if (result.outcome != OAuthOutcome::succeeded) {
        return result;
    }
    // Providers that do not rotate refresh tokens leave it out; without this copy the next refresh
    // would have nothing to send.
    if (result.tokens.refreshToken.empty()) {
        result.tokens.refreshToken = tokens.refreshToken;
    }
    // Providers need not send a new id token with a refresh; the last one serves while it lasts.
    if (result.tokens.idToken.empty()) {
        result.tokens.idToken = tokens.idToken;
    }
    // Runs after the old id token is put back, so its subject can spare the userinfo request.
    FillIdentity(result.tokens, *found);
    // The three are restored together, so an old name is not paired with a new subject.
    if (result.tokens.subject.empty()) {
        result.tokens.subject = tokens.subject;
        result.tokens.name = tokens.name;
        result.tokens.email = tokens.email;
    }
    return result;
}

bool OAuthClient::Revoke(const OAuthTokens& tokens, std::string* why)
{
    const auto found = Discover(why);
    if (!found) {
        return false;
    }
    if (found->revocationEndpoint.empty()) {
        *why = "the provider names no revocation endpoint";
        return false;
    }
    // The refresh token goes first because it is the one that can obtain further access tokens.
    const bool refresh = !tokens.refreshToken.empty();
    // A public client names itself; providers that want a bearer get the access token.
    const OAuthHttpReply reply = http.PostForm(found->revocationEndpoint,
        {{"token", refresh ? tokens.refreshToken : tokens.accessToken},
            {"token_type_hint", refresh ? "refresh_token" : "access_token"},
            {"client_id", settings.clientId}},
        tokens.accessToken);
    // Under RFC 7009 a token the provider does not know is also answered with 200, so revoking
    // twice still succeeds.
    if (reply.status == 200) {
        return true;
    }
    *why = reply.status == 0 ? "provider unreachable (" + reply.error + ")"
                             : "revocation refused (HTTP " + std::to_string(reply.status) + ", " + ErrorCode(reply.body) + ")";
    return false;
}
