// GET /metrics and the per-request log lines, against a real server on 127.0.0.1.
#include "server/net/RequestLog.h"
#include "tests/server/RawClient.h"
#include "tests/server/ServerFixture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <map>
#include <regex>
#include <sstream>
#include <thread>

namespace {

using namespace std::chrono_literals;

// Every sample of a scrape by its series ("name{labels}"); fails the test on a line
// that is no sample or comment.
std::map<std::string, double> Samples(const std::string& text)
{
    std::map<std::string, double> samples;
    std::istringstream lines(text);
    for (std::string line; std::getline(lines, line);) {
        if (line.empty() || line[0] == '#') {
            continue;
        }
        const size_t space = line.rfind(' ');
        EXPECT_NE(space, std::string::npos) << line;
        if (space == std::string::npos) {
            continue;
        }
        samples[line.substr(0, space)] = std::stod(line.substr(space + 1));
    }
    return samples;
}

class MetricsTest : public ServerFixture {
protected:
    void Adjust(CourseServer::Settings& settings) override
    {
        settings.limits.headerSeconds = 0.3;
        settings.limits.bodySeconds = 0.3;
        if (smallPerAddressCap) {
            settings.limits.maxConnectionsPerAddress = 3;
        }
        settings.config.jsonLog = jsonLog;
        settings.config.metrics = metricsOn;
        settings.config.metricsPort = metricsPort;
    }

    std::string Scrape(int port = 0)
    {
        httplib::Client client("127.0.0.1", port ? port : server->Port());
        auto result = client.Get("/metrics");
        EXPECT_TRUE(result);
        if (!result) {
            return {};
        }
        EXPECT_EQ(result->status, 200);
        EXPECT_NE(result->get_header_value("Content-Type").find("text/plain"), std::string::npos);
        return result->body;
    }

    int64_t UserId(const std::string& session) { return Profile(session)["uid"].get<int64_t>(); }

    // The log once a line that `wanted` accepts is in it (a request's line is written
    // after its reply has gone), or as it stands after a few seconds.
    std::vector<std::string> LinesOnce(const std::function<bool(const std::string&)>& wanted, long count = 1)
    {
        std::vector<std::string> lines;
        for (int i = 0; i < 300; ++i) {
            lines = LogLines();
            if (std::count_if(lines.begin(), lines.end(), wanted) >= count) {
                break;
            }
            std::this_thread::sleep_for(10ms);
        }
        return lines;
    }

