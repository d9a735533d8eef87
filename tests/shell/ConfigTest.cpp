/*
 * Checks that settings arriving as JSON text, as files on disk or as name and value pairs end up
 * in an AppConfig, and that command line arguments end up in a ShellOptions value. Parse and Load
 * give back a result holding either a config or an error text, while Apply changes one named field
 * of the caller's config and reports refusal through its return value and the error string. The
 * tests share no state and can run in any order. Refusals are matched by fragments of the message,
 * so rewording a message in the parsers means changing the tables here too.
 */
#include "shell/config/AppConfigFile.h"
#include "shell/config/ShellOptions.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <set>

#include <nlohmann/json.hpp>

#ifndef COLLEGE_SOURCE_DIR
// Without a definition from the build, the shipped config files are looked up from the working
// folder, so the tests then have to start in the source root.
#define COLLEGE_SOURCE_DIR "."
#endif

TEST(AppConfigFile, ReadsEveryFieldOverTheDefaults) {
    // The "_note" key is let through, while the misspelt "baseApiPth" in the next test is refused
    // as an unknown setting.
    auto result = AppConfigFile::Parse(R"({"_note": "ignored", "baseApiPath": "http://127.0.0.1:8080",
        "geolocationHost": "127.0.0.1:8443", "loginPayloadKey": "k3y-secret", "facebookSessionAtStart": true})",
                                       "test.json");
    // An ASSERT, since the lines below dereference result.config and must not run when parsing
    // failed.
    ASSERT_TRUE(result.config) << result.error;
    EXPECT_EQ(result.config->baseApiPath, "http://127.0.0.1:8080");
    EXPECT_EQ(result.config->geolocationHost, "127.0.0.1:8443");
    EXPECT_EQ(result.config->loginPayloadKey, "k3y-secret");
    EXPECT_TRUE(result.config->facebookSessionAtStart);
    // testApiPath is absent from the text, so it has to keep the value of a freshly made
    // AppConfig.
    EXPECT_EQ(result.config->testApiPath, AppConfig{}.testApiPath);
}

