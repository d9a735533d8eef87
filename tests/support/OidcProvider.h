#pragma once

// A real OpenID Connect provider for tests: Debian's glewlwyd, started once per test
// program on a free loopback port from a config file and a SQLite database in a
// temporary folder, configured through its admin API (an OIDC instance with an RSA
// key made by openssl, PKCE required, refresh and revocation on; a public client; a
// user). A watchdog stops it and removes the folder when the program ends, also
// when it dies. The "browser" is a script in the folder that does what a user does.

#include "tests/support/ChildPrograms.h"

#include <optional>
#include <string>
#include <vector>

class OidcProvider {
public:
    static constexpr const char* clientId = "college-app";
    static constexpr const char* userName = "salma";
    static constexpr const char* userPassword = "salma-pw-7731";
    static constexpr const char* userDisplayName = "سلمى";
    static constexpr const char* userEmail = "salma@example.com";

    // Started on first use. Failure() says why it did not start (the test then fails).
    static OidcProvider& Shared();
    ~OidcProvider();
    OidcProvider(const OidcProvider&) = delete;
    OidcProvider& operator=(const OidcProvider&) = delete;

    const std::optional<std::string>& Failure() const { return failure; }

    std::string BaseUrl() const { return "http://127.0.0.1:" + std::to_string(port); }
    std::string Issuer() const { return BaseUrl() + "/api/oidc"; }
    int Port() const { return port; }
    const std::string& Folder() const { return folder; }

    // Allows these exact redirect addresses for the client (the provider compares them whole).
    bool SetRedirectUris(const std::vector<std::string>& uris);
    // The private key the provider signs with now (PEM), and its public half.
    const std::string& PrivateKeyPem() const { return privateKey; }
    const std::string& PublicKeyPem() const { return publicKey; }
    // A new signing key (a new kid) in place of the old one.
    bool RotateKey();

    // Stops and starts the provider on the same database, for outage tests.
    bool Stop();
    bool Start();

    // The browser command: BROWSER MODE; the sign-in appends the address. Modes:
    // login (log in, grant, follow the redirect), deny (the user refuses), close (the
    // browser is closed: exits 1), never (nothing comes back), wrong-state, twice
    // (the redirect sent twice), junk (junk and a stray request first), slow (a client
    // that trickles bytes holds a connection open throughout). The code the provider
    // sent is written to Folder()/last-code, the second delivery's answer to last-second.
    std::string BrowserCommand(const std::string& mode) const;

    // Admin API call; the reply body in `body`. Returns the HTTP status (0: unreachable).
    long Admin(const std::string& method, const std::string& path, const std::string& json, std::string* body = nullptr);

private:
    OidcProvider();
    bool MakeKey(std::string* why);
    bool Configure(std::string* why);
    std::string PluginJson() const;
    bool WaitListening();

    std::optional<std::string> failure;
    std::string folder;
    std::string configPath;
    std::string privateKey;
    std::string publicKey;
    std::vector<std::string> redirectUris;
    int port = 0;
    int pid = -1;
    Watchdog watchdog;
    int keyCount = 0;
    void* curl = nullptr;
    std::string cookie;  // the admin session's
};
