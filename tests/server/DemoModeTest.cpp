// Demo sign-in and the demo reward route exist only where the settings say "demo",
// are announced loudly, and are refused off loopback unless a second setting insists.

#include "tests/server/ServerFixture.h"

namespace {

class DemoModeTest : public ServerFixture {
protected:
    void SetUp() override
    {
        static std::atomic<int> counter {0};
        folder = std::filesystem::temp_directory_path()
            / ("college-demo-mode-" + std::to_string(getpid()) + "-" + std::to_string(counter++));
        std::filesystem::create_directories(folder);
    }
    void Adjust(CourseServer::Settings& settings) override { adjust(settings); }
    std::function<void(CourseServer::Settings&)> adjust = [](CourseServer::Settings&) {};
};

} // namespace

TEST_F(DemoModeTest, WithoutDemoSettingsDemoTokensAndRewardsAreRefused)
{
    adjust = [](CourseServer::Settings& settings) {
        settings.config.facebook = {};
        settings.config.google = {};
        settings.config.demoRewards = false;
    };
    StartServer();
    for (const char* provider : {"facebook", "google"}) {
        SCOPED_TRACE(provider);
        const std::string field = std::string(provider) == "google" ? "gtoken" : "fbtoken";
        auto reply = PostLogin(provider, {{field, Mint(provider, "someone")}});
        ASSERT_TRUE(reply);
        EXPECT_EQ(reply->status, 401);
        EXPECT_TRUE(SessionFromLoginReply(reply).empty());
    }
    auto reward = Client().Post("/demo/reward", {{"X-Demo-Secret", rewardSecret}},
        httplib::Params {{"uid", "1"}, {"points", "100000"}, {"source", "x"}, {"tid", "t1"}});
    ASSERT_TRUE(reward);
    EXPECT_EQ(reward->status, 404);
    for (const auto& line : LogLines()) {
        EXPECT_EQ(line.find("DEMO MODE"), std::string::npos) << line;
    }
    bool named = false;
    for (const auto& line : LogLines()) {
        named = named || line.find("login refused (google): no identity provider configured") != std::string::npos;
    }
    EXPECT_TRUE(named);
}

TEST_F(DemoModeTest, DemoModeIsAnnouncedOnLoopbackAndRefusedElsewhere)
{
    StartServer();
    bool announced = false;
    for (const auto& line : LogLines()) {
        announced = announced
            || (line.find("WARNING: DEMO MODE: facebook sign-in, google sign-in, /demo/reward") != std::string::npos);
    }
    EXPECT_TRUE(announced);
    server.reset();

    struct Case {
        bool facebookDemo;
        bool rewards;
        bool insist;
        bool refused;
    };
    const Case cases[] = {
        {true, false, false, true},
        {false, true, false, true},
        {false, false, false, false},
    };
    for (const Case& c : cases) {
        CourseServer::Settings settings;
        settings.config.loginPayloadKey = payloadKey;
        settings.config.providerSecret = providerSecret;
        settings.config.rewardSecret = rewardSecret;
        settings.config.facebook.kind = c.facebookDemo ? "demo" : "";
        settings.config.demoRewards = c.rewards;
        settings.config.allowDemoOnPublicAddress = c.insist;
        // The refusal comes before anything listens; the accepted case keeps to loopback.
        settings.host = c.refused ? "0.0.0.0" : "127.0.0.1";
        settings.dbPath = (folder / ("refused-" + std::to_string(&c - cases) + ".db")).string();
        settings.dataDir = folder.string();
        settings.enableTls = false;
        settings.log = [](const std::string&) {};
        CourseServer candidate(settings);
        auto failure = candidate.Start();
        EXPECT_EQ(failure.has_value(), c.refused);
        if (failure) {
            EXPECT_NE(failure->find("demo mode"), std::string::npos) << *failure;
            EXPECT_NE(failure->find("allowDemoOnPublicAddress"), std::string::npos) << *failure;
            EXPECT_EQ(failure->find(providerSecret), std::string::npos);
        }
    }
}

TEST(ServerConfigProvidersTest, ProviderSettingsAreCheckedAndTheDemoSecretsNeededOnlyForDemo)
{
    struct Case {
        const char* text;
        bool valid;
    };
    const Case cases[] = {
        {R"({"loginPayloadKey":"k","providers":{"google":{"kind":"oidc","issuer":"https://accounts.example","clientIds":["a","b"]}}})", true},
        {R"({"loginPayloadKey":"k","providers":{"facebook":{"kind":"userinfo","userinfoUrl":"https://graph.example/me","subjectField":"id"}}})", true},
        {R"({"loginPayloadKey":"k","providers":{"facebook":{"kind":"demo"}}})", false},
        {R"({"loginPayloadKey":"k","providerSecret":"p","providers":{"facebook":{"kind":"demo"}}})", true},
        {R"({"loginPayloadKey":"k","rewardCallback":"demo"})", false},
        {R"({"loginPayloadKey":"k","rewardCallback":"demo","rewardSecret":"r"})", true},
        {R"({"loginPayloadKey":"k","rewardCallback":"yes"})", false},
        {R"({"loginPayloadKey":"k","providers":{"google":{"kind":"oidc","issuer":"https://accounts.example"}}})", false},
        {R"({"loginPayloadKey":"k","providers":{"google":{"kind":"oidc","clientIds":["a"]}}})", false},
        {R"({"loginPayloadKey":"k","providers":{"google":{"kind":"oidc","issuer":"ftp://x","clientIds":["a"]}}})", false},
        {R"({"loginPayloadKey":"k","providers":{"google":{"kind":"saml"}}})", false},
        {R"({"loginPayloadKey":"k","providers":{"twitter":{"kind":"demo"}}})", false},
        {R"({"loginPayloadKey":"k","providers":{"facebook":{"kind":"userinfo"}}})", false},
        {R"({"loginPayloadKey":"k","providers":{"facebook":{"kind":"userinfo","issuer":"https://x","nameField":"a b"}}})", false},
        {R"({"loginPayloadKey":"k","providers":{"google":{"kind":"oidc","issuer":"https://x","clientIds":["a"],"leewaySeconds":9999}}})", false},
        {R"({"loginPayloadKey":"k","allowDemoOnPublicAddress":"yes"})", false},
        {R"({"loginPayloadKey":"k"})", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        auto loaded = ServerConfig::Parse(c.text, "test.json");
        EXPECT_EQ(loaded.config.has_value(), c.valid) << loaded.error;
    }
    auto loaded = ServerConfig::Parse(cases[0].text, "test.json");
    ASSERT_TRUE(loaded.config);
    EXPECT_EQ(loaded.config->google.clientIds, (std::vector<std::string> {"a", "b"}));
    EXPECT_FALSE(loaded.config->AnyDemo());
    EXPECT_EQ(loaded.config->facebook.kind, "") << "a provider left out is not offered";
}