    bool jsonLog = false;
    bool metricsOn = true;
    bool smallPerAddressCap = true;
    std::optional<int> metricsPort;
};

TEST_F(MetricsTest, EverySeriesCountsWhatHappenedAndNoLabelNamesAUserTokenOrAddress)
{
    // Two sign-ins of one user: two sessions started, none ended (a user keeps ten).
    const std::string session = SignIn("facebook", "metrics-user");
    SignIn("facebook", "metrics-user");
    const int64_t uid = UserId(session);
    ASSERT_TRUE(Reward(uid, 100, rewardSecret, "tid-1"));
    ASSERT_TRUE(Reward(uid, 100, rewardSecret, "tid-1"));
    ASSERT_TRUE(Reward(uid, 100, "wrong-secret"));
    ASSERT_TRUE(Reward(999999, 5));
    Get("/api/college/purchase_lesson/1", session);
    Get("/api/college/purchase_lesson/1", session);
    Get("/api/college/purchase_lesson/3", session);
    Get("/api/college/purchase_lesson/999999", session);
    Get("/api/college/show_course/2");
    Get("/api/college/show_course/3");
    Get("/no/such/route");
    {
        // A list long enough to be compressed.
        auto client = Client();
        auto reply = client.Get("/api/college/featured_courses", {{"Accept-Encoding", "gzip"}});
        ASSERT_TRUE(reply);
        ASSERT_EQ(reply->get_header_value("Content-Encoding"), "gzip");
    }

    const std::string text = Scrape();
    const auto samples = Samples(text);
    struct Expected {
        const char* series;
        double value;
    };
    const Expected expected[] = {
        {R"(college_http_requests_total{method="GET",route="/api/college/show_course/:id",status="200"})", 2},
        {R"(college_http_requests_total{method="POST",route="/api/auth/fblogin",status="200"})", 2},
        {R"(college_http_requests_total{method="GET",route="unmatched",status="404"})", 1},
        {R"(college_http_request_duration_seconds_count{route="/api/college/show_course/:id"})", 2},
        {R"(college_http_replies_compressed_total)", 1},
        {R"(college_purchases_total{outcome="success"})", 1},
        {R"(college_purchases_total{outcome="already_owned"})", 1},
        {R"(college_purchases_total{outcome="previous_not_owned"})", 1},
        {R"(college_purchases_total{outcome="unknown_item"})", 1},
        {R"(college_purchases_total{outcome="insufficient_points"})", 0},
        {R"(college_rewards_total{outcome="credited"})", 1},
        {R"(college_rewards_total{outcome="repeated"})", 1},
        {R"(college_rewards_total{outcome="forbidden"})", 1},
        {R"(college_rewards_total{outcome="unknown_user"})", 1},
        {R"(college_sessions_started_total)", 2},
        {R"(college_sessions_ended_total)", 0},
        {R"(college_db_pool_size)", 8},
        {R"(college_connections_refused_total{cause="total_cap"})", 0},
    };
    for (const auto& e : expected) {
        auto it = samples.find(e.series);
        ASSERT_NE(it, samples.end()) << e.series << " is missing from\n" << text;
        EXPECT_EQ(it->second, e.value) << e.series;
    }
    EXPECT_GT(samples.at("college_http_compression_saved_bytes_total"), 0);
    EXPECT_GE(samples.at("college_connections_open"), 1);
    EXPECT_GE(samples.at("college_schema_migration_version"), 1);
    EXPECT_GE(samples.at("college_db_pool_open"), 1);
    for (const char* series : {"college_db_pool_waits_total", "college_db_pool_timeouts_total"}) {
        EXPECT_TRUE(samples.count(series)) << series;
    }
    // No label holds the user, its session, a path's own id or an address.
    for (const std::string& leak : {"=\"" + std::to_string(uid) + "\"", session, std::string("127.0.0.1"),
             std::string("show_course/2"), std::string("metrics-user")}) {
        EXPECT_EQ(text.find(leak), std::string::npos) << leak;
    }
}

TEST_F(MetricsTest, RefusedAndCutConnectionsAreCountedByCause)
{
    // Beyond the per-address cap of 3 (each address below in a /24 of its own).
    std::vector<int> held;
    for (int i = 0; i < 4; ++i) {
        held.push_back(raw::Connect(server->Port(), "127.0.7.1"));
    }
    EXPECT_TRUE(raw::ClosedByPeer(held.back(), 2s));
    // Headers that never end, and a body that never comes.
    const int slowHeaders = raw::Connect(server->Port(), "127.0.8.1");
    ASSERT_TRUE(raw::Send(slowHeaders, "GET /api/college/topics HTTP/1.1\r\nHost: x\r\n"));
    const int slowBody = raw::Connect(server->Port(), "127.0.9.1");
    ASSERT_TRUE(raw::Send(slowBody, "POST /api/auth/fblogin HTTP/1.1\r\nHost: x\r\n"
                                    "Content-Type: application/x-www-form-urlencoded\r\nContent-Length: 100\r\n\r\nfbtoken="));
    EXPECT_TRUE(raw::ClosedByPeer(slowHeaders, 5s));
    EXPECT_TRUE(raw::ClosedByPeer(slowBody, 5s));
    for (int fd : held) {
        ::close(fd);
    }
    ::close(slowHeaders);
    ::close(slowBody);

    const auto samples = Samples(Scrape());
    EXPECT_EQ(samples.at(R"(college_connections_refused_total{cause="per_address"})"), 1);
    EXPECT_EQ(samples.at(R"(college_connections_refused_total{cause="slow_headers"})"), 1);
    EXPECT_EQ(samples.at(R"(college_connections_refused_total{cause="slow_body"})"), 1);
}

// One new connection per request, one after another. A connection counts until its worker
// is done with it, which on a loaded machine can be after the client has read the reply
// and connected again: at a cap of three the sixth was now and then refused.
class RequestLogTest : public MetricsTest {
protected:
    void SetUp() override
    {
        smallPerAddressCap = false;
        MetricsTest::SetUp();
    }
};

TEST_F(RequestLogTest, EachRequestLogsOneLineWithItsRoutePatternAndTheIdItsReplyCarries)
{
    struct Case {
        std::string path;
        std::string sentId;  // X-Request-Id the client sends; empty: none
        std::string route;
        int status;
        bool idKept;
    };
    const Case cases[] = {
        {"/api/college/topics", "", "/api/college/topics", 200, false},
        {"/api/college/show_course/3?token=abc", "", "/api/college/show_course/:id", 200, false},
        {"/media/course/5.jpg", "", "/media/course/:file", 200, false},
        {"/api/college/show_course/3/extra", "", "unmatched", 404, false},
        {"/api/profile", "lb-7f3a-0001", "/api/profile", 401, true},
        {"/api/college/topics", std::string(64, 'a'), "/api/college/topics", 200, false},
        {"/api/college/topics", "bad id", "/api/college/topics", 200, false},
    };
    const std::regex shape(R"(^(GET|POST) (\S+) (\d{3}) \d+\.\d{3}ms (\d+)B id=(\S+)$)");
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path);
        const size_t before = LogLines().size();
        auto client = Client();
        httplib::Headers headers;
        if (!c.sentId.empty()) {
            headers.emplace("X-Request-Id", c.sentId);
        }
        auto reply = client.Get(c.path.c_str(), headers);
        ASSERT_TRUE(reply);
        EXPECT_EQ(reply->status, c.status);
        const std::string id = reply->get_header_value("X-Request-Id");
        ASSERT_FALSE(id.empty());
        EXPECT_EQ(id == c.sentId, c.idKept) << id;
        // The line is written once the reply has gone (a refusal may add one of its own
        // before): wait a little for the request's.
        std::vector<std::string> added;
        std::vector<std::smatch> requestLines;
        for (int i = 0; i < 100 && requestLines.empty(); ++i) {
            if (i > 0) {
                std::this_thread::sleep_for(10ms);
            }
            const auto lines = LogLines();
            added.assign(lines.begin() + static_cast<std::ptrdiff_t>(before), lines.end());
            requestLines.clear();
            for (const auto& line : added) {
                std::smatch found;
                if (std::regex_match(line, found, shape)) {
                    requestLines.push_back(found);
                }
            }
        }
        ASSERT_EQ(requestLines.size(), 1u);
        const std::smatch& match = requestLines[0];
        EXPECT_EQ(match[2].str(), c.route);
        EXPECT_EQ(std::stoi(match[3].str()), c.status);
        EXPECT_EQ(std::stoul(match[4].str()), reply->body.size());
        EXPECT_EQ(match[5].str(), id);
    }
}

