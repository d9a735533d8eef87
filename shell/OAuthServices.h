#pragma once
// The real identity providers of the desktop build (OAuth 2.0 for native apps), made
// for each provider whose mode setting says "oauth" and put into the app's service set
// in place of the simulated one. Pumped every frame like the simulated services.

#include <memory>
#include <string>

#include "app/core/AppConfig.h"

class AppServices;
class ITokenVault;
class OAuthFacebookLogin;
class OAuthGoogleSignIn;

class OAuthServices {
public:
    OAuthServices(const AppConfig& config, const std::string& dataDir);
    ~OAuthServices();

    void Attach(AppServices& services);
    void Pump();
    // A sign-in, refresh or revocation under way, or its end not yet delivered.
    bool Busy() const;

private:
    std::unique_ptr<ITokenVault> vault;
    std::unique_ptr<OAuthFacebookLogin> facebook;
    std::unique_ptr<OAuthGoogleSignIn> google;
};
