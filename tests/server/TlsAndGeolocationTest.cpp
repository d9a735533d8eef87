/*
 * Checks the server's TLS port, the geolocation reply, the certificate and key it keeps on disk,
 * and what survives a restart. Most tests talk to the running server through HTTP clients, while
 * the last one drives OpenSSL directly to pin a protocol version and cipher list. The restart
 * tests drop the server and start another over the same folder, so what they compare afterwards
 * has to come from the files there.
 */
#include "tests/server/ServerFixture.h"

#include <openssl/err.h>
#include <openssl/ssl.h>

#include <arpa/inet.h>
#include <fstream>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sstream>

namespace {

class TlsAndGeolocationTest : public ServerFixture {
protected:
    void Adjust(CourseServer::Settings& settings) override
    {
        settings.enableTls = true;
        settings.config.geoCountry = "MA";
    }

    // Reads in binary so that two certificates compare byte for byte. A file that can't be opened
    // gives an empty string rather than an error.
    static std::string ReadFile(const std::string& path)
    {
        std::ifstream in(path, std::ios::binary);
        std::ostringstream text;
        text << in.rdbuf();
        return text.str();
    }
};

} // namespace

TEST_F(TlsAndGeolocationTest, GeolocationAnswersOnBothPortsWithAVerifiedCertificate)
{
    EXPECT_EQ(Get("/json/"), (nlohmann::json {{"country", "MA"}}));

    // The client checks the name it dialled against the certificate, so the certificate has to
    // cover both the host name and the IP address.
    for (const char* host : {"localhost", "127.0.0.1"}) {
        SCOPED_TRACE(host);
        httplib::SSLClient client(host, server->TlsPort());
        client.set_ca_cert_path(server->CertificatePath().c_str());
        client.enable_server_certificate_verification(true);
        client.set_connection_timeout(5);
        auto result = client.Get("/json/");
        ASSERT_TRUE(result) << httplib::to_string(result.error());
        EXPECT_EQ(Json(result), (nlohmann::json {{"country", "MA"}}));
    }
}

TEST_F(TlsAndGeolocationTest, CertificateIsMadeOnceAndReused)
{
    const std::string path = server->CertificatePath();
    // A path equal to its own absolute form was absolute already.
    EXPECT_EQ(path, std::filesystem::absolute(path).string());
    const std::string first = ReadFile(path);
    // Searching backwards from position 0 can match only at the start, so this is a prefix test.
    // It also stops the test if the read came back empty, since two empty reads would compare
    // equal below.
    ASSERT_EQ(first.rfind("-----BEGIN CERTIFICATE-----", 0), 0u);
    const auto keyStatus = std::filesystem::status(folder / "college-demo-key.pem");
    EXPECT_EQ(keyStatus.permissions() & (std::filesystem::perms::group_all | std::filesystem::perms::others_all),
        std::filesystem::perms::none);

    server.reset();
    StartServer();
    EXPECT_EQ(ReadFile(server->CertificatePath()), first);

    // A damaged pair is replaced rather than served.
    server.reset();
    // Only the key is spoilt and the certificate file stays intact, so a different certificate
    // afterwards shows that the pair was made anew. The temporary stream is closed at the end of
    // the statement, before the server starts.
    std::ofstream(folder / "college-demo-key.pem") << "not a key";
    StartServer();
    EXPECT_NE(ReadFile(server->CertificatePath()), first);
    httplib::SSLClient client("127.0.0.1", server->TlsPort());
    // The client trusts the new certificate here, and the handshake succeeds only if the server
    // holds the matching key.
    client.set_ca_cert_path(server->CertificatePath().c_str());
    client.enable_server_certificate_verification(true);
    auto result = client.Get("/json/");
    ASSERT_TRUE(result);
    EXPECT_EQ(result->status, 200);
}

