#include "tests/server/ServerFixture.h"

#include <fstream>
#include <sstream>

namespace {

class TlsAndGeolocationTest : public ServerFixture {
protected:
    void Adjust(CourseServer::Settings& settings) override
    {
        settings.enableTls = true;
        settings.config.geoCountry = "MA";
    }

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
    EXPECT_EQ(path, std::filesystem::absolute(path).string());
    const std::string first = ReadFile(path);
    ASSERT_EQ(first.rfind("-----BEGIN CERTIFICATE-----", 0), 0u);
    const auto keyStatus = std::filesystem::status(folder / "college-demo-key.pem");
    EXPECT_EQ(keyStatus.permissions() & (std::filesystem::perms::group_all | std::filesystem::perms::others_all),
        std::filesystem::perms::none);

    server.reset();
    StartServer();
    EXPECT_EQ(ReadFile(server->CertificatePath()), first);

    // A damaged pair is replaced rather than served.
    server.reset();
    std::ofstream(folder / "college-demo-key.pem") << "not a key";
    StartServer();
    EXPECT_NE(ReadFile(server->CertificatePath()), first);
    httplib::SSLClient client("127.0.0.1", server->TlsPort());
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
    const int64_t points = Points(session);
    server.reset();
    StartServer();
    // Sessions, purchases and balances survive; the seed is not applied twice.
    EXPECT_EQ(Points(session), points);
    EXPECT_EQ(Get("/api/college/user_course_lessons/1", session)["data"].size(), 3u);
    EXPECT_EQ(Get("/api/college/topics")["data"].size(), 6u);
}
