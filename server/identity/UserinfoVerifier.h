#pragma once

// Checks an access token by asking the provider who it belongs to: the OpenID
// Connect userinfo endpoint (from discovery) or a configured address that answers
// like it, with configurable member names for the subject, name and e-mail.

#include "server/config/ServerConfig.h"
#include "server/identity/IdentityClaims.h"
#include "server/identity/IdentityHttp.h"

#include <mutex>
#include <string>

class UserinfoVerifier {
public:
    UserinfoVerifier(IdentityProviderConfig config, const IdentityHttp& http);
    IdentityCheck Verify(const std::string& token) const;

private:
    std::string Endpoint(std::string* why) const;

    IdentityProviderConfig config;
    const IdentityHttp& http;
    mutable std::mutex mutex;
    mutable std::string discovered;
};
