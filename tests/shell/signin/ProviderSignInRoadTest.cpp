// Sign-in through the system browser with the real college, the real college-server
// and a real OpenID Connect provider; the browser is a script doing what a user does.

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <fstream>
#include <netinet/in.h>
#include <regex>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include "server/store/SqlConnection.h"
#include "tests/shell/integration/Processes.h"
#include "tests/support/OidcProvider.h"
#include "tests/support/LoopbackPort.h"

namespace {

// Runs the app as a separate process through scripted sign-ins and judges each run by its exit
// code, toasts, requests, log records, token file and the server's user table. One provider and
// one college-server serve the whole suite, and the fixture's Run points the app at both and picks
// how the scripted browser behaves. Runs given the same data folder share its oauth-tokens.json,
// which is how a later run finds, or misses, what an earlier one stored. Some tests write that
// file themselves between runs to put back a grant the provider refuses.
const std::string signInFailure = "حدث مشكلة في قراءة بياناتك حاول الدخول مرة اخرى";
const std::string whatsAppRequired = "عليك تسجيل رقم الواتس أب";
// Run puts this in front of each script, so the line break at its end is needed to keep it apart
// from the script's first command.
const std::string quietPlacements = "offerwall content * hold\n";
// The demo app settings' payload key: the server must encode with the same one.
const std::string payloadKey = "Qm7vR2xK9pL";

// Counts whole-text matches only; a toast that merely contains the text is not counted.
int Count(const std::vector<std::string>& texts, const std::string& text) {
    return static_cast<int>(std::count(texts.begin(), texts.end(), text));
}

OidcProvider& Provider() { return OidcProvider::Shared(); }

// A course server that checks Google's id tokens and Facebook's access tokens at the provider.
std::string ServerSettings(const std::vector<std::string>& clientIds) {
    // Both entries name the same issuer, but only the google one carries client ids. That is where
    // the list passed in takes effect: with "another-app" in it, a token issued for the app's own
    // client id is refused.
    nlohmann::json settings = {
        {"loginPayloadKey", payloadKey},
        {"geoCountry", "EG"},
        {"providers",
         {{"google", {{"kind", "oidc"}, {"issuer", Provider().Issuer()}, {"clientIds", clientIds}, {"jwksRefreshSeconds", 1}}},
          {"facebook", {{"kind", "userinfo"}, {"issuer", Provider().Issuer()}}}}},
    };
    return settings.dump();
}

// GoogleTest builds a new fixture object for each test, so the folder member is fresh each time,
// while the server, its folder and the redirect port are static and outlive the single test.
class ProviderSignInRoad : public ::testing::Test {
protected:
    // Failures here are only recorded, by leaving the server null and filling startError; SetUp
    // turns a missing server into a failed test with that text.
    static void SetUpTestSuite() {
        if (Provider().Failure()) return;
        serverFolder = std::make_unique<TempFolder>("college-signin-server");
        // The temporary stream closes at the end of this statement, so the settings are fully
        // written before the server is started on them.
        std::ofstream(serverFolder->Path() / "server.json") << ServerSettings({OidcProvider::clientId});
        server = std::make_unique<ServerProcess>();
        // A server that did not start is dropped, because SetUp takes a null pointer as the sign
        // of failure.
        if (!server->Start(serverFolder->Path(), &startError, (serverFolder->Path() / "server.json").string())) server.reset();
        // The provider matches the redirect address whole: one fixed port for every run.
        redirectPort = FreeLoopbackPort();
        if (!Provider().SetRedirectUris({"http://127.0.0.1:" + std::to_string(redirectPort) + "/callback"}))
            startError = "the redirect address was not registered";
    }
    static void TearDownTestSuite() {
        // The process goes first, as its settings and database live in the folder removed next.
        server.reset();
        serverFolder.reset();
    }
    void SetUp() override {
        // Checked before the server: when the provider failed, the suite's set-up returned early
        // and the server is null for that reason alone, with an empty startError.
        ASSERT_FALSE(Provider().Failure()) << *Provider().Failure();
        ASSERT_TRUE(server) << "college-server did not start: " << startError;
    }

