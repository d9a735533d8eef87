#pragma once

// Runs a real college-server in-process on 127.0.0.1 (free ports, fresh
// database in a temporary folder) and talks to it over HTTP.

#include "app/account/EncDec.h"
#include "server/CourseServer.h"
#include "server/identity/DemoToken.h"
#include "server/store/SqlConnection.h"

#include <gtest/gtest.h>
#include <httplib.h>
#include <nlohmann/json.hpp>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <mutex>
#include <string>
#include <unistd.h>
#include <vector>

class ServerFixture : public ::testing::Test {
protected:
    // Test-only secrets; the payload key mixes Arabic and Latin letters.
    static inline const std::string payloadKey = "سرTestKey42";
    static inline const std::string providerSecret = "test-provider-secret-0123456789";
    static inline const std::string rewardSecret = "test-reward-secret";

    void SetUp() override
    {
        // The process id separates test programs and the counter separates tests within one, so no
        // two share a database.
        static std::atomic<int> counter {0};
        folder = std::filesystem::temp_directory_path()
            / ("college-server-test-" + std::to_string(getpid()) + "-" + std::to_string(counter++));
        std::filesystem::remove_all(folder);
        std::filesystem::create_directories(folder);
        StartServer();
    }

    void TearDown() override
    {
        // Stopped here and not left to the destructor: the log members are declared after the
        // server and so would be destroyed before it, while its log callback still uses them.
        server.reset();
        std::error_code ignored;
        // With an error code, a failed cleanup does not throw and fail the test.
        std::filesystem::remove_all(folder, ignored);
    }

    // Subclasses may change settings before the server starts.
    virtual void Adjust(CourseServer::Settings&) { }

    void StartServer()
    {
        CourseServer::Settings settings;
        settings.config.loginPayloadKey = payloadKey;
        settings.config.providerSecret = providerSecret;
        settings.config.rewardSecret = rewardSecret;
        settings.config.facebook.kind = "demo";
        settings.config.google.kind = "demo";
        settings.config.demoRewards = true;
        settings.config.geoCountry = "EG";
        settings.dbPath = (folder / "college.db").string();
        settings.dataDir = folder.string();
        settings.enableTls = false;
        settings.log = [this](const std::string& line) {
            std::lock_guard lock(logMutex);
            logLines.push_back(line);
        };
        Adjust(settings);
        server = std::make_unique<CourseServer>(settings);
        auto failure = server->Start();
        ASSERT_FALSE(failure) << *failure;
    }

    // Each call builds its own client, so parallel threads share no connection.
    httplib::Client Client() const
    {
        httplib::Client client("127.0.0.1", server->Port());
        client.set_connection_timeout(5);
        client.set_read_timeout(20);
        return client;
    }

    static int64_t Now()
    {
        return std::chrono::duration_cast<std::chrono::seconds>(std::chrono::system_clock::now().time_since_epoch())
            .count();
    }

    // A negative expiresIn gives a token that has already expired, and another secret gives one
    // with a signature the server should not accept.
    static std::string Mint(const std::string& provider, const std::string& sub, int64_t expiresIn = 600,
        const std::string& secret = providerSecret)
    {
        return MintDemoToken(secret, provider, sub, "مستخدم " + sub, sub + "@example.com", Now() + expiresIn);
    }

    // Posts a login the way the app does: URL-encoded up to 256 characters, multipart beyond.
    httplib::Result PostLogin(const std::string& provider, const httplib::Params& fields) const
    {
        const std::string path = provider == "google" ? "/api/auth/glogin" : "/api/auth/fblogin";
        bool large = false;
        for (const auto& [name, value] : fields) {
            // One long value switches the whole post to multipart. size() counts bytes: 256 is
            // still URL-encoded, 257 is not.
            large = large || value.size() > 256;
        }
        auto client = Client();
        if (!large) {
            return client.Post(path.c_str(), fields);
        }
        httplib::MultipartFormDataItems items;
        for (const auto& [name, value] : fields) {
            items.push_back({name, value, "", "text/plain; charset=utf-8"});
        }
        return client.Post(path.c_str(), items);
    }

