// What someone who cannot see the screen meets in the app's scene: the texts he is read,
// names that tell what a control does and its state, dialogs that hold him until they
// close, a Tab order through the whole screen with the bar last, and Escape.

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

#include "app/core/Texts.h"
#include "app/core/UIManager.h"
#include "app/course/CourseScreenManager.h"
#include "app/profile/ProfileManager.h"
#include "engine/KeyboardFocus.h"
#include "engine/SemanticTree.h"
#include "engine/Semantics.h"
#include "engine/ui/Dropdown.h"
#include "engine/ui/ScrollView.h"
#include "engine/ui/TextInput.h"
#include "tests/app/scene/ScreenStatesFixture.h"

namespace {

// Walks the tree depth first, so each node comes before its children and the order matches the
// order of the tree. The output holds pointers into the given vectors, not copies, so those
// vectors must stay alive and unchanged for as long as the pointers are used.
void Flatten(const std::vector<SemanticNode>& nodes, std::vector<const SemanticNode*>& out) {
    for (const SemanticNode& n : nodes) {
        out.push_back(&n);
        Flatten(n.children, out);
    }
}

}  // namespace

// Adds two views of the scene to the fixture. Node searches the snapshot made by the last
// ReadTree, so a test that changes the scene has to read the tree again first. LabelOf and
// FocusName ask the live objects and need no snapshot.
class ScreenReaderTest : public ScreenStatesFixture {
protected:
    std::vector<SemanticNode> tree;
    // Points into tree and owns nothing. The two are refilled together in ReadTree, because
    // assigning tree ends the life of the nodes these pointers refer to.
    std::vector<const SemanticNode*> nodes;

    // Layout is brought up to date before the tree is built, so the snapshot doesn't rest on stale
    // rectangles. A pointer got from Node before this call must not be used after it.
    void ReadTree() {
        engine.UpdateLayout();
        tree = BuildSemanticTree(scene());
        nodes.clear();
        Flatten(tree, nodes);
    }
    // Returns the first match in depth-first order, or null when the last snapshot has no such
    // node. Tests use the null both ways: as a failure, and as proof that something is hidden from
    // the reader.
    const SemanticNode* Node(const std::string& name) {
        for (const SemanticNode* n : nodes)
            if (n->name == name) return n;
        return nullptr;
    }
    // An object without Semantics and one with an empty label both give an empty string, so a
    // check for a non-empty label covers both.
    std::string LabelOf(const std::string& name) {
        const Semantics* s = Named(name).GetComponent<Semantics>();
        return s ? s->Label() : std::string();
    }
    // A queued key takes effect only when a frame runs, so each call is one key press handled in a
    // frame of its own.
    void Key(NavigationKey key) {
        engine.QueueKey(key);
        engine.RunFrame(frame);
    }
    std::string FocusName() {
        SceneObject* f = engine.Keyboard().Focused();
        return f ? f->Name() : "none";
    }
};

TEST_F(ScreenReaderTest, TextsNoControlSpeaksForAreReadAsStaticText) {
    // A state to enter, how to enter it, and the objects whose text must then be found in the
    // tree.
    struct Case {
        const char* state;
        std::function<void()> enter;
        std::vector<const char*> read;
    };
    UIManager* ui = &UIManager::Instance();
    const Case cases[] = {
        {"login", [] {}, {"LoginWelcome", "LoginHint"}},
        {"course", [this] { OpenCourseWithLessons(); }, {"CourseTitle", "CourseDescription", "ExamPrice", "CertificateOptionName"}},
        {"profile", [this, ui] { SignIn(); ui->GoToScreen("Profile"); }, {"UserBalanceCaption", "UserNumberCaption"}},
        {"notification", [ui] { ui->OpenNotificationPanel("عنوان", "نص الرسالة"); }, {"NotificationBody"}},
    };
    for (const Case& c : cases) {
        Enter({c.state, c.enter});
        ReadTree();
        for (const char* name : c.read) {
            const SemanticNode* n = Node(name);
            // Has to be an ASSERT, since the next checks dereference the node.
            ASSERT_NE(n, nullptr) << c.state << ": " << name << " is not read";
            EXPECT_EQ(n->role, SemanticRole::staticText) << c.state << ": " << name;
            EXPECT_FALSE(n->label.empty()) << c.state << ": " << name;
        }
    }
    // A caption is read once, as its control's name, never again inside it.
    for (const SemanticNode* n : nodes)
        if (IsFocusableRole(n->role) || n->role == SemanticRole::heading) {
            for (const SemanticNode& child : n->children) EXPECT_NE(child.role, SemanticRole::staticText) << n->name << " holds " << child.name;
        }
}

