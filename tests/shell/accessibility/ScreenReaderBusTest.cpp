// The app's real window, on a private X server and a private session bus, read back over
// the accessibility bus with libatspi as a screen reader would: against a real
// college-server, signed in through the login button's action.
#include <gtest/gtest.h>

#include <atspi/atspi.h>
#include <sqlite3.h>

#include <algorithm>
#include <fstream>
#include <unistd.h>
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

// What one look at an object read over the bus. The values do not follow later changes, so a test
// that waits for a change walks the tree again. The Walk holding the node owns the reference to
// the object.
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
    // A copy would drop the same references a second time in its destructor.
    Walk(const Walk&) = delete;
    Walk& operator=(const Walk&) = delete;
    ~Walk() {
        for (Node& n : nodes) g_object_unref(n.object);
    }
    // Returns pointers into nodes, in the order of the walk. They are good while the Walk lives
    // and no more nodes are added.
    std::vector<const Node*> OfRole(AtspiRole role) const {
        std::vector<const Node*> out;
        for (const Node& n : nodes)
            if (n.role == role) out.push_back(&n);
        return out;
    }
};

// A failed call gives no name and reads as an empty string; errors are not asked for, as an object
// can vanish from the app while it is being read.
std::string NameOf(AtspiAccessible* object) {
    gchar* name = atspi_accessible_get_name(object, nullptr);
    std::string out = name ? name : "";
    g_free(name);
    return out;
}

bool HasState(AtspiAccessible* object, AtspiStateType state) {
    AtspiStateSet* set = atspi_accessible_get_state_set(object);
    // No set comes back when the call fails, and the object then counts as not having the state.
    if (!set) return false;
    bool has = atspi_state_set_contains(set, state);
    g_object_unref(set);
    return has;
}

// Goes depth first, each parent before its children and those by index, so tabs are found in their
// order in the bar. The limits on depth and count end the walk quietly in a tree that is too large
// or runs in circles, leaving the nodes found so far.
void Visit(AtspiAccessible* object, Walk& walk, int depth) {
    if (depth > 40 || walk.nodes.size() > 2000) return;
    // Takes a reference of its own, because the caller drops the one it holds as soon as Visit
    // returns.
    walk.nodes.push_back({ATSPI_ACCESSIBLE(g_object_ref(object)), atspi_accessible_get_role(object, nullptr), NameOf(object),
                          HasState(object, ATSPI_STATE_SELECTED)});
    gint n = atspi_accessible_get_child_count(object, nullptr);
    for (gint i = 0; i < n; ++i) {
        AtspiAccessible* child = atspi_accessible_get_child_at_index(object, i, nullptr);
        // A child can be gone by the time it is fetched, since the count was read in an earlier
        // call.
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
        // Handles all events that are waiting without blocking for more. Without this the
        // listeners would not be called, and conditions on received events would not come true.
        while (g_main_context_iteration(nullptr, FALSE)) {}
        // Checked before the deadline, so the condition is tried at least once and gets a last try
        // after the final sleep. A slow condition can overrun the limit, as it is not interrupted.
        if (done()) return true;
        if (std::chrono::steady_clock::now() >= deadline) return false;
        std::this_thread::sleep_for(20ms);
    }
}

// Gives the caller a reference to drop, or null when no application of that name is on the bus
// yet, so it is meant to be polled. Applications that do not match are released at once.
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

// True means that the first action is called "click" and the app accepted it, not that the click
// had its effect; the tests wait for that separately.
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

// Reads the names from the server's own database, so the test needs no fixed list. When the file
// cannot be opened or queried the set is empty, which the caller has to check.
std::set<std::string> CourseNames(const std::filesystem::path& db) {
    std::set<std::string> names;
    sqlite3* connection = nullptr;
    // Opened read-only, as the server is using the same file.
    if (sqlite3_open_v2(db.string().c_str(), &connection, SQLITE_OPEN_READONLY, nullptr) == SQLITE_OK) {
        sqlite3_stmt* statement = nullptr;
        if (sqlite3_prepare_v2(connection, "SELECT name FROM courses", -1, &statement, nullptr) == SQLITE_OK)
            while (sqlite3_step(statement) == SQLITE_ROW)
                names.insert(reinterpret_cast<const char*>(sqlite3_column_text(statement, 0)));
        sqlite3_finalize(statement);
    }
    // Also needed after a failed open, since SQLite can hand out a connection even then.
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
        // Takes the part after the last colon: "object:state-changed:selected" gives "selected".
        // Without a colon the whole type is kept, because npos + 1 is 0.
        std::string state = type.substr(type.rfind(':') + 1);
        // A detail of 1 means the state was gained; losses are left out.
        if (event->detail1 == 1) static_cast<StateEvents*>(self)->gained.push_back(state + " " + NameOf(event->source));
        // The listener owns the event it is handed, so it is freed here, after its source has been
        // read.
        g_boxed_free(ATSPI_TYPE_EVENT, event);
    }
    // Searches everything gained since the listener was registered, so it stays true after the
    // state is lost again. A test that needs the present state has to look at the tree as well.
    bool Has(const std::string& state, const std::string& name) const {
        return std::find(gained.begin(), gained.end(), state + " " + name) != gained.end();
    }
};

