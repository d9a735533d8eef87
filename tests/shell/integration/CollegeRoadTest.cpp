// The college binary, headless, against a real college-server on 127.0.0.1.
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <regex>
#include <set>
#include <sstream>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>

#include "platform/image/ImageDecoder.h"
#include "tests/shell/integration/ServerRoad.h"
#include "tests/support/LoopbackPort.h"

namespace {

// Plays user scripts against the college binary and judges each run by its exit code, its output,
// its toasts and the trace of requests and replies. The script's own expect- lines check the
// screen as it goes, so the exit code is looked at first; the trace then shows what was sent. The
// fixture's tests talk to a running server, while the CollegeServerDown tests use a port without
// one or stop the server in the middle of a run. A data folder passed to two runs carries the
// stored settings from one to the next.
const std::string genericFailure = "حدث خطأ ما حاول مرة اخرى";
const std::string signInFailure = "حدث مشكلة في قراءة بياناتك حاول الدخول مرة اخرى";
const std::string whatsAppRequired = "عليك تسجيل رقم الواتس أب";
// Roads that are not about the placements keep them from opening over the screens.
const std::string quietPlacements = "offerwall content * hold\n";

int Count(const std::vector<std::string>& texts, const std::string& text) {
    return static_cast<int>(std::count(texts.begin(), texts.end(), text));
}

// Flattens the recorded form fields into a map. A request without a form gives an empty map, and a
// name sent twice keeps its last value.
std::map<std::string, std::string> FormOf(const nlohmann::json& request) {
    std::map<std::string, std::string> form;
    for (const auto& field : request.value("form", nlohmann::json::array())) form[field.value("name", "")] = field.value("value", "");
    return form;
}

// The trace lists headers as bare names, so this tells whether one was sent but not what it held.
// The comparison is exact, upper and lower case included.
bool HasHeader(const nlohmann::json& request, const std::string& name) {
    for (const auto& h : request.value("headers", nlohmann::json::array()))
        if (h == name) return true;
    return false;
}

// Nothing in the trace looks like a token: no signed JWT-shaped text, no bearer value.
void ExpectNoTokens(const CollegeRun& run) {
    static const std::regex jwt(R"([A-Za-z0-9_-]{8,}\.[A-Za-z0-9_-]{8,}\.[A-Za-z0-9_-]{8,})");
    // The lookahead lets Bearer [redacted] pass and catches a bearer value of other text.
    static const std::regex bearer(R"(Bearer (?!\[redacted\])\S)");
    for (const auto& record : run.trace) {
        // Dumping the whole record checks every field of it, at any depth.
        std::string line = record.dump();
        EXPECT_FALSE(std::regex_search(line, jwt)) << line;
        EXPECT_FALSE(std::regex_search(line, bearer)) << line;
    }
}

class CollegeRoad : public ServerRoad<CollegeRoad> {
public:
    static constexpr const char* serverStem = "college-road-server";

protected:
    // The hold goes ahead of the caller's script so that it is in force before the first step. The
    // data folder is the caller's choice: a test can start the app twice on the same one.
    CollegeRun Run(const std::string& script, const std::filesystem::path& dataDir, std::vector<std::string> more = {}) {
        return RunCollege(folder.Path(), quietPlacements + script, server->AppArguments(dataDir, std::move(more)));
    }

