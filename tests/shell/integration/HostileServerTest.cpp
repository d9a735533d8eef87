// The college binary, headless, against a course server that answers the
// sign-in (or the pictures) with one fault each: the app shows its failure
// text, nothing hangs and memory stays bounded.
#include <gtest/gtest.h>

#include <zlib.h>

#include "app/account/EncDec.h"
#include "tests/shell/integration/HostileServer.h"
#include "tests/shell/integration/Processes.h"
#include "tests/support/LoopbackPort.h"

#include <fstream>
#include <iostream>

namespace {

// The test counts toasts equal to this whole string, so it has to match the app's wording exactly.
const std::string signInFailure = "حدث مشكلة في قراءة بياناتك حاول الدخول مرة اخرى";

// The length comes from the body as passed, so a gzipped body is counted in compressed bytes. Each
// header in headers must end in \r\n, because Content-Length is appended straight after it.
std::string Reply(int status, const std::string& body, const std::string& headers = "Content-Type: application/json\r\n") {
    return "HTTP/1.1 " + std::to_string(status) + " X\r\n" + headers + "Content-Length: " + std::to_string(body.size()) +
           "\r\n\r\n" + body;
}

// Returns text followed by the given number of zero bytes as one gzip stream. The zeros are fed in
// pieces, so the expanded data is never held in memory here.
std::string Gzip(const std::string& text, size_t zeros) {
    z_stream stream{};
    // 15 is zlib's largest window; adding 16 asks for a gzip wrapper instead of a zlib one, which
    // is what Content-Encoding: gzip announces.
    deflateInit2(&stream, Z_BEST_COMPRESSION, Z_DEFLATED, 15 + 16, 9, Z_DEFAULT_STRATEGY);
    std::string out;
    const std::string block(1 << 20, '\0');
    char buffer[1 << 16];
    // A completely filled buffer may mean that deflate has more output waiting, so the loop calls
    // it again until some room is left over. Stopping after one call could lose compressed bytes.
    auto feed = [&](const char* data, size_t size, int flush) {
        stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(data));
        stream.avail_in = static_cast<uInt>(size);
        do {
            stream.next_out = reinterpret_cast<Bytef*>(buffer);
            stream.avail_out = sizeof buffer;
            deflate(&stream, flush);
            out.append(buffer, sizeof buffer - stream.avail_out);
        } while (stream.avail_out == 0);
    };
    feed(text.data(), text.size(), Z_NO_FLUSH);
    // With 64 MiB of zeros this makes 64 rounds of one 1 MiB block; the min cuts the last piece
    // short when the count is not a multiple.
    for (size_t left = zeros; left > 0;) {
        const size_t piece = std::min(left, block.size());
        left -= piece;
        feed(block.data(), piece, Z_NO_FLUSH);
    }
    // Finishing without new input drains what deflate still holds and writes the gzip trailer.
    // Without it the reply would be a cut-off stream, a different fault from the one wanted.
    feed(nullptr, 0, Z_FINISH);
    deflateEnd(&stream);
    return out;
}

// The first bytes of a PNG that claims the given size.
std::string PngHeader(uint32_t width, uint32_t height) {
    // The chunk's checksum covers its type as well as its data, so the type starts the string that
    // is summed below.
    std::string ihdr = "IHDR";
    for (uint32_t v : {width, height}) {
        // PNG stores numbers with the highest byte first: 8 becomes 00 00 00 08, and 1 << 30
        // becomes 40 00 00 00.
        for (int shift = 24; shift >= 0; shift -= 8) ihdr.push_back(static_cast<char>(v >> shift));
    }
    // The explicit length keeps the zero bytes, at which a plain C string would end.
    ihdr += std::string("\x08\x06\x00\x00\x00", 5);
    const uint32_t crc = crc32(0, reinterpret_cast<const Bytef*>(ihdr.data()), static_cast<uInt>(ihdr.size()));
    std::string png = "\x89PNG\r\n\x1a\n";
    // The chunk length counts the data only, not the type: two 4-byte sizes and 5 more bytes make
    // 13, or 0x0d.
    png += std::string("\x00\x00\x00\x0d", 4) + ihdr;
    for (int shift = 24; shift >= 0; shift -= 8) png.push_back(static_cast<char>(crc >> shift));
    return png;
}

// Lingering for zero seconds makes the later close drop unsent data and send a reset instead of an
// orderly end. This call only sets the option, so it must come before the socket is closed.
void Reset(int fd) {
    linger abort{1, 0};
    setsockopt(fd, SOL_SOCKET, SO_LINGER, &abort, sizeof abort);
}

// One row of the test. A non-null picture also tells the test to expect the Home screen, so such a
// row needs a login that succeeds.
struct Fault {
    // Becomes part of the test's name, so it must be unique and hold only letters, digits and
    // underscores.
    const char* name;
    // The reply to the login request; nullptr: a refused login (no token).
    std::function<bool(HostileServer&, int fd)> login;
    // The reply to the course picture; nullptr: a small valid picture is never sent (404).
    std::function<bool(HostileServer&, int fd)> picture;
};