TEST_F(ScreenReaderTest, ControlsSayWhatTheyDoAndTheirState) {
    OpenCourseWithLessons();
    engine.RunFrame(frame);
    struct Case {
        const char* name;
        std::string label;
    };
    const std::string unit = Texts::pointsUnit;
    const Case cases[] = {
        {"BuyExamButton", std::string(Texts::buyLabel) + " " + Texts::examOptionLabel + "، 40 " + unit},
        {"OpenCertificateFormButton", std::string(Texts::buyLabel) + " " + Texts::certificateOptionLabel + "، 60 " + unit},
        {"BuyBothButton", std::string(Texts::buyLabel) + " " + Texts::examAndCertificateOptionLabel + "، 90 " + unit},
        {"TopicsList", ""},
    };
    for (const Case& c : cases) {
        // An empty label means that the exact wording isn't compared here. TopicsList is checked
        // further down, only for having a name.
        if (!c.label.empty()) {
            EXPECT_EQ(LabelOf(c.name), c.label) << c.name;
        }
    }

    // Lesson 1 is bought, 2 is next to buy, 3 waits for 2.
    std::vector<std::string> lessons;
    // The lesson buttons share one name, so they can't be told apart by looking them up. They are
    // collected in focus order instead, which makes index 0 the first lesson.
    for (SceneObject* target : engine.Keyboard().Targets())
        if (target->Name() == "LessonButton") lessons.push_back(target->GetComponent<Semantics>()->Label());
    // Stops the test before the indexing below if the number of lessons is wrong.
    ASSERT_EQ(lessons.size(), 3u);
    EXPECT_EQ(lessons[0], "مشاهدة: الدرس 1");
    EXPECT_EQ(lessons[1], "شراء: الدرس 2، 15 " + unit);
    // A locked lesson still says its price, then that it is locked, then what unlocks it, because
    // a listener gets no lock icon to explain why the button does nothing.
    EXPECT_EQ(lessons[2], "الدرس 3، 15 " + unit + "، مقفل، اشترِ الدرس السابق أولاً");

    ReadTree();
    const SemanticNode* list = Node("LessonsList");
    ASSERT_NE(list, nullptr);
    EXPECT_EQ(list->role, SemanticRole::list);
    EXPECT_EQ(list->label, "الدروس");
    // These names are read straight from the components, so the lists needn't be in the snapshot
    // of the course screen taken above.
    for (const char* name : {"TopicsList", "CoursesList"}) EXPECT_FALSE(LabelOf(name).empty()) << name << " is named";
    EXPECT_FALSE(LabelOf("NavigationBar").empty()) << "the tab list is named by its bar";

    // Countries are read by their Arabic names, the codes the picker shows aside.
    UIManager::Instance().OpenWhatsAppPanel();
    engine.RunFrame(frame);
    Dropdown& picker = *Named("CountryDropdown").GetComponent<Dropdown>();
    // The option is found by its visible code and then checked by its spoken name, which shows
    // that the two texts are kept apart.
    auto egypt = std::find_if(picker.Options().begin(), picker.Options().end(),
                              [](const DropdownOption& o) { return o.text == "EG"; });
    ASSERT_NE(egypt, picker.Options().end());
    EXPECT_EQ(egypt->Spoken(), "مصر");
    // SetValue takes an index, so the iterator is turned into its distance from the start. The
    // label must then join the field's own name with the spoken name of the choice.
    picker.SetValue(static_cast<int>(egypt - picker.Options().begin()));
    EXPECT_EQ(LabelOf("CountryDropdown"), "الدولة، مصر");
}

TEST_F(ScreenReaderTest, TheCertificateFormsFieldsAreTextFieldsTheKeyboardReaches) {
    OpenCourseWithLessons();
    CourseScreenManager::Instance().OpenNameForm();
    engine.RunFrame(frame);
    ReadTree();
    for (const char* name : {"CertificateNameInput", "CertificateEmailInput"}) {
        const SemanticNode* n = Node(name);
        ASSERT_NE(n, nullptr) << name;
        EXPECT_EQ(n->role, SemanticRole::textInput) << name;
        EXPECT_FALSE(n->label.empty()) << name;
    }
    std::vector<std::string> order;
    for (SceneObject* t : engine.Keyboard().Targets()) order.push_back(t->Name());
    // Comparing the whole list also proves that nothing else takes part: a target of the course
    // screen behind the form would make it longer and fail.
    EXPECT_EQ(order, (std::vector<std::string>{"CertificateNameInput", "CertificateEmailInput", "CertificateSubmitButton"}));
}

