// A tap on a course item to the course screen with its lessons shown and the loader
// hidden: the chain of three requests (the course, the user's lessons, the course's
// lessons), each sent from the previous reply's handler, the lesson items made and laid
// out, against college-server on 127.0.0.1. Each iteration also makes the same three
// requests back to back with plain libcurl on one kept connection; the counters report
// both and their ratio. Two courses: the demo's course 1 (6 lessons) and a course
// filled to 200 lessons.

#include <benchmark/benchmark.h>

#include "bench/support/BenchMain.h"
#include "platform/system/MemoryUse.h"

#include <chrono>
#include <curl/curl.h>
#include <filesystem>
#include <map>
#include <sqlite3.h>
#include <unistd.h>

#include "bench/support/DemoCourseServer.h"
#include "app/catalogue/CourseItemController.h"
#include "app/catalogue/CoursesManager.h"
#include "app/core/ClientManager.h"
#include "app/core/NavigationController.h"
#include "app/core/UIManager.h"
#include "app/course/CourseScreenManager.h"
#include "app/course/LessonItemController.h"
#include "engine/Scene.h"
#include "server/CourseServer.h"
#include "shell/AppHost.h"
#include "shell/config/AppConfigFile.h"

namespace {

constexpr double frameSeconds = 1.0 / 60;
// The seeded course that is filled up to this many lessons, and its topic.
constexpr const char* bigCourse = "30";
constexpr const char* bigCourseTopic = "6";
constexpr int bigCourseLessons = 200;

// Adds lessons numbered from the course's highest sort_order plus one up to 200: if the highest is
// 6, rows 7 to 200 are added, 194 in all. The course must already have a lesson and a highest
// number below 200, because the first row is inserted before the limit is tested. The total comes
// to 200 only if the existing numbers run from 1 without gaps.
bool FillCourse(const std::string& dbPath, std::string& error) {
    sqlite3* db = nullptr;
    if (sqlite3_open(dbPath.c_str(), &db) != SQLITE_OK) {
        error = "cannot open the database";
        // SQLite usually hands out a handle even when opening fails, and it still has to be
        // closed.
        sqlite3_close(db);
        return false;
    }
    // Waits up to 5 seconds for a lock held by another connection instead of failing at once.
    sqlite3_busy_timeout(db, 5000);
    const std::string sql =
        "WITH RECURSIVE n(i) AS (SELECT (SELECT MAX(sort_order) FROM lessons WHERE course_id = " + std::string(bigCourse) +
        ") + 1 UNION ALL SELECT i + 1 FROM n WHERE i < " + std::to_string(bigCourseLessons) +
        ") INSERT INTO lessons (course_id, title, description, video_url, price, sort_order) "
        "SELECT " + std::string(bigCourse) + ", 'الدرس ' || i, 'درس', 'https://www.youtube.com/watch?v=bench' || i, 20, i FROM n";
    char* message = nullptr;
    const bool ok = sqlite3_exec(db, sql.c_str(), nullptr, nullptr, &message) == SQLITE_OK;
    // The text is copied before sqlite3_free releases it, and it can be null even on failure.
    if (!ok) error = message ? message : "insert failed";
    sqlite3_free(message);
    sqlite3_close(db);
    return ok;
}

// Runs the app against the demo server in one process. A null host after construction means that
// the server, the filling of the course or the app failed to start; error then holds the reason
// for the latter two.
struct Demo : DemoCourseServer {
    std::unique_ptr<AppHost> host;

    Demo() : DemoCourseServer("course") {
        if (!Started()) return;
        if (!FillCourse(dbPath, error)) {
            server.reset();
            return;
        }
        AppHostSettings hostSettings;
        hostSettings.config = appConfig;
        hostSettings.dataDir = AppDataDir();
        host = std::make_unique<AppHost>();
        if (!host->Start(hostSettings, &error)) {
            host.reset();
            return;
        }
        if (!RunUntil([this] { return host->CurrentScreenName() == "Home" && Idle(); }, 30)) error = "no sign-in";
    }
    // The app goes before the server it talks to.
    ~Demo() { host.reset(); }

