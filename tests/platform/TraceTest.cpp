/*
 * Checks that trace output keeps secret values out, from the function that redacts a JSON value
 * and the one that describes an HTTP request to the writer that puts one JSON object on each line.
 * The writer tests share a fixture that picks a temp file, and they read it back as text, so they
 * judge what reached the disk.
 */
#include "platform/system/Trace.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <thread>
#include <unistd.h>

namespace {

TEST(Trace, RedactsSecretsAtAnyDepth)
{
    // A listed key loses its value whatever the type: the number 1 under gToken and the object
    // under session both become the string. Keys match whole, so tokens_left keeps its 3, and
    // Bearerless, with no space after Bearer, stays.
    const struct {
        const char* label;
        nlohmann::json in;
        nlohmann::json out;
    } cases[] = {
        { "authorization header", { { "Authorization", "Bearer abc" } }, { { "Authorization", "[redacted]" } } },
        { "key case ignored", { { "TOKEN", "t" }, { "FbToken", "f" }, { "gToken", 1 } }, { { "TOKEN", "[redacted]" }, { "FbToken", "[redacted]" }, { "gToken", "[redacted]" } } },
        { "every listed key", { { "did", "d" }, { "session", "s" }, { "id_token", "i" }, { "access_token", "a" } },
            { { "did", "[redacted]" }, { "session", "[redacted]" }, { "id_token", "[redacted]" }, { "access_token", "[redacted]" } } },
        { "nested object and array", { { "request", { { "fields", { { { "token", "x" } } } } } } }, { { "request", { { "fields", { { { "token", "[redacted]" } } } } } } } },
        { "secret value that is an object", { { "session", { { "a", 1 } } } }, { { "session", "[redacted]" } } },
        { "bearer text anywhere", { { "headers", { "Bearer xyz", "bearer lower" } } }, { { "headers", { "Bearer [redacted]", "Bearer [redacted]" } } } },
        { "bare bearer", { { "h", "Bearer " } }, { { "h", "Bearer [redacted]" } } },
        { "ordinary fields kept", { { "url", "https://x/api/profile" }, { "tokens_left", 3 }, { "text", "Bearerless" } },
            { { "url", "https://x/api/profile" }, { "tokens_left", 3 }, { "text", "Bearerless" } } },
    };
    for (const auto& c : cases)
        EXPECT_EQ(RedactForTrace(c.in), c.out) << c.label;
}

TEST(Trace, DescribesRequestsWithoutValues)
{
    HttpRequest request;
    request.method = "POST";
    request.url = "https://x/api/auth/fblogin";
    request.headers = { { "Authorization", "Bearer secret" }, { "X-Other", "v" } };
    request.body = "token=secret";
    request.formFieldNames = { "token", "country" };
    const nlohmann::json described = DescribeRequest(request);
    EXPECT_EQ(described["method"], "POST");
    EXPECT_EQ(described["url"], request.url);
    // Two plain strings make a JSON array, not an object, so this expects the names in request
    // order with no values.
    EXPECT_EQ(described["headers"], nlohmann::json({ "Authorization", "X-Other" }));
    EXPECT_EQ(described["fields"], nlohmann::json({ "token", "country" }));
    EXPECT_EQ(described["multipart"], false);
    // The word sits in both the header value and the body, so searching the whole dump catches it
    // under whatever key it might appear.
    EXPECT_EQ(described.dump().find("secret"), std::string::npos);
}

class JsonLinesTraceTest : public testing::Test {
protected:
    void SetUp() override
    {
        // The process id keeps test processes that run side by side apart; tests within one
        // process share the path and rely on the removal in TearDown.
        path = std::filesystem::temp_directory_path() / ("college-trace-" + std::to_string(::getpid()) + ".jsonl");
    }
    void TearDown() override { std::filesystem::remove(path); }

    std::vector<std::string> ReadLines() const
    {
        std::ifstream in(path);
        std::vector<std::string> lines;
        for (std::string line; std::getline(in, line);)
            lines.push_back(line);
        return lines;
    }

    std::filesystem::path path;
};

TEST_F(JsonLinesTraceTest, WritesOneRedactedObjectPerLine)
{
    double now = 1.5;
    {
        JsonLinesTrace trace(path.string(), [&] { return now; });
        ASSERT_TRUE(trace.IsOpen());
        // The caller's own t of 99 must lose to the clock's 1.5.
        trace.Record("request", { { "url", "https://x/a" }, { "headers", { { "Authorization", "Bearer abc" } } }, { "t", 99 } });
        now = 2.0;
        // The lone 0xff is not UTF-8, which nlohmann's dump rejects with an exception by default;
        // the line must still be written, with U+FFFD in its place.
        trace.Record("toast", { { "text", "\xd8\xb3 bad \xff" } });
        // Lines are flushed as written, before the trace closes.
        EXPECT_EQ(ReadLines().size(), 2u);
    }
    const auto lines = ReadLines();
    ASSERT_EQ(lines.size(), 2u);
    // rfind from position 0 is a prefix test. It looks at the raw text because parsing would lose
    // the key order.
    EXPECT_EQ(lines[0].rfind(R"({"t":1.5,"kind":"request")", 0), 0u) << lines[0];
    EXPECT_EQ(lines[0].find("abc"), std::string::npos);
    const auto first = nlohmann::json::parse(lines[0]);
    EXPECT_EQ(first["headers"]["Authorization"], "[redacted]");
    EXPECT_EQ(first["t"], 1.5);
    const auto second = nlohmann::json::parse(lines[1]);
    EXPECT_EQ(second["kind"], "toast");
    EXPECT_EQ(second["text"], "\xd8\xb3 bad \xef\xbf\xbd");
}

TEST_F(JsonLinesTraceTest, LinesFromSeveralThreadsStayWhole)
{
    {
        JsonLinesTrace trace(path.string());
        std::vector<std::thread> threads;
        for (int t = 0; t < 4; ++t) {
            threads.emplace_back([&trace, t] {
                for (int i = 0; i < 200; ++i)
                    trace.Record("tick", { { "thread", t }, { "i", i }, { "pad", std::string(200, 'p') } });
            });
        }
        // The threads hold a reference to trace, so they must end before its scope does.
        for (auto& thread : threads)
            thread.join();
    }
    const auto lines = ReadLines();
    ASSERT_EQ(lines.size(), 800u);
    for (const auto& line : lines)
        EXPECT_TRUE(nlohmann::json::accept(line)) << line.substr(0, 80);
}

TEST_F(JsonLinesTraceTest, AnUnwritablePathTracesNothingAndDoesNotFail)
{
    JsonLinesTrace trace((path / "no" / "such" / "folder").string());
    EXPECT_FALSE(trace.IsOpen());
    trace.Record("toast", { { "text", "x" } });
}

} // namespace
