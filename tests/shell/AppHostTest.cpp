// The desktop app as the shell runs it (real libcurl, real course server on 127.0.0.1),
// with a course server that is slow to answer one request.
#include <gtest/gtest.h>
#include <httplib.h>

#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <unistd.h>
#include <vector>

#include "engine/Scene.h"
#include "engine/SceneObject.h"
#include "platform/system/DesktopSystem.h"
#include "server/CourseServer.h"
#include "shell/AppHost.h"
#include "shell/config/AppConfigFile.h"

using namespace std::chrono_literals;

namespace {

// Passes every request on to the course server, except that the reply to one path
// waits until the test lets it go. Notes which paths reached it and which it answered.
class HoldingProxy {
public:
    HoldingProxy(int serverPort, std::string heldPath) : heldPath(std::move(heldPath)) {
        auto forward = [this, serverPort](const httplib::Request& request, httplib::Response& response) {
            {
                std::unique_lock lock(mutex);
                arrived.push_back(request.path);
                changed.notify_all();
                if (request.path == this->heldPath) changed.wait_for(lock, 20s, [&] { return released; });
            }
            httplib::Client course("127.0.0.1", serverPort);
            httplib::Headers headers;
            for (const auto& [name, value] : request.headers)
                if (name == "Authorization") headers.emplace(name, value);
            const std::string target = request.target.empty() ? request.path : request.target;
            auto reply = request.method == "POST"
                             ? course.Post(target, headers, request.body, request.get_header_value("Content-Type"))
                             : course.Get(target, headers);
            if (!reply) {
                response.status = 502;
                return;
            }
            response.status = reply->status;
            response.set_content(reply->body, reply->get_header_value("Content-Type"));
            std::lock_guard lock(mutex);
            answered.push_back(request.path);
            changed.notify_all();
        };
        server.Get(".*", forward);
        server.Post(".*", forward);
        port = server.bind_to_any_port("127.0.0.1");
        thread = std::thread([this] { server.listen_after_bind(); });
        while (port > 0 && !server.is_running()) std::this_thread::sleep_for(1ms);
    }
    ~HoldingProxy() {
        Release();
        server.stop();
        thread.join();
    }

    void Release() {
        std::lock_guard lock(mutex);
        released = true;
        changed.notify_all();
    }
    bool Arrived(const std::string& path) {
        std::lock_guard lock(mutex);
        return std::find(arrived.begin(), arrived.end(), path) != arrived.end();
    }
    bool Answered(const std::string& path) {
        std::lock_guard lock(mutex);
        return std::find(answered.begin(), answered.end(), path) != answered.end();
    }

    int port = 0;

private:
    const std::string heldPath;
    std::mutex mutex;
    std::condition_variable changed;
    std::vector<std::string> arrived, answered;
    bool released = false;
    httplib::Server server;
    std::thread thread;
};

class AppHostTest : public ::testing::Test {
protected:
    void SetUp() override {
        folder = std::filesystem::temp_directory_path() / ("college-apphost-test-" + std::to_string(getpid()));
        std::filesystem::remove_all(folder);
        std::filesystem::create_directories(folder);
        auto serverConfig = ServerConfig::Load(std::string(COLLEGE_SOURCE_DIR) + "/config/server-demo.json");
        auto appConfig = AppConfigFile::Load(std::string(COLLEGE_SOURCE_DIR) + "/config/demo.json");
        ASSERT_TRUE(serverConfig.config) << serverConfig.error;
        ASSERT_TRUE(appConfig.config) << appConfig.error;
        CourseServer::Settings settings;
        settings.config = *serverConfig.config;
        settings.dbPath = (folder / "college.db").string();
        settings.dataDir = (folder / "server-data").string();
        settings.log = [](const std::string&) {};
        server = std::make_unique<CourseServer>(settings);
        auto failure = server->Start();
        ASSERT_FALSE(failure) << *failure;
        config = *appConfig.config;
        config.geolocationHost = "127.0.0.1:" + std::to_string(server->TlsPort());
        config.geolocationCaFile = server->CertificatePath();
        config.facebookSessionAtStart = true;
    }
    void TearDown() override {
        server.reset();
        std::error_code ignored;
        std::filesystem::remove_all(folder, ignored);
    }