    // Runs the app once with a script and returns what it left behind. The browser argument names
    // the behaviour of the scripted browser, the data folder carries tokens from run to run, and a
    // null server means the suite's shared one.
    CollegeRun Run(const std::string& script, const std::filesystem::path& dataDir, const std::string& browser = "login",
                   std::vector<std::string> more = {}, const ServerProcess* against = nullptr) {
        const ServerProcess& target = against ? *against : *server;
        // Google and Facebook sign-in both go to the one test provider with the same client id;
        // they differ in how the app and the server treat the result.
        std::vector<std::string> args = target.AppArguments(dataDir, {
            "--set", "googleMode=oauth", "--set", "facebookMode=oauth",
            "--set", "googleIssuer=" + Provider().Issuer(), "--set", "facebookIssuer=" + Provider().Issuer(),
            "--set", std::string("googleWebClientId=") + OidcProvider::clientId,
            "--set", std::string("facebookClientId=") + OidcProvider::clientId,
            "--set", "oauthBrowserCommand=" + Provider().BrowserCommand(browser),
            "--set", "oauthRedirectPort=" + std::to_string(redirectPort),
            "--set", "oauthTimeoutSeconds=20",
            // A deployment's app holds no secret: the demo ones are emptied.
            "--set", "providerSecret=", "--set", "rewardSecret=",
        });
        // Extra arguments come last so that a repeated setting wins over the default above. The
        // "never" case adds oauthTimeoutSeconds=2 after the 20 and expects the log to say "timed
        // out after 2 s".
        args.insert(args.end(), more.begin(), more.end());
        return RunCollege(folder.Path(), quietPlacements + script, args, std::chrono::seconds(60));
    }

    // The users the server stored for the provider and subject: "sub name email" each.
    static std::vector<std::string> Users(const std::string& provider, const std::string& subject) {
        // Reads the shared server's SQLite file directly, beside the running server. If it cannot
        // be opened the list is empty, and the callers' check for one row fails.
        auto db = SqlConnection::Open((serverFolder->Path() / "college.db").string());
        std::vector<std::string> rows;
        if (!db) return rows;
        // Parameters are bound from 1, while the columns read below count from 0.
        auto users = db->Prepare("SELECT sub, name, email FROM users WHERE provider = ? AND sub = ? ORDER BY id");
        users.Bind(1, provider);
        users.Bind(2, subject);
        while (users.Step()) rows.push_back(users.Text(0) + " " + users.Text(1) + " " + users.Text(2));
        return rows;
    }

    // No token of the provider's appears in the trace or the output.
    static void ExpectNoProviderTokens(const CollegeRun& run, const std::filesystem::path& dataDir) {
        // Matches the shape of a signed token: three runs of at least eight base64url characters
        // joined by dots. It is static, so the pattern is compiled once.
        static const std::regex jwt(R"([A-Za-z0-9_-]{8,}\.[A-Za-z0-9_-]{8,}\.[A-Za-z0-9_-]{8,})");
        for (const auto& record : run.trace) EXPECT_FALSE(std::regex_search(record.dump(), jwt)) << record.dump();
        EXPECT_FALSE(std::regex_search(run.out + run.err, jwt));
        // With exceptions off, text that is not JSON gives a discarded value, which is no object.
        // The check then ends with the pattern search alone, as there is no stored token to look
        // for.
        auto stored = nlohmann::json::parse(ReadText(dataDir / "oauth-tokens.json"), nullptr, false);
        if (!stored.is_object()) return;
        for (const auto& [provider, text] : stored.items()) {
            // Each provider's entry is itself JSON held as a string, so it has to be parsed a
            // second time.
            auto tokens = nlohmann::json::parse(text.get<std::string>(), nullptr, false);
            for (const char* key : {"access_token", "refresh_token", "id_token"}) {
                const std::string token = tokens.value(key, "");
                // A missing token reads as an empty string, which find would report at position 0
                // of any text; without this skip the checks below would fail on it.
                if (token.size() < 8) continue;
                // Access and refresh tokens need not have the three-part shape, so the pattern can
                // miss them; the stored values are therefore searched for literally as well.
                EXPECT_EQ((run.out + run.err).find(token), std::string::npos) << key;
                for (const auto& record : run.trace) EXPECT_EQ(record.dump().find(token), std::string::npos) << key;
            }
        }
    }

    // What the app logged: its log records in the trace.
    static std::string Logged(const CollegeRun& run) {
        std::string out;
        for (const auto& record : run.OfKind("log")) out += record.value("message", "") + "\n";
        return out;
    }