    TempFolder folder{"college-road"};
};

TEST_F(CollegeRoad, FirstStartAsksForTheCountryTwiceStoresItAndSignsInWithIt) {
    auto data = folder.Path() / "data";
    auto run = Run(
        "wait-idle\n"
        "expect-screen Login\n"
        "tap FacebookLoginButton\n"
        "wait-idle\n"
        "expect-screen Home\n",
        data);
    ASSERT_EQ(run.exitCode, 0) << run.Output();

    auto geolocation = run.Requests("/json/");
    ASSERT_EQ(geolocation.size(), 2u) << "the sign-in controller's and the picker's";
    for (const auto& r : geolocation)
        EXPECT_EQ(r.value("url", ""), "https://127.0.0.1:" + std::to_string(server->tlsPort) + "/json/");
    for (const auto& reply : run.OfKind("reply")) {
        if (reply.value("url", "").find("/json/") == std::string::npos) continue;
        EXPECT_EQ(reply.value("status", 0), 200) << reply.dump();
    }

    // With exceptions off, broken JSON gives a discarded value, which fails the object check and
    // prints the file's text instead of throwing.
    auto stored = nlohmann::json::parse(ReadText(data / "settings.json"), nullptr, false);
    ASSERT_TRUE(stored.is_object()) << ReadText(data / "settings.json");
    EXPECT_EQ(stored.value("country", ""), "EG");

    auto logins = run.Requests("/api/auth/fblogin");
    ASSERT_EQ(logins.size(), 1u);
    auto form = FormOf(logins[0]);
    EXPECT_EQ(form["cc"], "EG");
    // The trace shows that the field was sent, with its value already replaced.
    EXPECT_EQ(form["fbtoken"], "[redacted]");
    EXPECT_EQ(logins[0].value("encoding", ""), "urlencoded");
    ASSERT_EQ(run.Requests("/api/profile").size(), 1u);
    EXPECT_TRUE(HasHeader(run.Requests("/api/profile")[0], "Authorization"));
    EXPECT_TRUE(run.Toasts().empty()) << run.Output();
    ExpectNoTokens(run);
}

// Pixels of the toast's dark pill over the login screen, where the toast sits (screenshots
// at the default scale of 2).
int ToastPillPixels(const std::filesystem::path& png) {
    std::string error;
    auto picture = DecodePng(ReadText(png), &error);
    EXPECT_TRUE(picture) << png << ": " << error;
    // -1 fails both uses: it is neither above 2000 nor equal to 0.
    if (!picture) return -1;
    int count = 0;
    // Looks at columns 100 to 619 of rows 1000 to 1119, cut to the picture's size so that a
    // smaller one is not read past its end.
    for (int y = 1000; y < std::min(picture->height, 1120); ++y)
        for (int x = 100; x < std::min(picture->width, 620); ++x) {
            // Rows follow each other with four bytes a pixel: in a picture 720 wide, x 100 on row
            // 1000 starts at byte (1000 * 720 + 100) * 4 = 2880400.
            const std::uint8_t* p = &picture->rgba[(static_cast<std::size_t>(y) * picture->width + x) * 4];
            if (std::abs(p[0] - 62) <= 10 && std::abs(p[1] - 62) <= 10 && std::abs(p[2] - 65) <= 10) ++count;
        }
    return count;
}

// Each screenshot shows the screen as the user sees it then: the toast of the step just
// taken is there; once the user has taken another step it has gone, as it would for them.
TEST_F(CollegeRoad, ScreenshotsShowOnlyToastsThatHaveNotExpired) {
    auto shots = folder.Path() / "shots";
    auto run = Run(
        "wait-idle\n"
        "tap ProfileButton\n"
        "wait-idle\n"
        "expect-toast " + std::string("عليك تسجيل الدخول اولا") + "\n"
        "screenshot toast.png\n"
        "key tab\n"
        "wait-idle\n"
        "screenshot after-a-step.png\n",
        folder.Path() / "data", {"--screenshots", shots.string()});
    ASSERT_EQ(run.exitCode, 0) << run.Output();
    ASSERT_EQ(run.Toasts().size(), 1u) << run.Output();
    EXPECT_GT(ToastPillPixels(shots / "toast.png"), 2000);
    EXPECT_EQ(ToastPillPixels(shots / "after-a-step.png"), 0);
    // The app's own clock is not moved by the user's pace: a few frames only.
    ASSERT_FALSE(run.trace.empty());
    EXPECT_LT(run.trace.back().value("t", 0.0), 2.0);
}

TEST_F(CollegeRoad, SecondStartWithAFacebookSessionSignsInByItself) {
    auto data = folder.Path() / "data";
    // This run only has to store the country; the second finds it in the same data folder.
    auto first = Run("wait-idle\n", data);
    ASSERT_EQ(first.exitCode, 0) << first.Output();

    auto second = Run(
        "fb-session on\n"
        "wait-idle\n"
        "expect-screen Home\n"
        "expect-text HeaderTitle الرئيسية\n"
        "expect-hidden InputBlocker\n",
        data);
    ASSERT_EQ(second.exitCode, 0) << second.Output();
    EXPECT_EQ(second.Requests("/json/").size(), 1u) << "only the picker asks once the country is stored";
    auto logins = second.Requests("/api/auth/fblogin");
    ASSERT_EQ(logins.size(), 1u);
    EXPECT_EQ(FormOf(logins[0])["cc"], "EG");
    EXPECT_EQ(second.Requests("/api/profile").size(), 1u);
    ExpectNoTokens(second);
}

TEST_F(CollegeRoad, AUserWithoutAWhatsAppNumberLandsOnItsPanel) {
    auto run = Run(
        "fb-account fb-1002\n"
        "fb-session on\n"
        "wait-idle\n"
        "expect-screen Login\n"
        "expect-visible WhatsAppPanel\n"
        "expect-toast " + whatsAppRequired + "\n",
        folder.Path() / "data");
    EXPECT_EQ(run.exitCode, 0) << run.Output();
}

TEST_F(CollegeRoad, HomeSectionsFillAndEachPictureIsDownloadedOnce) {
    auto dump = folder.Path() / "home.json";
    // The way to Topics and back makes a second home visit in the same run, which the request
    // counts below rely on.
    auto run = Run(
        "fb-session on\n"
        "wait-idle\n"
        "expect-screen Home\n"
        "expect-visible FeaturedSection\n"
        "expect-visible TopSellingSection\n"
        "expect-visible RecentSection\n"
        "dump " + dump.string() + "\n"
        "tap TopicsButton\n"
        "wait-idle\n"
        "tap HomeButton\n"
        "wait-idle\n"
        "expect-screen Home\n"
        "expect-visible CourseItem#1\n",
        folder.Path() / "data");
    ASSERT_EQ(run.exitCode, 0) << run.Output();

    // Every course item of the three lists shows its picture.
    auto tree = nlohmann::json::parse(ReadText(dump), nullptr, false);
    ASSERT_FALSE(tree.is_discarded());
    int items = 0, withPicture = 0;
    // A std::function because the lambda calls itself. inList is passed down, so a CourseImage at
    // any depth below one of the three lists counts, while pictures elsewhere on the screen do
    // not.
    std::function<void(const nlohmann::json&, bool)> walk = [&](const nlohmann::json& o, bool inList) {
        std::string name = o.value("name", "");
        bool list = inList || name == "FeaturedList" || name == "TopSellingList" || name == "RecentList";
        if (list && name == "CourseImage" && o.value("visible", false)) {
            ++items;
            // The key is looked up first because operator[] on a const json needs it to exist.
            if (o.contains("textureImage") && !o["textureImage"]["texture"].is_null()) ++withPicture;
        }
        for (const auto& c : o.value("children", nlohmann::json::array())) walk(c, list);
    };
    for (const auto& root : tree["objects"]) walk(root, false);
    // Without this, a dump with no items would pass the next check as 0 of 0.
    EXPECT_GT(items, 0);
    EXPECT_EQ(withPicture, items);

    // A picture already downloaded is never asked for again: not later in the first
    // visit, not on the second one.
    std::set<std::string> downloaded;
    int pictureRequests = 0;
    // Trace order matters: a url joins the set at its 200 reply, so asking again after a failed
    // reply is allowed and asking again after a good one is not.
    for (const auto& record : run.trace) {
        std::string url = record.value("url", "");
        if (url.find("/media/course/") == std::string::npos) continue;
        if (record["kind"] == "request") {
            ++pictureRequests;
            EXPECT_EQ(downloaded.count(url), 0u) << "downloaded again: " << url;
        } else if (record["kind"] == "reply" && record.value("status", 0) == 200) {
            downloaded.insert(url);
        }
    }
    EXPECT_GT(pictureRequests, 0);
    // Items may share a picture, so there can be fewer requests than items.
    EXPECT_LE(pictureRequests, items);
    EXPECT_EQ(run.Requests("/api/college/featured_courses").size(), 2u) << "once per home visit";
}

TEST_F(CollegeRoad, NavigationAndBackKeys) {
    // The last line is not meant to run: the app quits at ExitConfirmButton, and the run must then
    // end with 0 and report one command left over. If the app stayed open, expecting the screen
    // Nowhere would fail.
    auto run = Run(
        "fb-session on\n"
        "wait-idle\n"
        "expect-screen Home\n"
        "tap TopicsButton\n"
        "wait-idle\n"
        "expect-screen Topics\n"
        "tap TopicItem#2\n"
        "wait-idle\n"
        "expect-screen Courses\n"
        "expect-visible CourseItem#1\n"
        "tap CourseItem#1\n"
        "wait-idle\n"
        "expect-screen Course\n"
        "back\n"
        "wait-idle\n"
        "expect-screen Courses\n"
        "expect-visible CourseItem#1\n"
        "back\n"
        "wait-idle\n"
        "expect-screen Topics\n"
        "back\n"
        "wait-idle\n"
        "expect-screen Home\n"
        "back\n"
        "expect-visible ExitPanel\n"
        "tap ExitConfirmButton\n"
        "expect-screen Nowhere\n",
        folder.Path() / "data");
    EXPECT_EQ(run.exitCode, 0) << run.Output();
    EXPECT_NE(run.out.find("the app quit; 1 command"), std::string::npos) << run.Output();
    // The courses screen came back for the topic visited last.
    auto topicCourses = run.Requests("/api/college/topic_courses/");
    // One load from tapping the topic and one from going back from Course; equal urls mean the
    // same topic.
    ASSERT_EQ(topicCourses.size(), 2u);
    EXPECT_EQ(topicCourses[0].value("url", ""), topicCourses[1].value("url", ""));
    EXPECT_EQ(run.OfKind("quit").size(), 1u);
}

// Every request ended (a reply record for each request record) and none had a reply.
void ExpectAllFailed(const CollegeRun& run, std::size_t from = 0) {
    // Replies are counted, not matched to their requests, so from must be a point where no earlier
    // request is still waiting: its late reply would make the counts differ.
    std::size_t requests = 0, replies = 0;
    for (std::size_t i = from; i < run.trace.size(); ++i) {
        const auto& record = run.trace[i];
        if (record["kind"] == "request") ++requests;
        if (record["kind"] != "reply") continue;
        ++replies;
        EXPECT_TRUE(record.value("failed", false)) << record.dump();
    }
    EXPECT_EQ(replies, requests) << "every request ended";
    // Rules out a pass on a trace without requests.
    EXPECT_GT(requests, 0u);
}

TEST(CollegeServerDown, AtStartEveryRequestFailsAndNothingHangs) {
    TempFolder folder("college-down");
    // Nothing in this test listens on the port, and both the server and the geolocation host point
    // at it.
    int port = FreeLoopbackPort();
    auto run = RunCollege(folder.Path(),
                          quietPlacements +
                          "wait-idle\n"
                          "expect-screen Login\n"
                          "expect-hidden InputBlocker\n"
                          "tap FacebookLoginButton\n"
                          "wait-idle\n"
                          "expect-screen Login\n"
                          "expect-hidden Loader\n"
                          "tap TopicsButton\n"
                          "wait-idle\n"
                          "expect-screen Login\n",
                          {"--server", "http://127.0.0.1:" + std::to_string(port), "--geolocation-host",
                           "127.0.0.1:" + std::to_string(port), "--data-dir", (folder.Path() / "data").string()});
    ASSERT_EQ(run.exitCode, 0) << run.Output();
    ExpectAllFailed(run);

    // The home lists loading behind the login screen drop their failures without a word,
    // as replies for a screen that is not shown.
    auto toasts = run.Toasts();
    EXPECT_EQ(Count(toasts, signInFailure), 3) << "two geolocation replies and the login";
    EXPECT_EQ(Count(toasts, "عليك تسجيل الدخول اولا"), 1) << "the topics button without a sign-in";
    // Three sign-in failures and one request to sign in make four, which leaves no room for a
    // toast from the home lists.
    EXPECT_EQ(toasts.size(), 4u) << run.Output();
    EXPECT_EQ(run.Requests("/api/college/featured_courses").size(), 2u) << "at start and after the failed login";
}

// Waits until the file holds the text.
bool WaitForText(const std::filesystem::path& file, const std::string& text, std::chrono::seconds limit) {
    // The steady clock keeps the limit right when the system time changes; the file is read anew
    // every 10 ms because the running app is still writing it.
    auto deadline = std::chrono::steady_clock::now() + limit;
    while (std::chrono::steady_clock::now() < deadline) {
        if (ReadText(file).find(text) != std::string::npos) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return false;
}

TEST(CollegeServerDown, WhenTheServerGoesAwayEachScreenSaysSoAndNothingHangs) {
    TempFolder folder("college-gone");
    ServerProcess server;
    std::string error;
    // Must come before the thread starts: leaving the test with an unjoined std::thread would end
    // the whole process.
    ASSERT_TRUE(server.Start(folder.Path(), &error)) << error;

    // The college run goes on while this thread stops the server once the home screen shows.
    std::thread stopper([&] {
        // The file name must match the run's name, run-gone, whose output receives the echo. If
        // the text does not come within 15 seconds the server stays up, but the thread still ends
        // and join returns.
        if (WaitForText(folder.Path() / "run-gone.out", "stop the server now", std::chrono::seconds(15))) server.Stop();
    });
    auto run = RunCollegeNamed(folder.Path(), "run-gone",
                               quietPlacements +
                               "fb-session on\n"
                               "wait-idle\n"
                               "expect-screen Home\n"
                               "expect-visible CourseItem#1\n"
                               "echo stop the server now\n"
                               "sleep 4\n"
                               "tap TopicsButton\n"
                               "wait-idle\n"
                               "expect-screen Topics\n"
                               "expect-hidden Loader\n"
                               "tap HomeButton\n"
                               "wait-idle\n"
                               "expect-screen Home\n"
                               "expect-hidden InputBlocker\n"
                               "expect-hidden CourseItem\n",
                               server.AppArguments(folder.Path() / "data"));
    stopper.join();
    ASSERT_EQ(run.exitCode, 0) << run.Output();

    // gone stays 0 until the first topics request, whose index ends the loop; 0 therefore means
    // not found. From that index on, every request is expected to fail.
    std::size_t gone = 0;
    for (std::size_t i = 0; i < run.trace.size() && !gone; ++i)
        if (run.trace[i].value("kind", "") == "request" && run.trace[i].value("url", "").find("/api/college/topics") != std::string::npos)
            gone = i;
    ASSERT_GT(gone, 0u);
    ExpectAllFailed(run, gone);
    auto toasts = run.Toasts();
    EXPECT_EQ(Count(toasts, genericFailure), 4) << "the topics list and the three home sections: " << run.Output();
}

}  // namespace
