/*
 * Runs sign-ins through both providers, two failures and a sign-out while capturing the log and a
 * trace file, then searches both for each known token and key. The list of secrets grows during
 * the run, because the provider tokens can be read only from the requests that carry them. Both
 * captures must also prove to hold something, or the search would pass on empty text.
 */
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include <unistd.h>

#include "tests/app/account/AccountTestScene.h"
#include "tests/support/CapturedLog.h"

namespace {

// Returns an empty string if the file cannot be opened; the search for the login path in the trace
// then fails the test.
std::string ReadFile(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

// A Facebook and a Google sign-in end to end, and a few failures on the way, with every
// log line and the trace file captured: none holds a token or a key.
TEST(SecretsTest, TokensAndKeysNeverReachTheLogOrTheTrace) {
    const std::filesystem::path tracePath =
        std::filesystem::temp_directory_path() / ("account-secrets-" + std::to_string(::getpid()) + ".jsonl");
    std::vector<std::string> secrets = {testPayloadKey, testProviderSecret, "session-fb-5ecret", "session-g-5ecret"};
    {
        // The order matters: the scene holds a pointer to the trace and, being declared last, is
        // destroyed first. The block ends before the trace file is read.
        CapturedLog log;
        JsonLinesTrace fileTrace(tracePath.string());
        AccountTestScene t;
        t.traceOverride = &fileTrace;
        t.settings.SetString("firebase.token", "push-5ecret");
        secrets.push_back("push-5ecret");
        // With a session in place, start-up sends the Facebook login without a call to
        // FacebookLogin.
        t.facebook.SetSession(true);
        t.withCountryPicker = true;
        t.StartSettled(R"({"country":"EG"})");

        ASSERT_EQ(t.http.Count("/api/auth/fblogin"), 1u);
        secrets.push_back(*ScriptedHttpClient::FormValue(*t.http.Find("/api/auth/fblogin"), "fbtoken"));
        t.http.Respond("/api/auth/fblogin", 200, LoginReply("session-fb-5ecret"));
        t.Frame();
        t.http.Respond("/api/profile", 200, ProfileReply());
        t.Frame();
        ASSERT_TRUE(t.userAuthenticated.BoolVar());

        t.controller->GoogleLogin();
        t.Frame();
        ASSERT_EQ(t.http.Count("/api/auth/glogin"), 1u);
        secrets.push_back(*ScriptedHttpClient::FormValue(*t.http.Find("/api/auth/glogin"), "gtoken"));
        t.http.Respond("/api/auth/glogin", 200, LoginReply("session-g-5ecret"));
        t.Frame();
        // A refused profile whose body echoes the token, then a second login that does not decode.
        t.http.Respond("/api/profile", 401, "<html>bad token session-g-5ecret</html>");
        t.Frame();
        t.controller->FacebookLogin();
        t.Frame();
        // The third piece is not a number, so decoding fails on a body that contains the token,
        // which an error message might quote.
        t.http.Respond("/api/auth/fblogin", 200, R"({"data":"1x2xsession-fb-5ecret"})");
        t.Frame();
        t.controller->LogOut();
        t.Frame();

        ASSERT_FALSE(log.Lines().empty());
        for (const LogLine& line : log.Lines())
            for (const std::string& secret : secrets)
                EXPECT_EQ(line.text.find(secret), std::string::npos) << "log line: " << line.text;
    }
    const std::string traced = ReadFile(tracePath);
    std::filesystem::remove(tracePath);
    ASSERT_NE(traced.find("/api/auth/fblogin"), std::string::npos) << "the trace did record the sign-in";
    // A failure message shows at most the first 12 characters of the secret.
    for (const std::string& secret : secrets) EXPECT_EQ(traced.find(secret), std::string::npos) << secret.substr(0, 12);
}

}  // namespace