    // Gives nothing when the file holds no JSON object or has no entry for the provider, which the
    // tests read as "forgotten". An entry whose own text does not parse still gives a result,
    // holding a discarded value.
    static std::optional<nlohmann::json> StoredTokens(const std::filesystem::path& dataDir, const std::string& provider) {
        auto stored = nlohmann::json::parse(ReadText(dataDir / "oauth-tokens.json"), nullptr, false);
        if (!stored.is_object() || !stored.contains(provider)) return std::nullopt;
        return nlohmann::json::parse(stored[provider].get<std::string>(), nullptr, false);
    }

    TempFolder folder{"college-signin"};
    // Static because the suite's set-up and tear-down run without a fixture object.
    static inline std::unique_ptr<TempFolder> serverFolder;
    static inline std::unique_ptr<ServerProcess> server;
    static inline std::string startError;
    static inline int redirectPort = 0;
};

// Ends the first-run script of both providers. It needs the WhatsApp panel to be showing already;
// once the number is saved, a later sign-in of the same user is expected to reach Home instead.
const std::string saveNumber =
    "type WhatsAppInput +201112345678\n"
    "tap WhatsAppSubmitButton\n"
    "wait-idle\n"
    "expect-screen Profile\n";

}  // namespace

// Three runs on one data folder: a browser sign-in that stores the tokens, a silent one that uses
// and then revokes them, and one with the revoked grant written back. The last two get the "close"
// browser, so a sign-in that fell back to the browser would be cancelled rather than succeed
// unnoticed.
TEST_F(ProviderSignInRoad, GoogleSignInSilentSignInAndDisconnectRevokingTheGrant) {
    auto data = folder.Path() / "google";
    auto first = Run(
        "wait-idle\n"
        "expect-screen Login\n"
        "tap GoogleLoginButton\n"
        "wait-idle 30\n"
        "expect-visible WhatsAppPanel\n" +
            saveNumber,
        data);
    ASSERT_EQ(first.exitCode, 0) << first.Output();
    EXPECT_EQ(Count(first.Toasts(), whatsAppRequired), 1) << "the profile was loaded";
    auto logins = first.Requests("/api/auth/glogin");
    // Fatal, because the next check indexes the first request.
    ASSERT_EQ(logins.size(), 1u);
    EXPECT_EQ(logins[0].value("encoding", ""), "multipart") << "an id token is longer than 256 characters";

    auto stored = StoredTokens(data, "google");
    ASSERT_TRUE(stored);
    // The subject from the app's own token file is the key to the server's row, which ties the two
    // sides to the same account.
    const std::string subject = stored->value("sub", "");
    ASSERT_FALSE(subject.empty());
    auto users = Users("google", subject);
    ASSERT_EQ(users.size(), 1u);
    EXPECT_EQ(users[0], subject + " " + OidcProvider::userDisplayName + " " + OidcProvider::userEmail)
        << "the user is stored with the provider's subject, name and e-mail";
    struct stat info{};
    ASSERT_EQ(stat((data / "oauth-tokens.json").c_str(), &info), 0);
    // The mask drops the file-type bits: a regular file with mode 0100600 leaves 0600, which is
    // read and write for the owner and nothing for others.
    EXPECT_EQ(info.st_mode & 0777, 0600u);
    ExpectNoProviderTokens(first, data);

    // A later run: the silent sign-in uses the stored refresh token, no browser.
    auto silent = Run(
        "wait-idle\n"
        "expect-screen Login\n"
        "google silent\n"
        "wait-idle 30\n"
        "expect-screen Home\n"
        "google disconnect\n"
        "wait-idle 30\n",
        data, "close");
    ASSERT_EQ(silent.exitCode, 0) << silent.Output();
    EXPECT_EQ(silent.Requests("/api/auth/glogin").size(), 1u);
    EXPECT_EQ(Users("google", subject).size(), 1u) << "the same user";
    EXPECT_FALSE(StoredTokens(data, "google")) << "disconnect forgets the account";
    EXPECT_NE(Logged(silent).find("disconnect: the grant was revoked"), std::string::npos) << Logged(silent);

    // The revoked grant is refused at the provider: a silent sign-in with it fails as the Part says.
    std::ofstream(data / "oauth-tokens.json") << nlohmann::json{{"google", nlohmann::json(*stored).dump()}}.dump();
    auto afterDisconnect = Run(
        "wait-idle\n"
        "google silent\n"
        "wait-idle 30\n"
        "expect-screen Login\n"
        "expect-hidden Loader\n",
        data, "close");
    ASSERT_EQ(afterDisconnect.exitCode, 0) << afterDisconnect.Output();
    EXPECT_EQ(Count(afterDisconnect.Toasts(), signInFailure), 1) << afterDisconnect.Output();
    // The refusal comes while the app is still trading the refresh token, so there is no id token
    // to send to the server.
    EXPECT_TRUE(afterDisconnect.Requests("/api/auth/glogin").empty());
    EXPECT_NE(Logged(afterDisconnect).find("token endpoint refused"), std::string::npos) << Logged(afterDisconnect);
}