// The trace is switched on so that a failing test can show which screens and requests the app got
// to.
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
            if (tab->name == Texts::coursesTitle) {
                EXPECT_TRUE(HasState(tab->object, ATSPI_STATE_FOCUSED));
            }
    }

    atspi_event_listener_deregister(listener, "object:state-changed:selected", nullptr);
    atspi_event_listener_deregister(listener, "object:state-changed:focused", nullptr);
    g_object_unref(listener);
    g_object_unref(application);
    EXPECT_TRUE(app.Running()) << output();
    app.Stop();
    atspi_exit();
}

// What Orca said, from its debug log: the text of each "SPEECH OUTPUT" line.
std::vector<std::string> OrcaSpoke(const std::filesystem::path& log) {
    std::vector<std::string> spoken;
    std::istringstream lines(ReadText(log));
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
    const std::filesystem::path log = folder.Path() / "orca-debug.log";
    ChildProcess orca;
    // Orca writes its debug log through a block-buffered file: what it said last can sit
    // unwritten for as long as nothing else happens (an offer left open until it is heard).
    // Run as is, but with that one file line-buffered, the log shows each line as it is said.
    const std::string lineBufferedLog =
        "import builtins, runpy, sys\n"
        "log, opened = sys.argv[1], builtins.open\n"
        "def open_(file, mode='r', *rest, **named):\n"
        "    if file == log and 'w' in mode and not rest and 'buffering' not in named: named['buffering'] = 1\n"
        "    return opened(file, mode, *rest, **named)\n"
        "builtins.open = open_\n"
        "sys.argv = ['/usr/bin/orca'] + sys.argv[2:]\n"
        "runpy.run_path('/usr/bin/orca', run_name='__main__')\n";
    std::vector<std::string> command = {"/usr/bin/env", "HOME=" + home.string()};
    // Orca finds "other Orcas" by process name, machine-wide: --replace kills them and waits
    // until none is left, which a test run elsewhere (or its unreaped Orca) never gives.
    // In a process namespace of its own it sees only itself, and ends with the namespace.
    static const bool ownProcesses = std::system("unshare --pid --fork --mount-proc --kill-child true >/dev/null 2>&1") == 0;
    if (ownProcesses) command.insert(command.end(), {"unshare", "--pid", "--fork", "--mount-proc", "--kill-child"});
    command.insert(command.end(), {"/usr/bin/python3", "-c", lineBufferedLog, log.string(), "--replace", "--debug-file", log.string()});
    ASSERT_TRUE(orca.Start(command,
                           folder.Path() / "orca.out", folder.Path() / "orca.err", &error))
        << error;
    ASSERT_TRUE(PollUntil([&] { return SpokeWith(OrcaSpoke(log), "Screen reader on"); }, 20s))
        << "Orca did not start\n" << ReadText(folder.Path() / "orca.err");

    ChildProcess app;
    ASSERT_TRUE(app.Start(WindowCommand(server, folder.Path()), folder.Path() / "window.out", folder.Path() / "window.err", &error))
        << error;
    ASSERT_EQ(atspi_init(), 0);
    AtspiAccessible* application = nullptr;
    ASSERT_TRUE(PollUntil([&] { return (application = FindApplication("College")) != nullptr; }, 15s));

    // The offers that open now and then (at start, after signing in) are closed each only
    // once Orca has said it, as a user hears one before closing it; closed at once, it is
    // gone before Orca reads its focus event and nothing is said.
    const std::string offerLine = std::string(AccessibleLabels::serviceContent) + " dialog";
    std::size_t offersClosed = 0;
    auto offersHeard = [&] {
        std::vector<std::string> said = OrcaSpoke(log);
        return static_cast<std::size_t>(
            std::count_if(said.begin(), said.end(), [&](const std::string& s) { return s.find(offerLine) != std::string::npos; }));
    };
    // True while an offer is open (closed here once heard).
    auto serveOffer = [&](const Walk& walk) {
        bool open = std::any_of(walk.nodes.begin(), walk.nodes.end(),
                                [](const Node& n) { return n.role == ATSPI_ROLE_DIALOG && n.name == AccessibleLabels::serviceContent; });
        if (open && offersHeard() > offersClosed && CloseServiceOverlay(walk)) ++offersClosed;
        return open;
    };
    // Another Orca started with --replace outside this one's namespace still kills it.
    auto failure = [&] {
        return std::string(orca.Running() ? "" : "Orca is no longer running (another Orca replaced it?)\n") +
               "Orca said: " + testing::PrintToString(OrcaSpoke(log)) + "\n" + ReadText(folder.Path() / "orca.err") +
               ReadText(folder.Path() / "window.err");
    };
    // Each step clicks what a screen reader user would.
    auto step = [&](const char* what, auto pick) {
        bool done = PollUntil(
            [&] {
                Walk walk;
                Visit(application, walk, 0);
                if (!walk.OfRole(ATSPI_ROLE_STATUS_BAR).empty() || serveOffer(walk)) return false;
                for (const Node& n : walk.nodes)
                    if (pick(n)) return Click(n.object);
                return false;
            },
            20s);
        EXPECT_TRUE(done) << what << "\n" << failure();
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

    // The after-login offer opens a little after signing in, wherever the user is by then:
    // the offers shown up to and including it were each heard before they were closed.
    const std::filesystem::path trace = folder.Path() / "window.jsonl";
    auto offersUpToAfterLogin = [&]() -> std::size_t {
        std::istringstream lines(ReadText(trace));
        std::size_t shown = 0;
        bool afterLogin = false;
        for (std::string line; std::getline(lines, line);) {
            if (line.find("\"show_content\"") != std::string::npos && line.find("\"placement\":\"AfterLogin\"") != std::string::npos)
                afterLogin = true;
            if (line.find("\"name\":\"ServiceOverlay\",\"shown\":true") == std::string::npos) continue;
            ++shown;
            if (afterLogin) return shown;
        }
        return 0;
    };
    bool afterLoginHeard = PollUntil(
        [&] {
            Walk walk;
            Visit(application, walk, 0);
            serveOffer(walk);
            std::size_t upTo = offersUpToAfterLogin();
            return upTo > 0 && offersClosed >= upTo;
        },
        20s);
    EXPECT_TRUE(afterLoginHeard) << "offers heard and closed: " << offersClosed << ", the after-login one: " << offersUpToAfterLogin()
                                 << "\n" << failure();

    // Orca spoke the course screen's heading and the purchase, in Arabic.
    const std::vector<std::string> expected = {std::string(Texts::courseTitle) + " heading", Texts::lessonBought};
    bool spoken = PollUntil(
        [&] {
            std::vector<std::string> said = OrcaSpoke(log);
            return std::all_of(expected.begin(), expected.end(), [&](const std::string& e) { return SpokeWith(said, e); });
        },
        15s);
    EXPECT_TRUE(spoken) << failure();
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
    // Both variables are saved because libdbus can also find a bus through a socket in the runtime
    // directory; unsetting the address alone might still lead to one.
    std::string runtime = std::getenv("XDG_RUNTIME_DIR") ? std::getenv("XDG_RUNTIME_DIR") : "";
    unsetenv("DBUS_SESSION_BUS_ADDRESS");
    unsetenv("XDG_RUNTIME_DIR");
    ChildProcess app;
    std::string error;
    bool started = app.Start({COLLEGE_BINARY, "--window", "--config", std::string(COLLEGE_SOURCE_DIR) + "/config/demo.json",
                              "--server", "http://127.0.0.1:9", "--data-dir", (folder.Path() / "data").string()},
                             folder.Path() / "out", folder.Path() / "err", &error);
    // The child took its environment when it was started, so the test's own is put back right
    // away. This comes before the assertion, which would leave the function on failure and let
    // later tests run without a bus.
    if (!address.empty()) setenv("DBUS_SESSION_BUS_ADDRESS", address.c_str(), 1);
    if (!runtime.empty()) setenv("XDG_RUNTIME_DIR", runtime.c_str(), 1);
    ASSERT_TRUE(started) << error;

    const std::string line = "No D-Bus session bus";
    auto err = [&] { return ReadText(folder.Path() / "err"); };
    // Also ends when the app has exited, so a crash shows up at once instead of after 10 seconds;
    // the check for a running app below then reports it.
    ASSERT_TRUE(PollUntil([&] { return err().find(line) != std::string::npos || !app.Running(); }, 10s)) << err();
    // The window goes on drawing and answering: the failed requests' toasts come and go.
    std::this_thread::sleep_for(300ms);
    EXPECT_TRUE(app.Running()) << err();
    // The app is stopped before its output is read for the count, so that a message repeated late
    // is counted too.
    app.Stop();
    std::string text = err();
    std::size_t count = 0;
    for (std::size_t at = text.find(line); at != std::string::npos; at = text.find(line, at + 1)) ++count;
    EXPECT_EQ(count, 1u) << text;
}

}
