// Request bodies the routes would not read whole are refused before a byte of
// them is read: compressed ones (a small gzip bomb would otherwise be inflated
// in memory) and ones that declare more than the server takes.

#include "tests/server/RawClient.h"
#include "tests/server/ServerFixture.h"

#include <zlib.h>

#include <fstream>
#include <iostream>
#include <thread>

namespace {

using namespace std::chrono_literals;

// A gzip stream of `size` zero bytes, made a megabyte at a time.
std::string GzipOfZeros(size_t size)
{
    z_stream stream {};
    deflateInit2(&stream, Z_BEST_COMPRESSION, Z_DEFLATED, 15 + 16, 9, Z_DEFAULT_STRATEGY);
    const std::string zeros(1 << 20, '\0');
    std::string out;
    char buffer[1 << 16];
    size_t left = size;
    int flush = Z_NO_FLUSH;
    while (flush != Z_FINISH) {
        const size_t piece = std::min(left, zeros.size());
        left -= piece;
        flush = left == 0 ? Z_FINISH : Z_NO_FLUSH;
        stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(zeros.data()));
        stream.avail_in = static_cast<uInt>(piece);
        do {
            stream.next_out = reinterpret_cast<Bytef*>(buffer);
            stream.avail_out = sizeof buffer;
            deflate(&stream, flush);
            out.append(buffer, sizeof buffer - stream.avail_out);
        } while (stream.avail_out == 0);
    }
    deflateEnd(&stream);
    return out;
}

// Peak resident memory of this process in kB, from the kernel.
long PeakResidentKb()
{
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line)) {
        if (line.rfind("VmHWM:", 0) == 0) {
            return std::stol(line.substr(6));
        }
    }
    return -1;
}

// Starts a new peak measurement where the kernel allows it (Linux 4.0 and later).
bool ResetPeak()
{
    std::ofstream clear("/proc/self/clear_refs");
    clear << "5";
    clear.flush();
    return static_cast<bool>(clear);
}

class CompressedBodyTest : public ServerFixture { };

} // namespace

TEST_F(CompressedBodyTest, CompressedOrOversizedBodiesAreRefusedUnreadAndTheConnectionCloses)
{
    struct Case {
        const char* label;
        std::string headers;
        int status;
    };
    const Case cases[] = {
        {"gzip", "Content-Encoding: gzip\r\nContent-Length: 20\r\n", 415},
        {"brotli", "Content-Encoding: br\r\nContent-Length: 20\r\n", 415},
        {"identity is still an encoding", "Content-Encoding: identity\r\nContent-Length: 20\r\n", 415},
        {"declared beyond the limit", "Content-Length: 1000000000000\r\n", 413},
        {"declared length that is no number", "Content-Length: 12abc\r\n", 413},
    };
    for (const Case& c : cases) {
        const int fd = raw::Connect(server->Port());
        ASSERT_GE(fd, 0);
        // Only the headers are sent: a server that waited for the body would answer nothing.
        ASSERT_TRUE(raw::Send(fd, "POST /api/auth/fblogin HTTP/1.1\r\nHost: x\r\n"
                                  "Content-Type: application/x-www-form-urlencoded\r\n"
                + c.headers + "\r\n"));
        auto reply = raw::ReadReply(fd, 5s);
        ASSERT_TRUE(reply) << c.label;
        EXPECT_EQ(reply->status, c.status) << c.label;
        EXPECT_NE(reply->headers.find("Connection: close"), std::string::npos) << c.label;
        auto body = nlohmann::json::parse(reply->body, nullptr, false);
        EXPECT_TRUE(body.is_object() && body["message"].is_string()) << c.label;
        EXPECT_TRUE(raw::ClosedByPeer(fd, 5s)) << c.label;
        ::close(fd);
    }
    // A plain form on the same server is still read.
    auto result = PostLogin("facebook", {{"fbtoken", Mint("facebook", "after-refusals")}});
    EXPECT_FALSE(SessionFromLoginReply(result).empty());
}

TEST_F(CompressedBodyTest, SixtyFourGzipBombsLeaveMemoryWhereItWas)
{
    // 60 MB of zeros in about 60 KB, under the 64 KB body limit.
    const std::string bomb = GzipOfZeros(60u << 20);
    ASSERT_LT(bomb.size(), 64u * 1024);
    // Warm the server's threads and allocator before measuring.
    ASSERT_FALSE(Get("/api/college/topics").is_null());
    const bool reset = ResetPeak();
    const long before = reset ? PeakResidentKb() : -1;

    std::atomic<int> refused {0};
    for (int round = 0; round < 4; ++round) {
        std::vector<std::thread> senders;
        for (int i = 0; i < 16; ++i) {
            senders.emplace_back([&] {
                auto client = Client();
                auto result = client.Post("/api/auth/fblogin", {{"Content-Encoding", "gzip"}}, bomb,
                    "application/x-www-form-urlencoded");
                if (result && result->status == 415) {
                    ++refused;
                }
            });
        }
        for (auto& sender : senders) {
            sender.join();
        }
    }
    // The server drains what it refused to read, so each sender gets its reply.
    EXPECT_EQ(refused.load(), 64);
    if (!reset) {
        GTEST_SKIP() << "the kernel cannot reset the peak memory figure";
    }
    const long grown = PeakResidentKb() - before;
    RecordProperty("peak_growth_kb", static_cast<int>(grown));
    std::cout << "peak memory grew by " << grown << " kB over 64 bombs\n";
    // Inflating the bombs would take over a gigabyte; the sanitizers' own bookkeeping (freed
    // memory held in quarantine) adds a few megabytes to an honest run.
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
    const long boundKb = 64 * 1024;
#else
    const long boundKb = 16 * 1024;
#endif
    EXPECT_LT(grown, boundKb) << "peak memory grew by " << grown << " kB";
}
