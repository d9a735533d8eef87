#pragma once
// Settings of the build, read from a settings file (config/*.json) and command-line
// overrides. Secrets here are never logged or traced.

#include <string>

struct AppConfig {
    std::string baseApiPath = "http";   // a bare scheme: no usable address until set
    std::string testApiPath = "http";
    std::string googleWebClientId;
    std::string facebookAppId;
    std::string facebookClientToken;
    std::string supportWhatsAppNumber;  // with its leading "+"
    std::string supportMessengerPageId; // digits
    std::string dynamicLinkDomain;      // plain host names: they go into invitation links as they stand
    std::string deepLinkHost;
    std::string geolocationHost;        // the geolocation request goes to "https://" + host + "/json/"
    std::string geolocationCaFile;      // extra CA the demo uses to trust its own server
    std::string ironSourceAppKeyAndroid;  // 8 hexadecimal characters, or empty
    std::string ironSourceAppKeyIos;
    std::string loginPayloadKey;        // secret
    // Simulated outside services of the desktop build.
    std::string providerSecret;         // secret: signs the simulated providers' tokens
    std::string rewardSecret;           // secret: the demo reward route
    bool facebookSessionAtStart = false;
    // Each identity provider is "simulated" (the desktop's stand-in) or "oauth" (the real
    // one: authorization code with PKCE in the system browser, a loopback redirect).
    std::string facebookMode = "simulated";
    std::string facebookIssuer;         // discovery at ISSUER/.well-known/openid-configuration
    std::string facebookClientId;       // a public client: never a secret
    std::string facebookScopes = "openid";  // space-separated; the read permissions add theirs
    std::string googleMode = "simulated";
    std::string googleIssuer = "https://accounts.google.com";
    std::string googleScopes = "openid profile email";  // the client id is googleWebClientId
    std::string oauthBrowserCommand = "xdg-open";  // gets the authorization page as its last argument
    float oauthRedirectPort = 0;        // 0: a free loopback port each sign-in
    float oauthTimeoutSeconds = 300;    // how long a sign-in waits for the browser
    // Whether the desktop stands in for a phone (push messages and dynamic links arrive).
    bool mobilePlatform = true;
    bool offerwallConnectAtStart = false;  // the offerwall service connects by itself at start
    // The reader's text size: text is drawn this many times its built size.
    float fontScale = 1;
    // The least level of the diagnostic log: debug, info, warning or error.
    std::string logLevel = "warning";
    static constexpr float minFontScale = 1;
    static constexpr float maxFontScale = 2;
    // Lesson videos: "mpv" plays them (libmpv, loaded on the first video); "simulated"
    // only records what it was asked (for runs that need no media).
    std::string videoPlayer = "mpv";
    // The player's hardware decoding (its hwdec value); "no" decodes on the processor.
    std::string videoHardwareDecoding = "no";
    // Sound of lesson videos in the window (headless runs have none).
    bool videoSound = true;
    // The program YouTube addresses are opened with: a name on PATH or a path.
    std::string youtubeProgram = "yt-dlp";
};