// Four runs on one data folder, whose token file decides each start: no token, a good one, a stale
// one written by the test, and none again.
TEST_F(ProviderSignInRoad, FacebookLogInThenAutomaticSignInOnTheNextRunThenSignOut) {
    auto data = folder.Path() / "facebook";
    auto first = Run(
        "wait-idle\n"
        "tap FacebookLoginButton\n"
        "wait-idle 30\n"
        "expect-visible WhatsAppPanel\n" +
            saveNumber,
        data);
    ASSERT_EQ(first.exitCode, 0) << first.Output();
    ASSERT_EQ(first.Requests("/api/auth/fblogin").size(), 1u);
    auto stored = StoredTokens(data, "facebook");
    ASSERT_TRUE(stored);
    const std::string subject = stored->value("sub", "");
    auto users = Users("facebook", subject);
    ASSERT_EQ(users.size(), 1u);
    EXPECT_EQ(users[0], subject + " " + OidcProvider::userDisplayName + " " + OidcProvider::userEmail);
    ExpectNoProviderTokens(first, data);

    // The stored token signs the user in at start, with no tap and no browser.
    auto second = Run(
        "wait-idle 30\n"
        "expect-screen Home\n"
        "tap ProfileButton\n"
        "wait-idle\n"
        "tap LogoutButton\n"
        "wait-idle\n"
        "expect-screen Login\n",
        data, "close");
    ASSERT_EQ(second.exitCode, 0) << second.Output();
    EXPECT_EQ(second.Requests("/api/auth/fblogin").size(), 1u);
    EXPECT_EQ(Users("facebook", subject).size(), 1u);
    EXPECT_FALSE(StoredTokens(data, "facebook")) << "log-out forgets the token";
    // The facebook entry is gone by now, so this run is judged by the token pattern alone.
    ExpectNoProviderTokens(second, data);

    // A stored grant the provider no longer honours ends the session at start: the
    // no-session path, and the token is forgotten.
    std::ofstream(data / "oauth-tokens.json")
        << nlohmann::json{{"facebook", nlohmann::json{{"access_token", "stale-access"}, {"refresh_token", "stale-refresh"},
                                                      {"sub", subject}}.dump()}}.dump();
    auto stale = Run("wait-idle 30\nexpect-screen Login\nexpect-hidden Loader\n", data, "close");
    ASSERT_EQ(stale.exitCode, 0) << stale.Output();
    // The refresh is refused before any login request is made, so the server hears nothing of the
    // stale session.
    EXPECT_TRUE(stale.Requests("/api/auth/fblogin").empty());
    EXPECT_FALSE(StoredTokens(data, "facebook"));
    EXPECT_NE(Logged(stale).find("token refresh refused"), std::string::npos) << Logged(stale);

    // Signed out: the next start stays on the login screen.
    auto third = Run("wait-idle\nexpect-screen Login\nexpect-hidden Loader\n", data, "close");
    ASSERT_EQ(third.exitCode, 0) << third.Output();
    EXPECT_TRUE(third.Requests("/api/auth/fblogin").empty());
}