// Where the redirect row sends the login; set by the test.
std::string& Elsewhere() {
    // The faults table is built before the other host has a port, so its redirect row calls this
    // function for each request instead of storing an address.
    static std::string address;
    return address;
}

bool Refused(HostileServer&, int fd) { return HostileServer::Write(fd, Reply(401, R"({"data":"","message":"no"})")); }

// A login that works, with the demo settings' payload key: the picture rows need the home screen.
bool Accepted(HostileServer&, int fd) {
    std::ifstream file(std::string(COLLEGE_SOURCE_DIR) + "/config/demo.json");
    const auto settings = nlohmann::json::parse(file, nullptr, false);
    // The token travels encrypted, as a string under "data"; the WrongType row sends a plain
    // object in that place.
    const std::string payload =
        EncDec::Encrypt(R"({"result":{"token":"hostile-session"}})", settings.value("loginPayloadKey", std::string()));
    return HostileServer::Write(fd, Reply(200, nlohmann::json{{"data", payload}}.dump()));
}

// Rows that send a whole reply return the result of Write; those that break off or stall midway
// end differently, mostly with false.
const Fault faults[] = {
    {"MalformedJson", [](HostileServer&, int fd) { return HostileServer::Write(fd, Reply(200, R"({"data": "1x2)")); }, nullptr},
    {"TruncatedBody",
     [](HostileServer&, int fd) {
         // Promises 1000 bytes and sends 12.
         HostileServer::Write(fd, "HTTP/1.1 200 OK\r\nContent-Length: 1000\r\n\r\n{\"data\":\"12x");
         return false;
     },
     nullptr},
    {"DeepNesting",
     [](HostileServer&, int fd) {
         // The brackets balance, so the JSON is well formed and only its depth, 200000 arrays, is
         // unusual.
         return HostileServer::Write(fd, Reply(200, "{\"data\":" + std::string(200000, '[') + std::string(200000, ']') + "}"));
     },
     nullptr},
    {"WrongType", [](HostileServer&, int fd) { return HostileServer::Write(fd, Reply(200, R"({"data":{"result":{"token":5}}})")); },
     nullptr},
    {"PayloadWithoutToken", [](HostileServer&, int fd) { return HostileServer::Write(fd, Reply(200, R"({"data":"200x201x202"})")); },
     nullptr},
    {"Oversized",
     [](HostileServer&, int fd) { return HostileServer::Write(fd, Reply(200, "{\"data\":\"" + std::string(40 << 20, '1') + "\"}")); },
     nullptr},
    {"StalledPastTheTimeout",
     [](HostileServer& server, int fd) {
         // The headers and 1 of the 100 promised bytes arrive first, so the stall comes in the
         // middle of a body, not before the reply.
         HostileServer::Write(fd, "HTTP/1.1 200 OK\r\nContent-Length: 100\r\n\r\n{");
         return server.Hold(fd, 30);
     },
     nullptr},
    {"Trickled",
     [](HostileServer& server, int fd) {
         // Over 5000 bytes at 100 ms each would take more than eight minutes, yet data keeps
         // arriving, so a limit on silence alone would not end the request.
         const std::string reply = Reply(200, "{\"data\":\"" + std::string(5000, '1') + "\"}");
         for (char c : reply) {
             // Checking stopping before each byte lets this handler leave early instead of
             // trickling on long after the app has gone.
             if (server.stopping || !HostileServer::Write(fd, std::string(1, c))) return false;
             std::this_thread::sleep_for(std::chrono::milliseconds(100));
         }
         return false;
     },
     nullptr},
    {"ResetMidBody",
     [](HostileServer&, int fd) {
         HostileServer::Write(fd, "HTTP/1.1 200 OK\r\nContent-Length: 500\r\n\r\n{\"data\":\"1x2");
         Reset(fd);
         return false;
     },
     nullptr},
    {"CompressedBomb",
     [](HostileServer&, int fd) {
         // The 64 MiB of zeros shrink to some tens of kilobytes, so Content-Length looks harmless
         // and the size shows only while unpacking.
         return HostileServer::Write(
             fd, Reply(200, Gzip("{\"data\":\"", 64u << 20), "Content-Type: application/json\r\nContent-Encoding: gzip\r\n"));
     },
     nullptr},
    {"RedirectedToAnotherHost",
     [](HostileServer&, int fd) {
         // A 307 keeps the method and body, so a client that followed it would send the sign-in
         // data to the other host.
         return HostileServer::Write(fd, "HTTP/1.1 307 Moved\r\nLocation: " + Elsewhere() + "/api/auth/fblogin\r\nContent-Length: 0\r\n\r\n");
     },
     nullptr},
    {"BrokenPicture", Accepted,
     [](HostileServer&, int fd) { return HostileServer::Write(fd, Reply(200, PngHeader(8, 8) + "garbage", "Content-Type: image/png\r\n")); }},
    {"PictureOfHugeSize", Accepted,
     [](HostileServer&, int fd) {
         // Claims 2^30 by 2^30 pixels, 2^60 in all, with no pixel data behind the header; a
         // decoder that allocates by the header would ask for far too much.
         return HostileServer::Write(fd, Reply(200, PngHeader(1u << 30, 1u << 30), "Content-Type: image/png\r\n"));
     }},
    {"PictureAsACompressedBomb", Accepted,
     [](HostileServer&, int fd) {
         return HostileServer::Write(fd, Reply(200, Gzip(PngHeader(8, 8), 64u << 20), "Content-Type: image/png\r\nContent-Encoding: gzip\r\n"));
     }},
};

class HostileServerTest : public ::testing::TestWithParam<Fault> {};

// GoogleTest finds this by argument type, so it has to stay in the namespace of Fault; failures
// then show the row's name instead of raw bytes.
void PrintTo(const Fault& fault, std::ostream* out) { *out << fault.name; }

}  // namespace

TEST_P(HostileServerTest, TheAppSaysSoAndNothingHangs) {
    const Fault& fault = GetParam();
    // A host that would sign anyone in: nothing may reach it.
    std::atomic<int> elsewhereHits{0};
    // The counter is declared before the server whose handler raises it, so it is destroyed after
    // that server. The same order holds for pictures below.
    HostileServer elsewhere({}, [&](int fd, const std::string&) {
        ++elsewhereHits;
        return HostileServer::Write(fd, Reply(200, R"({"data":"1x2x3"})"));
    });
    // Set before the faulty server's threads start, which read it.
    Elsewhere() = elsewhere.BaseUrl();
    std::string base;
    std::atomic<int> pictures{0};
    HostileServer server(
        {{"/api/auth/fblogin",
          [&](int fd, const std::string&) { return fault.login ? fault.login(server, fd) : Refused(server, fd); }},
         {"/api/profile",
          [&](int fd, const std::string&) {
              return HostileServer::Write(fd, Reply(200, R"({"uid":7,"name":"مستخدم","email":"a@b.c","mobile":"+201000000000","avatar":"","points":5})"));
          }},
         {"/picture.png",
          [&](int fd, const std::string&) {
              // Counted before the fault is played, so a picture that fails to arrive whole still
              // counts as asked for.
              ++pictures;
              return fault.picture ? fault.picture(server, fd) : HostileServer::Write(fd, Reply(404, "{}"));
          }}},
        // Every list holds one course whose picture is on this server.
        [&](int fd, const std::string&) {
            // The server's own address: set before its threads start, so any of them may read it.
            const std::string course = R"({"id":1,"topic_id":1,"name":"دورة","image":")" + server.BaseUrl() +
                                       R"(/picture.png","description":"","exam_price":1,"certificate_price":1,"exam_certificat_price":1})";
            return HostileServer::Write(fd, Reply(200, "{\"data\":[" + course + "]}"));
        });
    base = server.BaseUrl();
    TempFolder folder("college-hostile");
    // The picture rows sign in and land on the home screen, whose course shows the picture.
    const bool signsIn = fault.picture != nullptr;
    // Geolocation is pointed at a free port where nothing should answer, which gives every row the
    // same two failure toasts. The 2 given to --http-timeout lets a stalled request fail within
    // the script's wait-idle 15, and the 30 seconds here are the last resort.
    auto run = RunCollege(folder.Path(),
                          std::string("fb-session on\n"
                                      "wait-idle 15\n"
                                      "expect-screen ") + (signsIn ? "Home" : "Login") + "\n"
                                      "expect-hidden Loader\n",
                          {"--server", base, "--geolocation-host", "127.0.0.1:" + std::to_string(FreeLoopbackPort()), "--http-timeout",
                           "2", "--data-dir", (folder.Path() / "data").string()},
                          std::chrono::seconds(30));
    // No exit code means the run was killed, so this is the check for a hang; the later checks
    // need a finished run.
    ASSERT_TRUE(run.exitCode) << "killed after " << run.took.count() << " ms\n" << run.Output();
    EXPECT_EQ(*run.exitCode, 0) << run.Output();
    auto toasts = run.Toasts();
    // Picture rows sign in, leaving the 2 geolocation toasts; in the other rows the failed login
    // adds a third.
    EXPECT_EQ(std::count(toasts.begin(), toasts.end(), signInFailure), signsIn ? 2 : 3)
        << "two geolocation failures and the login\n" << run.Output();
    EXPECT_FALSE(run.Requests("/api/auth/fblogin").empty());
    if (fault.picture) {
        EXPECT_GE(pictures.load(), 1) << "the course picture was asked for";
    }
    // Checked for every row, though only the redirect row names the other host.
    EXPECT_EQ(elsewhereHits.load(), 0);
    std::cout << fault.name << ": app peak memory " << run.peakKb << " kB, " << run.took.count() << " ms\n";
    // 400 * 1024 kB is 400 MiB, a ceiling for the whole app and not just for the reply.
    EXPECT_LT(run.peakKb, 400 * 1024) << "peak memory " << run.peakKb << " kB";
}

INSTANTIATE_TEST_SUITE_P(Faults, HostileServerTest, ::testing::ValuesIn(faults),
                         [](const ::testing::TestParamInfo<Fault>& info) { return std::string(info.param.name); });