TEST_F(ScreenReaderTest, DialogsHoldTheReaderUntilTheyClose) {
    struct Case {
        const char* dialog;
        const char* screen;  // where it opens
        std::function<void()> open;
        const char* focusInside;  // the heading the focus moves to, or the dialog itself
    };
    UIManager* ui = &UIManager::Instance();
    const Case cases[] = {
        {"ChatPanel", "Home", [ui] { ui->OpenChatPanel(); }, "ChatPanelTitle"},
        {"ExitPanel", "Home", [ui] { ui->OpenExitPanel(); }, "ExitPanel"},
        {"CertificateForm", "Course", [] { CourseScreenManager::Instance().OpenNameForm(); }, "CertificateFormTitle"},
        {"InvitationPanel", "Profile", [] { ProfileManager::Instance().OpenInvitationPanel(); }, "InvitationPanelTitle"},
    };
    // One sign-in and one scene serve all the cases, so each dialog must be closed again before
    // the next turn of the loop.
    SignIn();
    for (const Case& c : cases) {
        ui->GoToScreen(c.screen);
        // Nothing loads behind: the loader, drawn over every dialog, stays hidden.
        ui->DisableLoader();
        engine.RunFrame(frame);
        // Drops what the screen change left to be announced, so that it doesn't carry over into
        // the dialog's part.
        engine.Keyboard().TakeAnnouncements();
        // The keyboard user stands on the chat button when the dialog opens.
        engine.Keyboard().SetFocused(&Named("ChatButton"));
        c.open();
        engine.RunFrame(frame);
        ASSERT_TRUE(Shown(c.dialog)) << c.dialog;
        ReadTree();
        // Alone in the tree, modal, with nothing of the screen behind it.
        std::string roots;
        for (const SemanticNode& n : tree) roots += n.name + " ";
        // The checks below index tree[0], so any other number of roots ends the test here.
        ASSERT_EQ(tree.size(), 1u) << c.dialog << ": " << roots;
        EXPECT_EQ(tree[0].name, c.dialog);
        EXPECT_EQ(tree[0].role, SemanticRole::dialog) << c.dialog;
        EXPECT_TRUE(tree[0].state.modal) << c.dialog;
        EXPECT_EQ(Node("HomeButton"), nullptr) << c.dialog;
        EXPECT_EQ(FocusName(), c.focusInside);
        const Semantics* focus = engine.Keyboard().Focused()->GetComponent<Semantics>();
        ASSERT_NE(focus, nullptr);
        EXPECT_FALSE(focus->Label().empty()) << c.dialog << ": the focus lands on what names it";

        // What lies behind refuses the actions a screen reader sends it.
        const std::string screen = NavigationController::Instance().CurrentScreenName();
        // These requests name their object directly and don't pass through the Tab order, so
        // keeping the focus inside the dialog isn't enough to stop them. An accepted one would
        // show as a changed screen or a moved focus.
        engine.QueueActivate(Named("TopicsButton"));
        engine.QueueFocus(Named("TopicsButton"));
        engine.RunFrame(frame);
        EXPECT_EQ(NavigationController::Instance().CurrentScreenName(), screen) << c.dialog;
        EXPECT_EQ(FocusName(), c.focusInside) << c.dialog;

        // Escape closes it, as its dim does, and the focus goes back where it was.
        Key(NavigationKey::escape);
        EXPECT_FALSE(Shown(c.dialog)) << c.dialog;
        EXPECT_EQ(NavigationController::Instance().CurrentScreenName(), screen) << c.dialog << ": Escape is not the back key here";
        EXPECT_EQ(FocusName(), "ChatButton") << c.dialog;
    }
}

TEST_F(ScreenReaderTest, TheChatPanelHasACloseTarget) {
    UIManager::Instance().DisableLoader();
    UIManager::Instance().OpenChatPanel();
    engine.RunFrame(frame);
    std::vector<std::string> order;
    for (SceneObject* t : engine.Keyboard().Targets()) order.push_back(t->Name());
    // Calling back() on an empty vector is undefined, so an empty Tab order must stop the test
    // first.
    ASSERT_FALSE(order.empty());
    EXPECT_EQ(order.back(), "ChatPanelCloseButton");
    engine.Keyboard().SetFocused(&Named("ChatPanelCloseButton"));
    Key(NavigationKey::enter);

    EXPECT_FALSE(Shown("ChatPanel"));
}

TEST_F(ScreenReaderTest, EscapeWithNoDialogIsTheBackKey) {
    SignIn();
    UIManager::Instance().GoToScreen("Topics");
    engine.RunFrame(frame);
    // The same key does three things in turn: it goes from Topics to Home, opens the exit panel on
    // Home, and closes that panel while it is open.
    Key(NavigationKey::escape);
    EXPECT_EQ(NavigationController::Instance().CurrentScreenName(), "Home");
    Key(NavigationKey::escape);
    EXPECT_TRUE(Shown("ExitPanel")) << "back on Home opens the exit panel";
    Key(NavigationKey::escape);
    EXPECT_FALSE(Shown("ExitPanel")) << "and Escape closes it again";
}