TEST_F(TlsAndGeolocationTest, RestartKeepsTheDatabase)
{
    const std::string session = SignIn("facebook", "fb-1001");
    const auto lessons = Get("/api/college/course_lessons/1")["data"];
    ASSERT_EQ(Get("/api/college/purchase_lesson/" + std::to_string(lessons[2]["id"].get<int64_t>()), session)["message"],
        "Success");
    // Read after the purchase, so the check below covers the balance that the purchase left.
    const int64_t points = Points(session);
    server.reset();
    StartServer();
    // Sessions, purchases and balances survive; the seed is not applied twice.
    EXPECT_EQ(Points(session), points);
    EXPECT_EQ(Get("/api/college/user_course_lessons/1", session)["data"].size(), 3u);
    EXPECT_EQ(Get("/api/college/topics")["data"].size(), 6u);
}

// Only TLS 1.2 and 1.3, and on 1.2 only forward-secret AEAD suites (the key is ECDSA).
TEST_F(TlsAndGeolocationTest, OffersAeadSuitesOnTls12And13Only)
{
    struct Case {
        const char* label;
        int version;
        const char* ciphers; // TLS 1.2 and older
        bool accepted;
    };
    // The list for TLS 1.1 lowers OpenSSL's security level because a higher one can bar that
    // version on the client's own side, and the refusal has to come from the server.
    const Case cases[] = {
        {"TLS 1.3", TLS1_3_VERSION, nullptr, true},
        {"TLS 1.2 with AES-GCM", TLS1_2_VERSION, "ECDHE-ECDSA-AES128-GCM-SHA256", true},
        {"TLS 1.2 with ChaCha20-Poly1305", TLS1_2_VERSION, "ECDHE-ECDSA-CHACHA20-POLY1305", true},
        {"TLS 1.2 with CBC and SHA-256", TLS1_2_VERSION, "ECDHE-ECDSA-AES128-SHA256:ECDHE-ECDSA-AES256-SHA384", false},
        {"TLS 1.2 with CBC and SHA-1", TLS1_2_VERSION, "ECDHE-ECDSA-AES256-SHA:ECDHE-ECDSA-AES128-SHA", false},
        {"TLS 1.2 with CBC-mode Camellia", TLS1_2_VERSION, "ECDHE-ECDSA-CAMELLIA128-SHA256", false},
        {"TLS 1.1", TLS1_1_VERSION, "ALL:@SECLEVEL=0", false},
    };
    for (const Case& c : cases) {
        SSL_CTX* context = SSL_CTX_new(TLS_client_method());
        ASSERT_NE(context, nullptr);
        // Equal lower and upper bounds keep the handshake from settling on another version.
        SSL_CTX_set_min_proto_version(context, c.version);
        SSL_CTX_set_max_proto_version(context, c.version);
        if (c.ciphers) {
            // Fails when OpenSSL knows none of the listed ciphers; otherwise a client unable to
            // offer them would look like a server refusing them.
            ASSERT_EQ(SSL_CTX_set_cipher_list(context, c.ciphers), 1) << c.label;
        }
        const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in address {};
        address.sin_family = AF_INET;
        address.sin_port = htons(static_cast<uint16_t>(server->TlsPort()));
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        ASSERT_EQ(::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
        // Bounds each wait for data at 5 s, so a silent server fails the handshake instead of
        // hanging the run.
        timeval wait {5, 0};
        ::setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &wait, sizeof wait);
        SSL* ssl = SSL_new(context);
        SSL_set_fd(ssl, fd);
        const bool connected = SSL_connect(ssl) == 1;
        EXPECT_EQ(connected, c.accepted) << c.label;
        if (connected) {
            EXPECT_EQ(SSL_version(ssl), c.version) << c.label;
        }
        // A refused handshake leaves entries in this thread's OpenSSL error queue, which could
        // mislead the next case.
        ERR_clear_error();
        // SSL_set_fd leaves the socket with the caller, so freeing the SSL object doesn't close
        // it.
        SSL_free(ssl);
        ::close(fd);
        SSL_CTX_free(context);
    }
}