    // These three add up over RunUntil calls until the caller zeroes them. frameSeconds_ is real
    // time spent in frames, unlike the constant frameSeconds, which is the step given to the
    // engine.
    std::size_t frames = 0;
    double waitSeconds = 0;
    double frameSeconds_ = 0;

    bool Idle() { return host->RequestsInFlight() == 0 && !host->PicturesQueued(); }

    // Frames until the condition holds, sleeping on the sockets while requests are out.
    template <typename Condition>
    bool RunUntil(Condition done, double boundSeconds) {
        ScriptHooks hooks = host->MakeScriptHooks();
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::duration<double>(boundSeconds);
        // The bound is wall time, while each frame advances the engine by a fixed 1/60 s. With no
        // request out there is no sleep, so engine time can run ahead of the clock.
        while (std::chrono::steady_clock::now() < deadline) {
            auto frameStart = std::chrono::steady_clock::now();
            host->GetEngine().RunFrame(frameSeconds);
            if (hooks.afterFrame) hooks.afterFrame();
            ++frames;
            frameSeconds_ += std::chrono::duration<double>(std::chrono::steady_clock::now() - frameStart).count();
            // Tested after the frame, so a condition that already holds still costs one frame, but
            // no wait follows it.
            if (done()) return true;
            if (host->RequestsInFlight() > 0) {
                auto waitStart = std::chrono::steady_clock::now();
                hooks.waitForNetwork(std::chrono::milliseconds(16));
                waitSeconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - waitStart).count();
            }
        }
        return false;
    }
};

// Started on first use and shared by both benchmarks, so the sign-in and the filling of the course
// happen once.
Demo& TheDemo() {
    static Demo demo;
    return demo;
}

// Items waiting to be destroyed are left out, or lessons of the previous showing would be counted
// with the new ones.
std::size_t LessonItemsShown() {
    SceneObject* list = CourseScreenManager::Instance().lessonsListUI.Get();
    std::size_t n = 0;
    if (list)
        for (SceneObject* child : list->Children()) n += !child->IsPendingDestroy() && child->GetComponent<LessonItemController>();
    return n;
}

// libcurl's write callback: returning anything but the full size would make it abort the transfer.
std::size_t Keep(char* data, std::size_t size, std::size_t count, void* user) {
    static_cast<std::string*>(user)->append(data, size * count);
    return size * count;
}