    // Runs frames until the condition holds; the bound only keeps a broken build from
    // hanging the run.
    static bool RunUntil(AppHost& host, const std::function<bool()>& condition) {
        const auto limit = std::chrono::steady_clock::now() + 15s;
        while (!condition()) {
            if (std::chrono::steady_clock::now() > limit) return false;
            host.GetEngine().RunFrame(1.0 / 60);
            host.AfterFrame();
            host.WaitForNetwork(5ms);
        }
        return true;
    }
    static std::size_t ItemsIn(AppHost& host, const char* list) {
        SceneObject* object = host.GetScene().Find(list, true);
        std::size_t shown = 0;
        if (object)
            for (SceneObject* child : object->Children()) shown += child->ActiveSelf();
        return shown;
    }

    std::filesystem::path folder;
    std::unique_ptr<CourseServer> server;
    AppConfig config;
};

TEST_F(AppHostTest, AHeldReplyHoldsUpNoOtherRequest) {
    HoldingProxy proxy(server->Port(), "/api/college/featured_courses");
    ASSERT_GT(proxy.port, 0);
    config.baseApiPath = "http://127.0.0.1:" + std::to_string(proxy.port);
    AppHost host;
    AppHostSettings settings;
    settings.config = config;
    settings.dataDir = (folder / "app-data").string();
    std::string error;
    ASSERT_TRUE(host.Start(settings, &error)) << error;

    // Signed in by the Facebook session; the home screen asks for its three lists.
    ASSERT_TRUE(RunUntil(host, [&] { return proxy.Arrived("/api/college/featured_courses"); }));
    // While the featured reply is held, the two other lists reach the server, are
    // answered and fill.
    EXPECT_TRUE(RunUntil(host, [&] {
        return proxy.Answered("/api/college/top_selling_courses") && proxy.Answered("/api/college/new_courses") &&
               ItemsIn(host, "TopSellingList") > 0 && ItemsIn(host, "RecentList") > 0;
    }));
    EXPECT_EQ(host.CurrentScreenName(), "Home");
    EXPECT_FALSE(proxy.Answered("/api/college/featured_courses"));
    EXPECT_EQ(ItemsIn(host, "FeaturedList"), 0u);

    // The held reply is still handled once it comes.
    proxy.Release();
    EXPECT_TRUE(RunUntil(host, [&] { return ItemsIn(host, "FeaturedList") > 0; }));
    EXPECT_EQ(host.CurrentScreenName(), "Home");
}

TEST_F(AppHostTest, TheReadersTextSizeReachesTheScreensAsTheyAreBuilt) {
    config.fontScale = 2;
    AppHost host;
    AppHostSettings settings;
    settings.config = config;
    settings.dataDir = (folder / "app-data").string();
    std::string error;
    ASSERT_TRUE(host.Start(settings, &error)) << error;
    EXPECT_FLOAT_EQ(host.GetEngine().FontScale(), 2);
    // Built for larger text: the login screen scrolls.
    EXPECT_NE(host.GetScene().Find("LoginScroll", true), nullptr);
#ifdef COLLEGE_WITH_RENDERER
    ASSERT_NE(host.GetEngine().GetTextMeasure(), nullptr);
    host.GetEngine().RunFrame(1.0 / 60);
    host.GetEngine().UpdateLayout();
    // The sign-in caption takes two lines at twice its size; its button grows around them.
    EXPECT_GT(host.GetScene().Find("FacebookLoginButton", true)->Rect().Height(), 48);
#endif
}

}  // namespace

namespace {
// What a screen reader speaks (the trace's announce records) reaches the window's bridge
// only once the window asks for it.
TEST_F(AppHostTest, AnnouncementsAreKeptForTheBridgeOnceAsked) {
    config.baseApiPath = "http://127.0.0.1:" + std::to_string(server->Port());
    AppHost host;
    AppHostSettings settings;
    settings.config = config;
    settings.dataDir = (folder / "app-data").string();
    std::string error;
    ASSERT_TRUE(host.Start(settings, &error)) << error;
    host.System()->ShowToast("قبل");
    EXPECT_TRUE(host.TakeAnnouncements().empty()) << "nothing is kept while nobody takes it";

    host.CollectAnnouncements();
    host.System()->ShowToast("تم النسخ");
    host.System()->ShowToast("تم الحفظ");
    EXPECT_EQ(host.TakeAnnouncements(), (std::vector<std::string>{"تم النسخ", "تم الحفظ"}));
    EXPECT_TRUE(host.TakeAnnouncements().empty());
}
}
