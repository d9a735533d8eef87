// The app's real window, on a private X server and a private session bus, read back over
// the accessibility bus with libatspi as a screen reader would: against a real
// college-server, signed in through the login button's action.
#include <gtest/gtest.h>

#include <atspi/atspi.h>
#include <sqlite3.h>

#include <algorithm>
#include <atomic>
#include <fcntl.h>
#include <fstream>
#include <mutex>
#include <poll.h>
#include <termios.h>
#include <unistd.h>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "app/core/Texts.h"
#include "app/scene/AccessibleLabels.h"
#include "shell/accessibility/PrivateSessionBus.h"
#include "shell/window/XvfbServer.h"
#include "tests/shell/integration/Processes.h"

namespace {
using namespace std::chrono_literals;

struct Node {
    AtspiAccessible* object;
    AtspiRole role;
    std::string name;
    bool selected;
};

// A walk of the application's tree; holds a reference to each object it found.
struct Walk {
    std::vector<Node> nodes;
    Walk() = default;
    Walk(const Walk&) = delete;
    Walk& operator=(const Walk&) = delete;
    ~Walk() {
        for (Node& n : nodes) g_object_unref(n.object);
    }
    std::vector<const Node*> OfRole(AtspiRole role) const {
        std::vector<const Node*> out;
        for (const Node& n : nodes)
            if (n.role == role) out.push_back(&n);
        return out;
    }
};

std::string NameOf(AtspiAccessible* object) {
    gchar* name = atspi_accessible_get_name(object, nullptr);
    std::string out = name ? name : "";
    g_free(name);
    return out;
}

bool HasState(AtspiAccessible* object, AtspiStateType state) {
    AtspiStateSet* set = atspi_accessible_get_state_set(object);
    if (!set) return false;
    bool has = atspi_state_set_contains(set, state);
    g_object_unref(set);
    return has;
}

void Visit(AtspiAccessible* object, Walk& walk, int depth) {
    if (depth > 40 || walk.nodes.size() > 2000) return;
    walk.nodes.push_back({ATSPI_ACCESSIBLE(g_object_ref(object)), atspi_accessible_get_role(object, nullptr), NameOf(object),
                          HasState(object, ATSPI_STATE_SELECTED)});
    gint n = atspi_accessible_get_child_count(object, nullptr);
    for (gint i = 0; i < n; ++i) {
        AtspiAccessible* child = atspi_accessible_get_child_at_index(object, i, nullptr);
        if (!child) continue;
        Visit(child, walk, depth + 1);
        g_object_unref(child);
    }
}

// Serves the bus (events reach their listeners) between looks, until `done` or the time is up.
template <typename Done>
bool PollUntil(Done done, std::chrono::milliseconds limit) {
    auto deadline = std::chrono::steady_clock::now() + limit;
    while (true) {
        while (g_main_context_iteration(nullptr, FALSE)) {}
        if (done()) return true;
        if (std::chrono::steady_clock::now() >= deadline) return false;
        std::this_thread::sleep_for(20ms);
    }
}

AtspiAccessible* FindApplication(const std::string& name) {
    AtspiAccessible* desktop = atspi_get_desktop(0);
    AtspiAccessible* found = nullptr;
    gint n = atspi_accessible_get_child_count(desktop, nullptr);
    for (gint i = 0; i < n && !found; ++i) {
        AtspiAccessible* app = atspi_accessible_get_child_at_index(desktop, i, nullptr);
        if (!app) continue;
        if (NameOf(app) == name)
            found = app;
        else
            g_object_unref(app);
    }
    g_object_unref(desktop);
    return found;
}

bool Click(AtspiAccessible* object) {
    AtspiAction* action = atspi_accessible_get_action_iface(object);
    if (!action) return false;
    gchar* name = atspi_action_get_action_name(action, 0, nullptr);
    bool isClick = name && std::string(name) == "click";
    g_free(name);
    bool done = isClick && atspi_action_do_action(action, 0, nullptr);
    g_object_unref(action);
    return done;
}

std::set<std::string> CourseNames(const std::filesystem::path& db) {
    std::set<std::string> names;
    sqlite3* connection = nullptr;
    if (sqlite3_open_v2(db.string().c_str(), &connection, SQLITE_OPEN_READONLY, nullptr) == SQLITE_OK) {
        sqlite3_stmt* statement = nullptr;
        if (sqlite3_prepare_v2(connection, "SELECT name FROM courses", -1, &statement, nullptr) == SQLITE_OK)
            while (sqlite3_step(statement) == SQLITE_ROW)
                names.insert(reinterpret_cast<const char*>(sqlite3_column_text(statement, 0)));
        sqlite3_finalize(statement);
    }
    sqlite3_close(connection);
    return names;
}

// The offerwall's content opens over the screen now and then (at start, after signing
// in) and takes every tap, as it would a person's: closed through its close button.
bool CloseServiceOverlay(const Walk& walk) {
    for (const Node* dialog : walk.OfRole(ATSPI_ROLE_DIALOG))
        if (dialog->name == AccessibleLabels::serviceContent) {
            for (const Node* button : walk.OfRole(ATSPI_ROLE_PUSH_BUTTON))
                if (button->name == Texts::closeLabel) Click(button->object);
            return true;
        }
    return false;
}

// The states objects gained, as "state name", from the app's events.
struct StateEvents {
    std::vector<std::string> gained;
    static void On(AtspiEvent* event, void* self) {
        std::string type = event->type ? event->type : "";
        std::string state = type.substr(type.rfind(':') + 1);
        if (event->detail1 == 1) static_cast<StateEvents*>(self)->gained.push_back(state + " " + NameOf(event->source));
        g_boxed_free(ATSPI_TYPE_EVENT, event);
    }
    bool Has(const std::string& state, const std::string& name) const {
        return std::find(gained.begin(), gained.end(), state + " " + name) != gained.end();
    }
};

std::vector<std::string> WindowCommand(const ServerProcess& server, const std::filesystem::path& folder) {
    return {COLLEGE_BINARY, "--window", "--config", std::string(COLLEGE_SOURCE_DIR) + "/config/demo.json",
            "--server", server.BaseUrl(), "--geolocation-host", "127.0.0.1:" + std::to_string(server.tlsPort),
            "--ca-file", server.certificate, "--data-dir", (folder / "data").string(), "--trace",
            (folder / "window.jsonl").string()};
}

TEST(ScreenReaderBus, ReadsTheHomeTabsAndACourseClicksATabAndMovesTheFocus) {
    if (!XvfbServer::IsInstalled()) GTEST_SKIP() << "Xvfb is not installed (./run setup installs xvfb)";
    std::string missing;
    if (!PrivateSessionBus::IsInstalled(&missing)) GTEST_SKIP() << missing;
    TempFolder folder("college-atspi");
    ServerProcess server;
    std::string error;
    ASSERT_TRUE(server.Start(folder.Path(), &error)) << error;
    XvfbServer display;
    ASSERT_TRUE(display.Start()) << display.Error();
    PrivateSessionBus bus;
    ASSERT_TRUE(bus.Start()) << bus.Error();

    ChildProcess app;
    ASSERT_TRUE(app.Start(WindowCommand(server, folder.Path()), folder.Path() / "window.out", folder.Path() / "window.err", &error))
        << error;
    auto output = [&] {
        std::string screens;
        std::istringstream trace(ReadText(folder.Path() / "window.jsonl"));
        for (std::string line; std::getline(trace, line);)
            if (line.find("\"screen\"") != std::string::npos || line.find("\"request\"") != std::string::npos) screens += line + "\n";
        return ReadText(folder.Path() / "window.err") + screens;
    };
    ASSERT_EQ(atspi_init(), 0);
    // Names, roles and children are read from the app each time; states are kept by
    // libatspi from the app's state-change events, as a screen reader's are. (Without
    // cached states libatspi deadlocks on objects the app adds during a call.)
    {
        AtspiAccessible* desktop = atspi_get_desktop(0);
        atspi_accessible_set_cache_mask(desktop, ATSPI_CACHE_STATES);
        g_object_unref(desktop);
    }

    AtspiAccessible* application = nullptr;
    ASSERT_TRUE(PollUntil([&] { return (application = FindApplication("College")) != nullptr; }, 15s))
        << "the app never appeared on the accessibility bus\n" << output();
    EXPECT_EQ(atspi_accessible_get_role(application, nullptr), ATSPI_ROLE_APPLICATION);
    gchar* toolkit = atspi_accessible_get_toolkit_name(application, nullptr);
    EXPECT_STREQ(toolkit, "College");
    g_free(toolkit);

    StateEvents events;
    AtspiEventListener* listener = atspi_event_listener_new(StateEvents::On, &events, nullptr);
    ASSERT_TRUE(atspi_event_listener_register(listener, "object:state-changed:selected", nullptr));
    ASSERT_TRUE(atspi_event_listener_register(listener, "object:state-changed:focused", nullptr));

    // Signing in through the login button's action, once the start-up's loader (a busy
    // status bar, which takes every tap) is gone.
    bool clickedLogin = false;
    ASSERT_TRUE(PollUntil(
        [&] {
            Walk walk;
            Visit(application, walk, 0);
            if (!walk.OfRole(ATSPI_ROLE_STATUS_BAR).empty()) return false;
            if (CloseServiceOverlay(walk)) return false;
            for (const Node* button : walk.OfRole(ATSPI_ROLE_PUSH_BUTTON))
                if (button->name == Texts::facebookLoginLabel) return clickedLogin = Click(button->object);
            return false;
        },
        15s))
        << "no login button to click\n" << output();

    const std::vector<std::string> tabNames = {Texts::homeTitle, Texts::topicsTitle, Texts::coursesTitle,
                                               Texts::offersTitle, Texts::profileTitle};
    const std::set<std::string> courses = CourseNames(folder.Path() / "college.db");
    ASSERT_FALSE(courses.empty());
    std::vector<std::string> seenTabs, selectedTabs;
    std::string courseItem;
    std::vector<std::string> items;
    int tabLists = 0;
    bool home = PollUntil(
        [&] {
            Walk walk;
            Visit(application, walk, 0);
            // The after-login offer is a modal dialog: the screen behind it is not read.
            if (CloseServiceOverlay(walk)) return false;
            seenTabs.clear();
            selectedTabs.clear();
            courseItem.clear();
            tabLists = static_cast<int>(walk.OfRole(ATSPI_ROLE_PAGE_TAB_LIST).size());
            for (const Node* tab : walk.OfRole(ATSPI_ROLE_PAGE_TAB)) {
                seenTabs.push_back(tab->name);
                if (tab->selected) selectedTabs.push_back(tab->name);
            }
            items.clear();
            for (const Node& n : walk.nodes) items.push_back(std::to_string(n.role) + ":" + n.name);
            for (const Node* item : walk.OfRole(ATSPI_ROLE_LIST_ITEM)) {
                if (courses.count(item->name)) courseItem = item->name;
            }
            return seenTabs == tabNames && selectedTabs == std::vector<std::string>{Texts::homeTitle} && !courseItem.empty();
        },
        20s);
    ASSERT_TRUE(home) << "tabs seen: " << testing::PrintToString(seenTabs)
                      << ", selected: " << testing::PrintToString(selectedTabs)
                      << ", list items: " << testing::PrintToString(items) << "\n" << output();
    EXPECT_EQ(tabLists, 1) << "the tabs sit in one tab list";

    // A tab's action over the bus moves the selection.
    bool clickedTopics = false;
    PollUntil(
        [&] {
            Walk walk;
            Visit(application, walk, 0);
            if (CloseServiceOverlay(walk)) return false;
            for (const Node* tab : walk.OfRole(ATSPI_ROLE_PAGE_TAB))
                if (tab->name == Texts::topicsTitle) clickedTopics = Click(tab->object);
            return true;
        },
        10s);
    ASSERT_TRUE(clickedTopics);
    // The app's event says the selection moved; waiting for it only serves the bus, where
    // walking the tree again and again is slow under a sanitizer. The states read after it
    // are libatspi's, kept from the same events.
    bool selectedEvent = PollUntil([&] { return events.Has("selected", Texts::topicsTitle); }, 30s);
    EXPECT_TRUE(selectedEvent) << "state events: " << testing::PrintToString(events.gained) << "\n" << output();
    {
        Walk walk;
        Visit(application, walk, 0);
        selectedTabs.clear();
        for (const Node* tab : walk.OfRole(ATSPI_ROLE_PAGE_TAB))
            if (tab->selected) selectedTabs.push_back(tab->name);
    }
    EXPECT_EQ(selectedTabs, std::vector<std::string>{Texts::topicsTitle}) << output();

    // Grabbing the focus over the bus moves the keyboard focus, and the app says so. The
    // grab goes out, then the test waits for the event, serving the bus; only if none came
    // (a placement opened over the screen meanwhile) does it look and grab again.
    bool grabbed = false, focused = false;
    const auto focusDeadline = std::chrono::steady_clock::now() + 30s;
    while (!focused && std::chrono::steady_clock::now() < focusDeadline) {
        Walk walk;
        Visit(application, walk, 0);
        if (CloseServiceOverlay(walk)) continue;
        for (const Node* tab : walk.OfRole(ATSPI_ROLE_PAGE_TAB)) {
            if (tab->name != Texts::coursesTitle) continue;
            if (AtspiComponent* component = atspi_accessible_get_component_iface(tab->object)) {
                grabbed = atspi_component_grab_focus(component, nullptr) || grabbed;
                g_object_unref(component);
            }
        }
        focused = PollUntil([&] { return events.Has("focused", Texts::coursesTitle); }, 3s);
    }
    EXPECT_TRUE(grabbed) << output();
    EXPECT_TRUE(focused) << "state events: " << testing::PrintToString(events.gained) << "\n" << output();
    {
        Walk walk;
        Visit(application, walk, 0);
        for (const Node* tab : walk.OfRole(ATSPI_ROLE_PAGE_TAB))
            if (tab->name == Texts::coursesTitle) EXPECT_TRUE(HasState(tab->object, ATSPI_STATE_FOCUSED));
    }

    atspi_event_listener_deregister(listener, "object:state-changed:selected", nullptr);
    atspi_event_listener_deregister(listener, "object:state-changed:focused", nullptr);
    g_object_unref(listener);
    g_object_unref(application);
    EXPECT_TRUE(app.Running()) << output();
    app.Stop();
    atspi_exit();
}

// Orca's debug log, written to a terminal: Python writes to a terminal line by line, while a
// file keeps Orca's last lines in its buffer until more come (a dialog spoken just before a
// quiet spell would be missing from it for as long as the spell lasts).
class OrcaLog {
public:
    OrcaLog() {
        master = ::posix_openpt(O_RDWR | O_NOCTTY);
        if (master < 0 || ::grantpt(master) != 0 || ::unlockpt(master) != 0) return;
        path = ::ptsname(master);
        // Held open so the terminal stays up before Orca opens it and after it ends.
        terminal = ::open(path.c_str(), O_RDWR | O_NOCTTY);
        if (terminal < 0) return;
        termios raw{};
        ::tcgetattr(terminal, &raw);
        ::cfmakeraw(&raw);
        ::tcsetattr(terminal, TCSANOW, &raw);
        reader = std::thread([this] { Read(); });
    }
    ~OrcaLog() {
        stop = true;
        if (reader.joinable()) reader.join();
        if (terminal >= 0) ::close(terminal);
        if (master >= 0) ::close(master);
    }
    bool Ready() const { return terminal >= 0; }
    const std::string& Path() const { return path; }
    std::string Text() {
        std::lock_guard lock(mutex);
        return text;
    }

private:
    void Read() {
        char chunk[4096];
        while (!stop) {
            pollfd entry{master, POLLIN, 0};
            if (::poll(&entry, 1, 100) <= 0) continue;
            ssize_t n = ::read(master, chunk, sizeof chunk);
            if (n > 0) {
                std::lock_guard lock(mutex);
                text.append(chunk, static_cast<size_t>(n));
            } else if (n < 0 && errno != EINTR && errno != EAGAIN) {
                return;
            }
        }
    }
    int master = -1;
    int terminal = -1;
    std::string path;
    std::mutex mutex;
    std::string text;
    std::atomic<bool> stop{false};
    std::thread reader;
};

// What Orca said, from its debug log: the text of each "SPEECH OUTPUT" line.
std::vector<std::string> OrcaSpoke(OrcaLog& log) {
    std::vector<std::string> spoken;
    std::istringstream lines(log.Text());
    const std::string mark = "SPEECH OUTPUT: '";
    for (std::string line; std::getline(lines, line);) {
        std::size_t at = line.find(mark);
        if (at == std::string::npos) continue;
        std::string text = line.substr(at + mark.size());
        // The text, then Orca's note of the voice: "'{'established': False}".
        spoken.push_back(text.substr(0, text.rfind("'{")));
    }
    return spoken;
}

bool SpokeWith(const std::vector<std::string>& spoken, const std::string& part) {
    return std::any_of(spoken.begin(), spoken.end(), [&](const std::string& s) { return s.find(part) != std::string::npos; });
}

// Orca itself, its speech going to speech-dispatcher's dummy output and its debug log
// the record of what it said, on a short road: sign in, open a course, buy a lesson.
TEST(ScreenReaderBus, OrcaSpeaksTheRoadFromSignInToABoughtLessonInArabic) {
    if (!XvfbServer::IsInstalled()) GTEST_SKIP() << "Xvfb is not installed (./run setup installs xvfb)";
    std::string missing;
    if (!PrivateSessionBus::IsInstalled(&missing)) GTEST_SKIP() << missing;
    if (access("/usr/bin/orca", X_OK) != 0) GTEST_SKIP() << "Orca is not installed (./run setup installs orca)";
    TempFolder folder("college-orca");
    ServerProcess server;
    std::string error;
    ASSERT_TRUE(server.Start(folder.Path(), &error)) << error;
    XvfbServer display;
    ASSERT_TRUE(display.Start()) << display.Error();
    PrivateSessionBus bus;
    ASSERT_TRUE(bus.Start()) << bus.Error();

    // Orca in a home of its own, whose speech-dispatcher speaks through the dummy module.
    const std::filesystem::path home = folder.Path() / "home";
    std::filesystem::create_directories(home / ".config" / "speech-dispatcher");
    std::ofstream(home / ".config" / "speech-dispatcher" / "speechd.conf")
        << "DefaultModule dummy\nAddModule \"dummy\" \"sd_dummy\" \"\"\n";
    OrcaLog log;
    ASSERT_TRUE(log.Ready()) << "no terminal for Orca's log";
    // Orca kills every other Orca of the same user, found by name, or refuses to start beside
    // one. In a process namespace of its own it finds none, so runs side by side (other test
    // programs, other checkouts) leave each other's Orca alone.
    std::vector<std::string> command = {"/usr/bin/env", "HOME=" + home.string(), "/usr/bin/orca", "--replace", "--debug-file", log.Path()};
    if (std::system("/usr/bin/unshare --pid --fork --mount-proc true >/dev/null 2>&1") == 0)
        command.insert(command.begin(), {"/usr/bin/unshare", "--pid", "--mount-proc", "--kill-child"});
    ChildProcess orca;
    ASSERT_TRUE(orca.Start(command,
                           folder.Path() / "orca.out", folder.Path() / "orca.err", &error))
        << error;
    ASSERT_TRUE(PollUntil([&] { return SpokeWith(OrcaSpoke(log), "Screen reader on"); }, 20s))
        << "Orca did not start\n" << ReadText(folder.Path() / "orca.err") << "\nits log ends:\n"
        << [&] { std::string text = log.Text(); return text.substr(text.size() - std::min<size_t>(text.size(), 3000)); }();

    ChildProcess app;
    ASSERT_TRUE(app.Start(WindowCommand(server, folder.Path()), folder.Path() / "window.out", folder.Path() / "window.err", &error))
        << error;
    ASSERT_EQ(atspi_init(), 0);
    AtspiAccessible* application = nullptr;
    ASSERT_TRUE(PollUntil([&] { return (application = FindApplication("College")) != nullptr; }, 15s));

    // Each step clicks what a screen reader user would, once the offers that open now
    // and then are closed. An offer stays open until Orca has spoken it: closed at once, it
    // could be gone before Orca reached it.
    const std::string offerSpoken = std::string(AccessibleLabels::serviceContent) + " dialog";
    auto closeOffer = [&](const Walk& walk) {
        const auto dialogs = walk.OfRole(ATSPI_ROLE_DIALOG);
        if (std::none_of(dialogs.begin(), dialogs.end(), [](const Node* d) { return d->name == AccessibleLabels::serviceContent; }))
            return false;
        PollUntil([&] { return SpokeWith(OrcaSpoke(log), offerSpoken); }, 10s);
        return CloseServiceOverlay(walk);
    };
    auto step = [&](const char* what, auto pick) {
        bool done = PollUntil(
            [&] {
                Walk walk;
                Visit(application, walk, 0);
                if (!walk.OfRole(ATSPI_ROLE_STATUS_BAR).empty() || closeOffer(walk)) return false;
                for (const Node& n : walk.nodes)
                    if (pick(n)) return Click(n.object);
                return false;
            },
            20s);
        EXPECT_TRUE(done) << what << "\n" << ReadText(folder.Path() / "window.err");
        return done;
    };
    const std::set<std::string> courses = CourseNames(folder.Path() / "college.db");
    std::string course;
    bool road = step("sign in", [](const Node& n) { return n.role == ATSPI_ROLE_PUSH_BUTTON && n.name == Texts::facebookLoginLabel; }) &&
                step("open a course", [&](const Node& n) {
                    if (n.role != ATSPI_ROLE_LIST_ITEM || !courses.count(n.name)) return false;
                    course = n.name;
                    return true;
                }) &&
                step("buy a lesson", [](const Node& n) {
                    return n.role == ATSPI_ROLE_PUSH_BUTTON && n.name.rfind(std::string(AccessibleLabels::buy) + ":", 0) == 0;
                });
    ASSERT_TRUE(road);

    // Orca spoke the offer's dialog, the course screen's heading and the purchase, in Arabic.
    const std::vector<std::string> expected = {offerSpoken,
                                               std::string(Texts::courseTitle) + " heading", Texts::lessonBought};
    bool spoken = PollUntil(
        [&] {
            std::vector<std::string> said = OrcaSpoke(log);
            return std::all_of(expected.begin(), expected.end(), [&](const std::string& e) { return SpokeWith(said, e); });
        },
        15s);
    EXPECT_TRUE(spoken) << testing::PrintToString(OrcaSpoke(log));
    g_object_unref(application);
    app.Stop();
    orca.Stop();
    atspi_exit();
}

TEST(ScreenReaderBus, WithoutASessionBusTheWindowSaysSoOnceAndRunsOn) {
    if (!XvfbServer::IsInstalled()) GTEST_SKIP() << "Xvfb is not installed (./run setup installs xvfb)";
    TempFolder folder("college-nobus");
    XvfbServer display;
    ASSERT_TRUE(display.Start()) << display.Error();
    // No bus named anywhere; the app points at a closed port and needs no server.
    std::string address = std::getenv("DBUS_SESSION_BUS_ADDRESS") ? std::getenv("DBUS_SESSION_BUS_ADDRESS") : "";
    std::string runtime = std::getenv("XDG_RUNTIME_DIR") ? std::getenv("XDG_RUNTIME_DIR") : "";
    unsetenv("DBUS_SESSION_BUS_ADDRESS");
    unsetenv("XDG_RUNTIME_DIR");
    ChildProcess app;
    std::string error;
    bool started = app.Start({COLLEGE_BINARY, "--window", "--config", std::string(COLLEGE_SOURCE_DIR) + "/config/demo.json",
                              "--server", "http://127.0.0.1:9", "--data-dir", (folder.Path() / "data").string()},
                             folder.Path() / "out", folder.Path() / "err", &error);
    if (!address.empty()) setenv("DBUS_SESSION_BUS_ADDRESS", address.c_str(), 1);
    if (!runtime.empty()) setenv("XDG_RUNTIME_DIR", runtime.c_str(), 1);
    ASSERT_TRUE(started) << error;

    const std::string line = "No D-Bus session bus";
    auto err = [&] { return ReadText(folder.Path() / "err"); };
    ASSERT_TRUE(PollUntil([&] { return err().find(line) != std::string::npos || !app.Running(); }, 10s)) << err();
    // The window goes on drawing and answering: the failed requests' toasts come and go.
    std::this_thread::sleep_for(300ms);
    EXPECT_TRUE(app.Running()) << err();
    app.Stop();
    std::string text = err();
    std::size_t count = 0;
    for (std::size_t at = text.find(line); at != std::string::npos; at = text.find(line, at + 1)) ++count;
    EXPECT_EQ(count, 1u) << text;
}

}