// The chain's three requests, one after another on one kept connection.
double ThreeRequestsWithCurl(CURL* easy, const std::string& base, const std::string& courseId, int& failures) {
    const std::string bearer = "Authorization: Bearer " + ClientManager::Session.value_or("");
    auto start = std::chrono::steady_clock::now();
    for (const char* path : {"/api/college/show_course/", "/api/college/user_course_lessons/", "/api/college/course_lessons/"}) {
        std::string body;
        const std::string url = base + path + courseId;
        curl_easy_setopt(easy, CURLOPT_URL, url.c_str());
        curl_easy_setopt(easy, CURLOPT_WRITEFUNCTION, Keep);
        curl_easy_setopt(easy, CURLOPT_WRITEDATA, &body);
        curl_easy_setopt(easy, CURLOPT_NOSIGNAL, 1L);
        // Compressed replies, as the app asks for them.
        curl_easy_setopt(easy, CURLOPT_ACCEPT_ENCODING, "");
        curl_slist* headers = nullptr;
        if (std::string(path).find("user_") != std::string::npos) headers = curl_slist_append(headers, bearer.c_str());
        curl_easy_setopt(easy, CURLOPT_HTTPHEADER, headers);
        long status = 0;
        if (curl_easy_perform(easy) != CURLE_OK) ++failures;
        curl_easy_getinfo(easy, CURLINFO_RESPONSE_CODE, &status);
        if (status != 200 || body.find("\"data\"") == std::string::npos) ++failures;
        curl_slist_free_all(headers);
        benchmark::DoNotOptimize(body.data());
    }
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// Ratio of each course's taps to its three plain requests, for the summary lines.
std::map<std::string, double> courseRatios;

// Passes over inactive children even if their record matches, so the item returned is one that is
// switched on in the list.
CourseItemController* ItemOf(const std::string& courseId) {
    SceneObject* list = CoursesManager::Instance().coursesListUI.Get();
    if (!list) return nullptr;
    for (SceneObject* child : list->Children())
        if (auto* item = child->GetComponent<CourseItemController>(); item && child->ActiveSelf() && item->course.id == courseId)
            return item;
    return nullptr;
}

void BM_TapCourseToLessonsShown(benchmark::State& state, const std::string& courseId, const std::string& topicId,
                                std::size_t lessons) {
    Demo& demo = TheDemo();
    if (!demo.host) {
        state.SkipWithError(("the demo did not start: " + demo.error).c_str());
        return;
    }
    const std::string base = demo.host->Config().baseApiPath;
    CURL* easy = curl_easy_init();
    double appTotal = 0, curlTotal = 0, frames = 0, waitTotal = 0, frameTotal = 0;
    int failures = 0;
    for (auto _ : state) {
        // Unmeasured: the topic's courses listed, as before a tap.
        UIManager::Instance().GoToScreen("Courses");
        CoursesManager::Instance().LoadTopicCourses(topicId);
        CourseItemController* item = nullptr;
        demo.RunUntil([&] { return demo.Idle() && (item = ItemOf(courseId)) != nullptr; }, 10);
        if (!item) {
            state.SkipWithError("the course item is not listed");
            break;
        }
        demo.frames = 0;
        demo.waitSeconds = demo.frameSeconds_ = 0;
        auto start = std::chrono::steady_clock::now();
        item->OpenCourse();
        const bool shown = demo.RunUntil(
            [&] { return !UIManager::Instance().loaderContainer->ActiveSelf() && LessonItemsShown() == lessons; }, 10);
        const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        frames += static_cast<double>(demo.frames);
        waitTotal += demo.waitSeconds;
        frameTotal += demo.frameSeconds_;
        if (!shown) {
            state.SkipWithError("the lessons were not shown");
            break;
        }
        demo.RunUntil([&] { return demo.Idle(); }, 10);
        const double curlSeconds = ThreeRequestsWithCurl(easy, base, courseId, failures);
        if (failures) {
            state.SkipWithError("the libcurl requests failed");
            break;
        }
        state.SetIterationTime(seconds);
        appTotal += seconds;
        curlTotal += curlSeconds;
    }
    curl_easy_cleanup(easy);
    const double n = static_cast<double>(state.iterations());
    state.counters["lessons"] = static_cast<double>(lessons);
    state.counters["app_ms"] = appTotal / n * 1000;
    state.counters["curl_ms"] = curlTotal / n * 1000;
    state.counters["ratio"] = curlTotal > 0 ? appTotal / curlTotal : 0;
    if (curlTotal > 0) courseRatios[std::to_string(lessons)] = appTotal / curlTotal;
    // Where the app's time goes: frames run, and time spent in them and on the sockets.
    state.counters["frames"] = frames / n;
    state.counters["frames_ms"] = frameTotal / n * 1000;
    state.counters["net_wait_ms"] = waitTotal / n * 1000;
}

}  // namespace

BENCHMARK_CAPTURE(BM_TapCourseToLessonsShown, course_1, std::string("1"), std::string("1"), 6)
    ->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(BenchIterations(30));
BENCHMARK_CAPTURE(BM_TapCourseToLessonsShown, course_200_lessons, std::string(bigCourse), std::string(bigCourseTopic),
                  static_cast<std::size_t>(bigCourseLessons))
    ->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(BenchIterations(30));

int main(int argc, char** argv) {
    KeepFreedMemoryShort();  // the allocator settings the shipped app starts with
    const int status = RunBenchmarks(argc, argv);
    for (const auto& [lessons, ratio] : courseRatios)
        PrintFigure(("course_" + lessons + "_lessons").c_str(), ratio, lessons == std::to_string(bigCourseLessons) ? "<=1.50" : "-");
    return status;
}