class JsonLogTest : public MetricsTest {
protected:
    void SetUp() override
    {
        jsonLog = true;
        MetricsTest::SetUp();
    }
};

TEST_F(JsonLogTest, EveryLineIsOneJsonObjectAndRequestsCarryTheirFields)
{
    SignIn("facebook", "json-user");
    Get("/api/college/show_course/4");
    bool sawRequest = false;
    const auto lines = LinesOnce([](const std::string& line) { return line.find("show_course/:id") != std::string::npos; });
    for (const auto& line : lines) {
        auto parsed = nlohmann::json::parse(line, nullptr, false);
        ASSERT_TRUE(parsed.is_object()) << line;
        EXPECT_TRUE(parsed.contains("time")) << line;
        if (parsed.contains("route") && parsed["route"] == "/api/college/show_course/:id") {
            sawRequest = true;
            EXPECT_EQ(parsed["method"], "GET");
            EXPECT_EQ(parsed["status"], 200);
            EXPECT_TRUE(parsed["ms"].is_number());
            EXPECT_GT(parsed["bytes"].get<int64_t>(), 0);
            EXPECT_EQ(parsed["request_id"].get<std::string>().size(), 16u);
        } else if (!parsed.contains("route")) {
            EXPECT_TRUE(parsed["message"].is_string()) << line;
        }
    }
    EXPECT_TRUE(sawRequest);
}

class MetricsPortTest : public MetricsTest {
protected:
    void SetUp() override
    {
        metricsPort = 0;
        MetricsTest::SetUp();
    }
};

TEST_F(MetricsPortTest, OnAPortOfItsOwnTheMetricsLeaveThePlainPort)
{
    ASSERT_GT(server->MetricsPort(), 0);
    Get("/api/college/topics");
    const auto samples = Samples(Scrape(server->MetricsPort()));
    EXPECT_EQ(samples.at(R"(college_http_requests_total{method="GET",route="/api/college/topics",status="200"})"), 1);
    auto client = Client();
    auto plain = client.Get("/metrics");
    ASSERT_TRUE(plain);
    EXPECT_EQ(plain->status, 404);
}

class MetricsOffTest : public MetricsTest {
protected:
    void SetUp() override
    {
        metricsOn = false;
        MetricsTest::SetUp();
    }
};