TEST_F(ScreenReaderTest, AScreenChangeMovesTheFocusToItsHeadingAndSaysIt) {
    SignIn();
    // Clears earlier announcements, so the empty list expected below speaks for this screen change
    // alone.
    engine.Keyboard().TakeAnnouncements();
    UIManager::Instance().GoToScreen("Topics");
    engine.RunFrame(frame);
    EXPECT_EQ(FocusName(), "HeaderTitle");
    EXPECT_EQ(LabelOf("HeaderTitle"), Texts::topicsTitle);
    EXPECT_TRUE(engine.Keyboard().TakeAnnouncements().empty()) << "the focus speaks for itself";
    // Tab goes on from the top of the new screen; Enter on the heading does nothing.
    Key(NavigationKey::enter);
    EXPECT_EQ(NavigationController::Instance().CurrentScreenName(), "Topics");
    Key(NavigationKey::tab);
    EXPECT_EQ(FocusName(), "ChatButton");

    // A user without a WhatsApp number gets its panel over the screen he asked for: the
    // panel holds the focus, the screen is announced, and its heading gets the focus
    // once the panel closes.
    UIManager::Instance().OpenWhatsAppPanel();
    engine.RunFrame(frame);
    UIManager::Instance().GoToScreen("Offers");
    UIManager::Instance().OpenWhatsAppPanel();
    engine.RunFrame(frame);
    EXPECT_EQ(FocusName(), "WhatsAppPanelTitle");
    // The focus is held by the panel and can't speak for the new screen, so its title is
    // announced, exactly once.
    EXPECT_EQ(engine.Keyboard().TakeAnnouncements(), std::vector<std::string>{Texts::offersTitle});
    Key(NavigationKey::escape);
    EXPECT_EQ(FocusName(), "HeaderTitle");
}

// Tab walks the course screen's whole content in reading order, each target scrolled
// into view as it is reached, and only then the navigation bar.
TEST_F(ScreenReaderTest, TabReachesEveryLessonBelowTheFoldBeforeTheBar) {
    OpenCourseWithLessons();
    engine.RunFrame(frame);
    engine.UpdateLayout();
    // Measured once, outside the loop, because the bar doesn't scroll with the lessons. World y
    // grows downwards here, so a lesson is above the bar when its bottom edge is the smaller
    // number.
    const float barTop = Named("NavigationBar").Rect().WorldRect().y;
    std::vector<std::string> reached;
    std::vector<SceneObject*> lessons;
    // As many Tab presses as there are targets make one full round, which should end on the last
    // button of the bar.
    const std::size_t count = engine.Keyboard().Targets().size();
    for (std::size_t i = 0; i < count; ++i) {
        Key(NavigationKey::tab);
        SceneObject* f = engine.Keyboard().Focused();
        ASSERT_NE(f, nullptr);
        reached.push_back(f->Name());
        // Reaching a target may scroll the content, so the layout is updated before its rectangle
        // is read. The half unit of slack below absorbs rounding.
        engine.UpdateLayout();
        if (f->Name() == "LessonButton") {
            lessons.push_back(f);
            Rect r = f->Rect().WorldRect();
            EXPECT_LE(r.y + r.height, barTop + 0.5f) << "lesson " << lessons.size() << " scrolled into view above the bar";
            EXPECT_GE(r.y, Named("CourseScroll").Rect().WorldRect().y - 0.5f);
        }
    }
    EXPECT_EQ(lessons.size(), 3u) << testing::PrintToString(reached);
    // The names are equal, so only the object pointers can show that three different lessons were
    // reached and not one of them three times.
    std::set<SceneObject*> distinct(lessons.begin(), lessons.end());
    EXPECT_EQ(distinct.size(), lessons.size()) << "each lesson once";
    // Gives the index of the first match, or reached.size() when the name is absent. A missing
    // BuyExamButton therefore fails the less-than check that follows.
    auto at = [&](const std::string& name) { return std::find(reached.begin(), reached.end(), name) - reached.begin(); };
    EXPECT_LT(at("BuyExamButton"), at("LessonButton"));
    EXPECT_EQ(reached.back(), "ProfileButton") << "the bar comes last: " << testing::PrintToString(reached);
    // The reverse search finds the last lesson, and base() points one past it, hence the minus 1.
    // With lessons at 4, 5 and 6, base() is at 7 and the result is 6, so HomeButton must come at 7
    // or later.
    EXPECT_GT(at("HomeButton"), static_cast<long>(std::find(reached.rbegin(), reached.rend(), "LessonButton").base() - reached.begin()) - 1);
}