    // The session token in a login reply, or empty when the reply yields none.
    static std::string SessionFromLoginReply(const httplib::Result& result)
    {
        if (!result) {
            return {};
        }
        // With exceptions turned off, invalid JSON gives a discarded value, which fails the
        // is_object test.
        auto body = nlohmann::json::parse(result->body, nullptr, false);
        if (!body.is_object() || !body.contains("data") || !body["data"].is_string()) {
            return {};
        }
        // The data field is itself encrypted JSON, so there are two layers to parse; the token
        // sits under result in the inner one.
        auto decoded = EncDec::Decrypt(body["data"].get<std::string>(), payloadKey);
        if (!decoded) {
            return {};
        }
        auto payload = nlohmann::json::parse(*decoded.text, nullptr, false);
        if (!payload.is_object() || !payload.contains("result") || !payload["result"].is_object()
            || !payload["result"].contains("token") || !payload["result"]["token"].is_string()) {
            return {};
        }
        return payload["result"]["token"].get<std::string>();
    }

    std::string SignIn(const std::string& provider, const std::string& sub) const
    {
        const std::string field = provider == "google" ? "gtoken" : "fbtoken";
        std::string session = SessionFromLoginReply(PostLogin(provider, {{field, Mint(provider, sub)}}));
        // EXPECT, because ASSERT cannot be used in a function that returns a value. A failed
        // sign-in is reported and an empty session returned.
        EXPECT_FALSE(session.empty()) << "sign-in of " << sub << " failed";
        return session;
    }

    static httplib::Headers Bearer(const std::string& session)
    {
        return {{"Authorization", "Bearer " + session}};
    }

    // Null means that no response arrived, a discarded value that the body was not JSON. The HTTP
    // status is lost here.
    static nlohmann::json Json(const httplib::Result& result)
    {
        if (!result) {
            return nlohmann::json();
        }
        return nlohmann::json::parse(result->body, nullptr, false);
    }

    nlohmann::json Get(const std::string& path, const std::string& session = {}) const
    {
        auto client = Client();
        // An empty session sends no Authorization header at all, which is how public routes are
        // called.
        return Json(session.empty() ? client.Get(path.c_str()) : client.Get(path.c_str(), Bearer(session)));
    }

    nlohmann::json Profile(const std::string& session) const
    {
        return Get("/api/profile", session);
    }

    int64_t Points(const std::string& session) const
    {
        // -1 stands for a profile reply without points, such as a refusal, so it cannot pass for
        // an empty balance.
        return Profile(session).value("points", int64_t {-1});
    }

    // A reward callback; a fresh transaction id unless one is given.
    httplib::Result Reward(int64_t uid, int64_t points, const std::string& secret = rewardSecret, std::string tid = {}) const
    {
        // Atomic because tests send rewards from several threads, and a repeated id would count as
        // a replay. Passing a tid is how a test causes a replay on purpose.
        static std::atomic<int> next {0};
        if (tid.empty()) {
            tid = "t-" + std::to_string(++next);
        }
        auto client = Client();
        return client.Post("/demo/reward", {{"X-Demo-Secret", secret}},
            httplib::Params {{"uid", std::to_string(uid)}, {"points", std::to_string(points)}, {"source", "test"}, {"tid", tid}});
    }

    // Reads the database directly, beside the server.
    std::unique_ptr<SqlConnection> OpenDatabase() const
    {
        return SqlConnection::Open((folder / "college.db").string());
    }

    std::vector<std::string> LogLines()
    {
        // Returns a copy made under the lock, so the caller can walk it while the server goes on
        // logging.
        std::lock_guard lock(logMutex);
        return logLines;
    }

    std::filesystem::path folder;
    std::unique_ptr<CourseServer> server;
    std::mutex logMutex;
    std::vector<std::string> logLines;
};