TEST_F(ProviderSignInRoad, CancelledAndFailedSignInsEndAsThePartSays) {
    // One way for a Google sign-in to fail: a label for failure messages, the browser behaviour, a
    // piece of the expected log line, and extra app arguments.
    struct Case {
        const char* name;
        // Also names the case's data folder, so it must differ from case to case or tokens could
        // carry over.
        const char* browser;
        const char* logged;
        std::vector<std::string> more;
    };
    const Case cases[] = {
        {"the user refuses", "deny", "sign-in cancelled: the provider answered access_denied", {}},
        {"the browser is closed", "close", "sign-in cancelled: the browser was closed", {}},
        {"the browser never returns", "never", "timed out after 2 s", {"--set", "oauthTimeoutSeconds=2"}},
        {"a forged state", "wrong-state", "state does not match", {}},
        {"a replayed code", "replay", "token endpoint refused", {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto run = Run(
            "wait-idle\n"
            "tap GoogleLoginButton\n"
            "wait-idle 30\n"
            "expect-screen Login\n"
            "expect-hidden Loader\n",
            folder.Path() / c.browser, c.browser, c.more);
        ASSERT_EQ(run.exitCode, 0) << run.Output();
        EXPECT_EQ(Count(run.Toasts(), signInFailure), 1) << run.Output();
        // Holds for the replayed code too: the provider's token endpoint turns it down, so no case
        // gets as far as an id token.
        EXPECT_TRUE(run.Requests("/api/auth/glogin").empty());
        EXPECT_NE(Logged(run).find(c.logged), std::string::npos) << Logged(run);
    }

    // Facebook's cancel is no error: nothing is sent and nothing is said.
    auto cancelled = Run("wait-idle\ntap FacebookLoginButton\nwait-idle 30\nexpect-screen Login\n", folder.Path() / "fb-deny", "deny");
    ASSERT_EQ(cancelled.exitCode, 0) << cancelled.Output();
    EXPECT_TRUE(cancelled.Requests("/api/auth/fblogin").empty());
    EXPECT_EQ(Count(cancelled.Toasts(), signInFailure), 0);
    EXPECT_NE(Logged(cancelled).find("log-in cancelled"), std::string::npos) << Logged(cancelled);
}

// Two refusals in different places: with the wrong audience the token is issued and sent, and the
// server rejects it; with the provider down the app never gets a token.
TEST_F(ProviderSignInRoad, TheServerRefusesAWrongAudienceAndAnUnreachableProvider) {
    // A server that expects another client's tokens.
    TempFolder otherFolder("college-signin-other");
    std::ofstream(otherFolder.Path() / "server.json") << ServerSettings({"another-app"});
    ServerProcess other;
    std::string error;
    ASSERT_TRUE(other.Start(otherFolder.Path(), &error, (otherFolder.Path() / "server.json").string())) << error;
    auto wrongAudience = Run("wait-idle\ntap GoogleLoginButton\nwait-idle 30\nexpect-screen Login\nexpect-hidden Loader\n",
                             folder.Path() / "audience", "login", {}, &other);
    other.Stop();
    ASSERT_EQ(wrongAudience.exitCode, 0) << wrongAudience.Output();
    // One request proves that the sign-in itself worked and the refusal was the server's.
    ASSERT_EQ(wrongAudience.Requests("/api/auth/glogin").size(), 1u);
    EXPECT_EQ(Count(wrongAudience.Toasts(), signInFailure), 1) << wrongAudience.Output();
    EXPECT_NE(ReadText(otherFolder.Path() / "server.log").find("login refused (google): audience does not match"), std::string::npos);

    // The provider down: the app's sign-in fails with a log line; nothing reaches the server.
    ASSERT_TRUE(Provider().Stop());
    auto down = Run("wait-idle\ntap GoogleLoginButton\nwait-idle 30\nexpect-screen Login\nexpect-hidden Loader\n",
                    folder.Path() / "down");
    ASSERT_TRUE(Provider().Start());
    ASSERT_EQ(down.exitCode, 0) << down.Output();
    EXPECT_EQ(Count(down.Toasts(), signInFailure), 1) << down.Output();
    EXPECT_NE(Logged(down).find("unreachable"), std::string::npos) << Logged(down);
}

// Each of the three browser behaviours must still end in one good sign-in, whatever else reaches
// the listener.
TEST_F(ProviderSignInRoad, TheLoopbackListenerShrugsOffJunkASecondRedirectAndASlowClient) {
    for (const char* browser : {"junk", "twice", "slow"}) {
        SCOPED_TRACE(browser);
        auto run = Run("wait-idle\ntap GoogleLoginButton\nwait-idle 30\n", folder.Path() / browser, browser);
        ASSERT_EQ(run.exitCode, 0) << run.Output();
        // Exactly one: with "twice" the second redirect must not lead to a second login.
        EXPECT_EQ(run.Requests("/api/auth/glogin").size(), 1u) << run.Output();
        EXPECT_EQ(Count(run.Toasts(), signInFailure), 0) << run.Output();
    }
    // What the browser script saw: junk and stray requests refused, the second redirect
    // finding nobody listening (curl's "could not connect").
    EXPECT_EQ(ReadText(Provider().Folder() + "/last-junk"), "404 405\n");
    EXPECT_EQ(ReadText(Provider().Folder() + "/last-second"), "7\n");
}