TEST(AppConfigFile, RefusesBadFilesWithAMessageNamingTheProblem) {
    struct Case {
        const char* text;
        const char* mention;
    };
    // Each text breaks one rule, and mention is the part of the message that tells which. JSON
    // types are not converted: the number 8080 is no string and "1.3" in quotes is no number.
    // Range cases sit on both sides where both matter, such as 0.9 and 2.5 for a scale from 1 to
    // 2.
    const Case cases[] = {
        {"not json", "not valid JSON"},
        {"[1,2]", "one JSON object"},
        {R"({"baseApiPth": "http://x"})", "unknown setting \"baseApiPth\""},
        {R"({"baseApiPath": 8080})", "must be a JSON string"},
        {R"({"facebookSessionAtStart": "yes"})", "must be true or false"},
        {R"({"baseApiPath": "127.0.0.1:8080"})", "no absolute http"},
        {R"({"baseApiPath": "http://127.0.0.1:8080/"})", "must not end with \"/\""},
        {R"({"baseApiPath": "http://h/?q=1"})", "query or fragment"},
        {R"({"geolocationHost": "https://ip.example/json/"})", "host name"},
        {R"({"supportWhatsAppNumber": "+20\n1"})", "control character"},
        {R"({"fontScale": "1.3"})", "must be a JSON number"},
        {R"({"fontScale": 2.5})", "from 1 to 2"},
        {R"({"fontScale": 0.9})", "from 1 to 2"},
        {R"({"googleMode": "real"})", "simulated or oauth"},
        {R"({"facebookIssuer": "login.example.com"})", "no absolute http"},
        {R"({"googleIssuer": "https://accounts.example/?x=1"})", "query or fragment"},
        {R"({"oauthRedirectPort": 8080.5})", "a whole number from 0 to 65535"},
        {R"({"oauthRedirectPort": 70000})", "a whole number from 0 to 65535"},
        {R"({"oauthTimeoutSeconds": 0})", "a whole number from 1 to 3600"},
    };
    for (const auto& c : cases) {
        auto result = AppConfigFile::Parse(c.text, "bad.json");
        EXPECT_FALSE(result.config) << c.text;
        // The name passed to Parse has to appear in the message, so that a user with several files
        // knows which one to mend.
        EXPECT_NE(result.error.find("bad.json"), std::string::npos) << result.error;
        EXPECT_NE(result.error.find(c.mention), std::string::npos) << c.text << " -> " << result.error;
    }
}

TEST(AppConfigFile, FontScaleTakesADecimalNumberFromOneToTwo) {
    struct Case {
        const char* value;
        bool taken;
        float scale;
    };
    // Both ends of the range belong to it: "1" and "2.0" pass, "0.99" and "2.01" do not. The whole
    // text must be a plain decimal, so "1e0" is refused although it equals 1, and so are a leading
    // space and trailing letters.
    const Case cases[] = {
        {"1.3", true, 1.3f}, {"1", true, 1},        {"2.0", true, 2},       {"2.01", false, 0}, {"0.99", false, 0},
        {"", false, 0},      {"abc", false, 0},     {"1.3x", false, 0},     {"-1", false, 0},   {"1e0", false, 0},
        {" 1.5", false, 0},  {"nan", false, 0},     {"1..2", false, 0},     {".", false, 0},
    };
    for (const Case& c : cases) {
        AppConfig config;
        std::string error;
        EXPECT_EQ(AppConfigFile::Apply(config, "fontScale", c.value, &error), c.taken) << c.value;
        if (c.taken) {
            EXPECT_FLOAT_EQ(config.fontScale, c.scale) << c.value;
        } else {
            // A refused value leaves the field at its default of 1.
            EXPECT_FLOAT_EQ(config.fontScale, 1) << c.value;
            EXPECT_NE(error.find("takes a number from 1 to 2"), std::string::npos) << c.value << " -> " << error;
        }
    }
    // The same field read from a file is a JSON number, whereas Apply above takes it as text.
    auto file = AppConfigFile::Parse(R"({"fontScale": 1.5})", "f.json");
    ASSERT_TRUE(file.config) << file.error;
    EXPECT_FLOAT_EQ(file.config->fontScale, 1.5f);
}

TEST(AppConfigFile, SecretsAreNeverQuotedInMessages) {
    AppConfig config;
    std::string error;
    // The value holds a tab and is refused. The message may name the setting but must show
    // "(secret)" in place of the value, so not even the part before the tab may appear.
    EXPECT_FALSE(AppConfigFile::Apply(config, "loginPayloadKey", "top\tsecret", &error));
    EXPECT_EQ(error.find("top"), std::string::npos) << error;
    EXPECT_NE(error.find("(secret)"), std::string::npos) << error;
}

TEST(AppConfigFile, OverridesByNameLeaveTheConfigAloneWhenRefused) {
    AppConfig config;
    std::string error;
    EXPECT_TRUE(AppConfigFile::Apply(config, "baseApiPath", "https://api.example.com", &error));
    // This refusal comes after a successful change, so the check below shows that the earlier
    // address survives and is not reset to the default.
    EXPECT_FALSE(AppConfigFile::Apply(config, "baseApiPath", "ftp://x", &error));
    EXPECT_EQ(config.baseApiPath, "https://api.example.com");
    EXPECT_FALSE(AppConfigFile::Apply(config, "nope", "1", &error));
    // The message lists the known names with baseApiPath first, so moving that field from the head
    // of the list breaks this check.
    EXPECT_NE(error.find("known: baseApiPath"), std::string::npos) << error;
    // Booleans are spelled out: "1" is refused where "true" is taken.
    EXPECT_FALSE(AppConfigFile::Apply(config, "facebookSessionAtStart", "1", &error));
    EXPECT_TRUE(AppConfigFile::Apply(config, "facebookSessionAtStart", "true", &error));
    EXPECT_TRUE(config.facebookSessionAtStart);
}

TEST(AppConfigFile, ShippedFilesLoadAndTheTemplateNamesEveryField) {
    for (const char* name : {"demo.json", "template.json"}) {
        auto result = AppConfigFile::Load(std::string(COLLEGE_SOURCE_DIR) + "/config/" + name);
        EXPECT_TRUE(result.config) << result.error;
    }
    std::ifstream in(std::string(COLLEGE_SOURCE_DIR) + "/config/template.json");
    // With exceptions turned off, a missing or malformed file gives a discarded value, which is no
    // object, so the next line stops the test instead of a throw.
    auto document = nlohmann::json::parse(in, nullptr, false);
    ASSERT_TRUE(document.is_object());
    // Adding a field to the config therefore means adding it to template.json as well.
    for (const auto& field : AppConfigFile::FieldNames()) EXPECT_TRUE(document.contains(field)) << field;
}

TEST(AppConfigFile, MissingFileIsNamed) {
    auto result = AppConfigFile::Load("/nonexistent/settings.json");
    EXPECT_FALSE(result.config);
    EXPECT_NE(result.error.find("/nonexistent/settings.json"), std::string::npos);
}

TEST(ShellOptions, ReadsTheCommandLine) {
    // The "-" after --script is taken as its value, not as another option, and --set may be
    // repeated, with its pairs kept in the order given.
    auto parsed = ShellOptions::Parse({"--headless", "--config", "c.json", "--server", "http://127.0.0.1:1", "--ca-file", "ca.pem",
                                       "--data-dir", "d", "--trace", "t.jsonl", "--script", "-", "--set", "geolocationHost=h:1",
                                       "--set", "testApiPath=a=b", "--fb-session", "on", "--narrate", "--idle-timeout", "2.5",
                                       "--http-timeout", "3"});
    ASSERT_TRUE(parsed.options) << parsed.error;
    const auto& o = *parsed.options;
    EXPECT_EQ(o.mode, ShellMode::headless);
    EXPECT_EQ(o.configPath, "c.json");
    EXPECT_EQ(o.server, "http://127.0.0.1:1");
    EXPECT_EQ(o.caFile, "ca.pem");
    EXPECT_EQ(o.dataDir, "d");
    EXPECT_EQ(o.tracePath, "t.jsonl");
    EXPECT_EQ(o.scriptPath, "-");
    // Stops here on a wrong count, because reading settings[1] from a shorter vector would be out
    // of bounds.
    ASSERT_EQ(o.settings.size(), 2u);
    // The split is at the first equals sign, so "testApiPath=a=b" gives the value "a=b".
    EXPECT_EQ(o.settings[1], (std::pair<std::string, std::string>{"testApiPath", "a=b"}));
    EXPECT_EQ(o.facebookSession, true);
    EXPECT_TRUE(o.narrate);
    EXPECT_DOUBLE_EQ(o.idleTimeoutSeconds, 2.5);
    EXPECT_EQ(o.httpTimeoutSeconds, 3.0);
}

TEST(ShellOptions, RefusesBadArguments) {
    // Covers an unknown option, options whose value is absent or empty, a --set without a name or
    // without an equals sign, and timeouts that are zero, negative or no number.
    const std::vector<std::vector<std::string>> cases = {
        {"--bogus"}, {"--config"}, {"--set", "novalue"}, {"--set", "=x"}, {"--fb-session", "yes"},
        {"--idle-timeout", "0"}, {"--idle-timeout", "abc"}, {"--http-timeout", "-1"}, {"--http-timeout"}, {"--trace", ""}, {"--script"},
    };
    for (const auto& args : cases) {
        auto parsed = ShellOptions::Parse(args);
        EXPECT_FALSE(parsed.options) << args[0];
        EXPECT_FALSE(parsed.error.empty());
    }
}

TEST(ShellOptions, ScaleIsTwoUnlessSetAndRefusesWhatNoScreenCouldShow) {
    EXPECT_FLOAT_EQ(ShellOptions::Parse({}).options->scale, 2);
    // The ends of the range, 0.5 and 4, are themselves accepted.
    const std::pair<const char*, float> accepted[] = {{"1", 1}, {"1.5", 1.5f}, {"3", 3}, {"0.5", 0.5f}, {"4", 4}};
    for (const auto& [text, expected] : accepted) {
        auto parsed = ShellOptions::Parse({"--scale", text});
        ASSERT_TRUE(parsed.options) << text << ": " << parsed.error;
        EXPECT_FLOAT_EQ(parsed.options->scale, expected) << text;
    }
    // The texts "2x" and " 2" start or end with a good number but are refused as a whole. The text
    // "nan" needs its own case because it compares false with both limits, so a test for below 0.5
    // or above 4 would let it pass.
    for (const char* text : {"0", "-2", "0.25", "4.5", "1e9", "abc", "2x", "", "nan", "inf", " 2"}) {
        auto parsed = ShellOptions::Parse({"--scale", text});
        EXPECT_FALSE(parsed.options) << '"' << text << '"';
        EXPECT_NE(parsed.error.find("--scale takes a number from 0.5 to 4"), std::string::npos) << parsed.error;
        // The refused text is quoted back even when it is empty, which then shows as a pair of
        // quotes.
        EXPECT_NE(parsed.error.find(std::string("\"") + text + "\""), std::string::npos) << parsed.error;
    }
    // An option with nothing after it gets a different message from one followed by an empty text.
    auto missing = ShellOptions::Parse({"--scale"});
    EXPECT_FALSE(missing.options);
    EXPECT_EQ(missing.error, "--scale needs a value");
}

TEST(AppConfigFile, AdAppKeysAreEightHexadecimalCharactersOrEmpty) {
    struct Case {
        const char* value;
        bool accepted;
    };
    // Letters of either case pass, and empty is allowed. Both "demo-key" and "1a2b 3c4" are eight
    // characters long, so they show that the characters are checked and not just the length.
    for (const Case& c : std::vector<Case>{{"1a2b3c4d", true}, {"ABCDEF09", true}, {"", true}, {"1a2b3c4", false},
                                           {"1a2b3c4d5", false}, {"demo-key", false}, {"1a2b 3c4", false}}) {
        for (const char* name : {"ironSourceAppKeyAndroid", "ironSourceAppKeyIos"}) {
            SCOPED_TRACE(std::string(name) + " = " + c.value);
            AppConfig config;
            std::string error;
            EXPECT_EQ(AppConfigFile::Apply(config, name, c.value, &error), c.accepted);
            if (!c.accepted) {
                EXPECT_NE(error.find("8 hexadecimal characters"), std::string::npos) << error;
            }
        }
    }
}

TEST(AppConfigFile, LinkHostsArePlainHostNames) {
    struct Case {
        const char* value;
        bool valid;
    };
    // A name is made of labels parted by single dots, none of them empty and none starting or
    // ending with a hyphen. A scheme, port, path, query or user part is refused, unlike
    // geolocationHost, which accepts a port.
    const Case cases[] = {
        {"college-demo.page.link", true}, {"localhost", true}, {"A1.example", true},
        {"", false}, {"https://x.page.link", false}, {"x.page.link/", false}, {"x.page.link:8080", false},
        {"x..link", false}, {".x.link", false}, {"x.link.", false}, {"-x.link", false}, {"x-.link", false},
        {"x.link?iby=1", false}, {"x link", false}, {"user@x.link", false},
    };
    for (const char* name : {"dynamicLinkDomain", "deepLinkHost"}) {
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(name) + " = \"" + c.value + "\"");
            AppConfig config;
            std::string error;
            EXPECT_EQ(AppConfigFile::Apply(config, name, c.value, &error), c.valid) << error;
        }
    }
    AppConfig config;
    std::string error;
    // mobilePlatform starts as true, so setting it to false proves that the value was stored.
    EXPECT_TRUE(AppConfigFile::Apply(config, "mobilePlatform", "false", &error));
    EXPECT_FALSE(config.mobilePlatform);
    EXPECT_TRUE(AppConfig{}.mobilePlatform) << "the desktop stands in for a phone by default";
}

TEST(AppConfigFile, VideoSettingsTakeOnlyWhatThePlayerCanUse) {
    struct Case {
        const char* name;
        const char* value;
        bool taken;
    };
    // A decoder may be a comma list, but not text with a further option after a space. The program
    // is either a bare name or an absolute path: "bin/yt-dlp" is neither, a leading dash would
    // read as an option, and a comma is refused even inside an absolute path.
    const Case cases[] = {
        {"videoPlayer", "mpv", true},
        {"videoPlayer", "simulated", true},
        {"videoPlayer", "vlc", false},
        {"videoPlayer", "", false},
        {"videoHardwareDecoding", "no", true},
        {"videoHardwareDecoding", "auto-safe", true},
        {"videoHardwareDecoding", "vaapi,vdpau", true},
        {"videoHardwareDecoding", "yes --vo=x", false},
        {"videoHardwareDecoding", "", false},
        {"videoSound", "false", true},
        {"videoSound", "off", false},
        {"youtubeProgram", "yt-dlp", true},
        {"youtubeProgram", "/opt/yt-dlp/bin/yt-dlp", true},
        {"youtubeProgram", "bin/yt-dlp", false},
        {"youtubeProgram", "--exec=rm", false},
        {"youtubeProgram", "/usr/bin/yt-dlp,ytdl_hook-try_ytdl_first=yes", false},
        {"youtubeProgram", "", false},
    };
    for (const Case& c : cases) {
        AppConfig config;
        std::string error;
        EXPECT_EQ(AppConfigFile::Apply(config, c.name, c.value, &error), c.taken) << c.name << "=" << c.value << " -> " << error;
    }
    AppConfig defaults;
    EXPECT_EQ(defaults.videoPlayer, "mpv");
    EXPECT_EQ(defaults.videoHardwareDecoding, "no");
}