TEST_F(MetricsOffTest, TurnedOffThereIsNoMetricsRouteAndRequestsAreStillLogged)
{
    auto client = Client();
    auto reply = client.Get("/metrics");
    ASSERT_TRUE(reply);
    EXPECT_EQ(reply->status, 404);
    EXPECT_EQ(server->MetricsPort(), -1);
    Get("/api/college/topics");
    const auto lines
        = LinesOnce([](const std::string& line) { return line.rfind("GET /api/college/topics 200 ", 0) == 0; });
    EXPECT_TRUE(std::any_of(lines.begin(), lines.end(),
        [](const std::string& line) { return line.rfind("GET /api/college/topics 200 ", 0) == 0; }));
}

class MetricsTlsTest : public ServerFixture {
protected:
    void Adjust(CourseServer::Settings& settings) override
    {
        settings.enableTls = true;
        settings.config.metricsOnTls = onTls;
    }
    bool onTls = false;
};

TEST_F(MetricsTlsTest, TheTlsPortServesMetricsOnlyWhenAsked)
{
    for (const bool asked : {false, true}) {
        SCOPED_TRACE(asked);
        if (asked) {
            server.reset();
            onTls = true;
            StartServer();
        }
        httplib::SSLClient client("127.0.0.1", server->TlsPort());
        client.set_ca_cert_path(server->CertificatePath().c_str());
        client.enable_server_certificate_verification(true);
        auto reply = client.Get("/metrics");
        ASSERT_TRUE(reply) << httplib::to_string(reply.error());
        EXPECT_EQ(reply->status, asked ? 200 : 404);
        auto plain = Client().Get("/metrics");
        ASSERT_TRUE(plain);
        EXPECT_EQ(plain->status, 200);
    }
}

TEST_F(MetricsTest, AMethodOfTheClientsOwnMakesNoSeriesOfItsOwn)
{
    for (const char* method : {"BREW", "X-AUDIT-7f3a", "G\x01T"}) {
        const int fd = raw::Connect(server->Port());
        ASSERT_TRUE(raw::Send(fd, std::string(method) + " /api/college/topics HTTP/1.1\r\nHost: x\r\n\r\n"));
        auto reply = raw::ReadReply(fd, 2s);
        ASSERT_TRUE(reply) << method;
        EXPECT_EQ(reply->status, 400) << method;
        // Refused before routing, the reply still carries its id.
        EXPECT_NE(reply->headers.find("X-Request-Id: "), std::string::npos) << reply->headers;
        ::close(fd);
    }
    const std::string text = Scrape();
    EXPECT_EQ(text.find("BREW"), std::string::npos);
    EXPECT_EQ(text.find("AUDIT"), std::string::npos);
    const auto samples = Samples(text);
    const auto other = samples.find(R"(college_http_requests_total{method="other",route="unmatched",status="400"})");
    ASSERT_NE(other, samples.end()) << text;
    EXPECT_EQ(other->second, 3);
    auto refused = [](const std::string& line) { return line.rfind("other unmatched 400 ", 0) == 0; };
    const auto lines = LinesOnce(refused, 3);
    EXPECT_EQ(std::count_if(lines.begin(), lines.end(), refused), 3);
    for (const auto& line : lines) {
        EXPECT_EQ(line.find("BREW"), std::string::npos) << line;
    }
}

TEST(RouteLabel, PathsMapToTheirPatternAndAnythingElseToUnmatched)
{
    struct Case {
        const char* path;
        const char* label;
    };
    const Case cases[] = {
        {"/api/college/topic_courses/12", "/api/college/topic_courses/:id"},
        {"/api/college/purchase_exam_and_certificate/7", "/api/college/purchase_exam_and_certificate/:id"},
        {"/api/college/purchase_exam/7", "/api/college/purchase_exam/:id"},
        {"/api/profile/change", "/api/profile/change"},
        {"/media/avatar/u1.png", "/media/avatar/:file"},
        {"/media/lesson/1.webm", "/media/lesson/:file"},
        {"/json/", "/json/"},
        {"/api/college/topic_courses/", "unmatched"},
        {"/api/college/topics/", "unmatched"},
        {"/media/course/a/b", "unmatched"},
        {"/user@example.com", "unmatched"},
        {"", "unmatched"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(RequestLog::RouteLabel(c.path), c.label) << c.path;
    }
    for (const char* method : {"GET", "POST", "HEAD", "DELETE"}) {
        EXPECT_EQ(RequestLog::MethodLabel(method), method);
    }
    for (const char* method : {"get", "BREW", "", "GET "}) {
        EXPECT_EQ(RequestLog::MethodLabel(method), "other") << method;
    }
}

} // namespace
