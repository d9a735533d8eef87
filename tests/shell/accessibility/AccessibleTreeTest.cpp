/*
 * Builds a small scene in a real engine and reads it through the ATK C interface, as a screen
 * reader would. Changes flow out in Frame(): the engine runs, then AccessibleTree::Update brings
 * the accessibles up to date and emits signals, which SignalLog records as text. Input flows the
 * other way: a click, focus or value asked for through ATK is queued, TakeQueuedInput reports that
 * something is waiting, and the next engine frame carries it out. The tree is built on the first
 * look at the window's children, so tests call Children(tree.Window()) before they use Find.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/Engine.h"
#include "engine/PointerEvents.h"
#include "engine/Semantics.h"
#include "engine/ui/Image.h"
#include "engine/ui/TextInput.h"
#include "shell/accessibility/AccessibleRoles.h"
#include "shell/accessibility/AccessibleTree.h"

namespace {

// Counts the clicks the engine delivers, which shows when an action asked for through ATK really
// takes effect.
class ClickCounter : public Component, public IPointerClickHandler {
public:
    void OnPointerClick(PointerEventData&) override { ++clicks; }
    int clicks = 0;
};

// What a screen reader would hear from an object: its signals, recorded in order.
struct SignalLog {
    std::vector<std::string> lines;
    // The callbacks are static because GLib calls plain C functions; the log comes back as the
    // last argument, self. A line reads "name state+" when the state is gained and "name state-"
    // when it is lost.
    static void OnState(AtkObject* object, gchar* name, gboolean on, gpointer self) {
        static_cast<SignalLog*>(self)->lines.push_back(std::string(atk_object_get_name(object)) + " " + name + (on ? "+" : "-"));
    }
    static void OnAdd(AtkObject*, guint index, gpointer child, gpointer self) {
        static_cast<SignalLog*>(self)->lines.push_back("add " + std::to_string(index) + " " + atk_object_get_name(ATK_OBJECT(child)));
    }
    static void OnRemove(AtkObject*, guint index, gpointer child, gpointer self) {
        static_cast<SignalLog*>(self)->lines.push_back("remove " + std::to_string(index) + " " + atk_object_get_name(ATK_OBJECT(child)));
    }
    static void OnName(AtkObject* object, GParamSpec*, gpointer self) {
        static_cast<SignalLog*>(self)->lines.push_back(std::string("name ") + atk_object_get_name(object));
    }
    // Connects four signals with this log as their data. The log has to outlive the connections,
    // so a test calls Forget before its local log goes away; the fixture's tree is destroyed after
    // the test's locals and could otherwise signal into a dead object.
    void Watch(AtkObject* object) {
        g_signal_connect(object, "state-change", G_CALLBACK(OnState), this);
        g_signal_connect(object, "children-changed::add", G_CALLBACK(OnAdd), this);
        g_signal_connect(object, "children-changed::remove", G_CALLBACK(OnRemove), this);
        g_signal_connect(object, "notify::accessible-name", G_CALLBACK(OnName), this);
    }
    void Forget(AtkObject* object) { g_signal_handlers_disconnect_by_data(object, this); }
};

bool HasState(AtkObject* object, AtkStateType state) {
    // ATK hands out the state set with a reference the caller owns, hence the unref.
    AtkStateSet* set = atk_object_ref_state_set(object);
    bool has = atk_state_set_contains_state(set, state);
    g_object_unref(set);
    return has;
}

// Asking for the window's children also makes the tree build itself. The pointers returned are
// borrowed: they hold as long as the tree keeps the object, and a test that wants one longer takes
// its own reference.
std::vector<AtkObject*> Children(AtkObject* object) {
    std::vector<AtkObject*> out;
    for (gint i = 0, n = atk_object_get_n_accessible_children(object); i < n; ++i) {
        AtkObject* child = atk_object_ref_accessible_child(object, i);
        out.push_back(child);
        g_object_unref(child);  // the tree keeps its own reference
    }
    return out;
}

// An object without a name reads as an empty text, since a std::string must not be made from null.
std::string Name(AtkObject* object) { return atk_object_get_name(object) ? atk_object_get_name(object) : ""; }

// A bar of two tabs (the selected one follows a flag), a button and a list of two items.
struct TreeFixture : ::testing::Test {
    Engine engine;
    Scene& scene = engine.GetScene();
    // Read by the state sources of both tabs, so one flag moves the selection from one to the
    // other.
    bool secondSelected = false;
    SceneObject& bar = scene.CreateObject("Bar");
    SceneObject& first = bar.CreateChild("FirstTab");
    SceneObject& second = bar.CreateChild("SecondTab");
    SceneObject& button = scene.CreateObject("Button");
    SceneObject& list = scene.CreateObject("List");
    SceneObject& itemA = list.CreateChild("ItemA");
    SceneObject& itemB = list.CreateChild("ItemB");
    ClickCounter* secondClicks = nullptr;
    // Window origin (100, 50) in screen pixels and 2 pixels per scene unit. With neither at its
    // neutral value, a forgotten offset or factor shows up in the extents test.
    AccessibleTree tree{engine, "الكلية", [] { return AccessibleTree::Geometry{{100, 50}, 2}; }};

    TreeFixture() {
        scene.SetScreenSize({360, 640});
        bar.Rect().SetFrame(0, 576, 360, 64);
        // The tabs run right to left: the first covers x 290 to 360, the second 220 to 290.
        first.Rect().SetFrame(290, 0, 70, 64);
        second.Rect().SetFrame(220, 0, 70, 64);
        Describe(first, SemanticRole::tab, "الرئيسية").stateSource = [this] { return SemanticState{.selected = !secondSelected}; };
        Describe(second, SemanticRole::tab, "المواضيع").stateSource = [this] { return SemanticState{.selected = secondSelected}; };
        second.AddComponent<Image>();
        secondClicks = &second.AddComponent<ClickCounter>();
        button.Rect().SetFrame(20, 60, 120, 48);
        Describe(button, SemanticRole::button, "تواصل معنا");
        list.Rect().SetFrame(0, 120, 360, 200);
        Describe(list, SemanticRole::list, "");
        itemA.Rect().SetFrame(0, 0, 360, 100);
        itemB.Rect().SetFrame(0, 100, 360, 100);
        Describe(itemA, SemanticRole::listItem, "دورة البرمجة");
        Describe(itemB, SemanticRole::listItem, "دورة التصميم");
        engine.RunFrame(1.0 / 60);
    }
    static Semantics& Describe(SceneObject& object, SemanticRole role, std::string label) {
        Semantics& s = object.AddComponent<Semantics>();
        s.role = role;
        s.label = std::move(label);
        return s;
    }
    // The engine goes first, so that queued input has been carried out and the frame is finished
    // when the tree compares.
    void Frame() {
        engine.RunFrame(1.0 / 60);
        tree.Update();
    }
};

TEST_F(TreeFixture, ApplicationWindowTabsAndListAsTheScreenReaderWalksThem) {
    AtkObject* root = tree.Root();
    EXPECT_EQ(atk_object_get_role(root), ATK_ROLE_APPLICATION);
    EXPECT_EQ(Name(root), "الكلية");
    tree.Update();
    EXPECT_FALSE(tree.Built()) << "nothing is built before a screen reader looks";

    ASSERT_EQ(Children(root), std::vector<AtkObject*>{tree.Window()});
    EXPECT_EQ(atk_object_get_role(tree.Window()), ATK_ROLE_FRAME);
    std::vector<AtkObject*> top = Children(tree.Window());
    EXPECT_TRUE(tree.Built());
    // The bar has no Semantics of its own here; it shows up as a tab list because of the tabs in
    // it.
    ASSERT_EQ(top.size(), 4u) << "tab list, button, list, announcer";
    EXPECT_EQ(atk_object_get_role(top[0]), ATK_ROLE_PAGE_TAB_LIST);
    EXPECT_EQ(atk_object_get_role(top[1]), ATK_ROLE_PUSH_BUTTON);
    EXPECT_EQ(Name(top[1]), "تواصل معنا");
    EXPECT_EQ(atk_object_get_role(top[2]), ATK_ROLE_LIST);
    EXPECT_EQ(atk_object_get_role(top[3]), ATK_ROLE_NOTIFICATION);

    std::vector<AtkObject*> tabs = Children(top[0]);
    ASSERT_EQ(tabs.size(), 2u);
    EXPECT_EQ(atk_object_get_role(tabs[0]), ATK_ROLE_PAGE_TAB);
    EXPECT_EQ(Name(tabs[0]), "الرئيسية");
    EXPECT_EQ(Name(tabs[1]), "المواضيع");
    EXPECT_TRUE(HasState(tabs[0], ATK_STATE_SELECTED));
    EXPECT_FALSE(HasState(tabs[1], ATK_STATE_SELECTED));
    EXPECT_EQ(atk_object_get_parent(tabs[1]), top[0]);
    EXPECT_EQ(atk_object_get_index_in_parent(tabs[1]), 1);

    std::vector<AtkObject*> items = Children(top[2]);
    ASSERT_EQ(items.size(), 2u);
    EXPECT_EQ(atk_object_get_role(items[1]), ATK_ROLE_LIST_ITEM);
    EXPECT_EQ(Name(items[1]), "دورة التصميم");
    // An item offers an action even without a click handler of its own.
    EXPECT_TRUE(ATK_IS_ACTION(items[1]));
    EXPECT_FALSE(ATK_IS_ACTION(top[2])) << "a list is no target";
    EXPECT_STREQ(atk_object_get_object_locale(items[1]), "ar");
}

TEST_F(TreeFixture, ObjectsStayAcrossFramesAndChangesAreSignalled) {
    std::vector<AtkObject*> top = Children(tree.Window());
    AtkObject* tabList = top[0];
    std::vector<AtkObject*> tabs = Children(tabList);
    AtkObject* list = top[2];
    // Held past its retirement, to see how it reads then.
    AtkObject* itemA = ATK_OBJECT(g_object_ref(tree.Find(this->itemA)));
    SignalLog log;
    for (AtkObject* o : {tabs[0], tabs[1], top[1], list}) log.Watch(o);
    int selectionChanges = 0;
    // The plus turns the lambda into a plain function pointer, which G_CALLBACK can cast.
    auto count = +[](AtkSelection*, gpointer n) { ++*static_cast<int*>(n); };
    g_signal_connect(tabList, "selection-changed", G_CALLBACK(count), &selectionChanges);

    secondSelected = true;
    button.GetComponent<Semantics>()->label = "تواصل";
    // The flag and the label are plain variables, so the scene has to be told that something
    // changed.
    scene.MarkChanged();
    Frame();
    EXPECT_EQ(Children(tabList), tabs) << "the same objects, so a screen reader keeps its place";
    ASSERT_TRUE(ATK_IS_SELECTION(tabList));
    EXPECT_EQ(atk_selection_get_selection_count(ATK_SELECTION(tabList)), 1);
    EXPECT_TRUE(atk_selection_is_child_selected(ATK_SELECTION(tabList), 1));
    AtkObject* chosen = atk_selection_ref_selection(ATK_SELECTION(tabList), 0);
    EXPECT_EQ(chosen, tabs[1]);
    if (chosen) g_object_unref(chosen);
    // The log follows the order of the tree: first tab, second tab, button. Here that also puts
    // the loss of the selection ahead of the gain.
    EXPECT_EQ(log.lines, (std::vector<std::string>{"الرئيسية selected-", "المواضيع selected+", "name تواصل"}));
    EXPECT_EQ(selectionChanges, 1) << "the tab list says its selection moved";

    log.lines.clear();
    this->itemA.SetActive(false);
    Frame();
    // The index is the place the item had before it went, and its name can still be read while the
    // signal runs.
    EXPECT_EQ(log.lines, (std::vector<std::string>{"remove 0 دورة البرمجة"}));
    EXPECT_EQ(Children(list).size(), 1u);
    EXPECT_TRUE(HasState(itemA, ATK_STATE_DEFUNCT)) << "a hidden object's old accessible is gone";
    EXPECT_EQ(atk_object_get_n_accessible_children(itemA), 0);
    g_object_unref(itemA);

    log.lines.clear();
    this->itemA.SetActive(true);
    Frame();
    ASSERT_EQ(log.lines, (std::vector<std::string>{"add 0 دورة البرمجة"}));
    EXPECT_NE(tree.Find(this->itemA), nullptr);

    log.lines.clear();
    Frame();
    EXPECT_TRUE(log.lines.empty()) << "an unchanged scene signals nothing";
    EXPECT_EQ(selectionChanges, 1);
    g_signal_handlers_disconnect_by_data(tabList, &selectionChanges);
    for (AtkObject* o : {tabs[0], tabs[1], top[1], list}) log.Forget(o);
}

TEST_F(TreeFixture, ClickActivatesAsEnterDoesAndFocusFollowsTheKeyboard) {
    Children(tree.Window());
    AtkObject* tab = tree.Find(second);
    ASSERT_TRUE(tab && ATK_IS_ACTION(tab));
    EXPECT_STREQ(atk_action_get_name(ATK_ACTION(tab), 0), "click");
    EXPECT_TRUE(atk_action_do_action(ATK_ACTION(tab), 0));
    EXPECT_EQ(secondClicks->clicks, 0) << "the click waits for the frame's input step";
    // Taking clears the notice, not the click: the second call says false, yet the next frame
    // still delivers it.
    EXPECT_TRUE(tree.TakeQueuedInput());
    EXPECT_FALSE(tree.TakeQueuedInput());
    Frame();
    EXPECT_EQ(secondClicks->clicks, 1);
    EXPECT_TRUE(atk_selection_add_selection(ATK_SELECTION(atk_object_get_parent(tab)), 1)) << "selecting a tab clicks it";
    Frame();
    EXPECT_EQ(secondClicks->clicks, 2);

    SignalLog log;
    AtkObject* buttonAtk = tree.Find(button);
    for (AtkObject* o : {tab, buttonAtk}) log.Watch(o);
    // Focus set in the engine shows up in ATK; the grab below goes the other way and reaches the
    // keyboard focus after a frame.
    engine.Keyboard().SetFocused(&second);
    Frame();
    EXPECT_TRUE(HasState(tab, ATK_STATE_FOCUSED));
    EXPECT_TRUE(atk_component_grab_focus(ATK_COMPONENT(buttonAtk)));
    Frame();
    EXPECT_EQ(engine.Keyboard().Focused(), &button);
    EXPECT_EQ(log.lines, (std::vector<std::string>{"المواضيع focused+", "المواضيع focused-", "تواصل معنا focused+"}))
        << "the old target loses the focus before the new one gains it";
    for (AtkObject* o : {tab, buttonAtk}) log.Forget(o);

    AtkObject* listAtk = tree.Find(list);
    EXPECT_FALSE(atk_component_grab_focus(ATK_COMPONENT(listAtk))) << "a list takes no focus";

    // Clears any notice left by the selection and the focus grab, so that the last check below
    // speaks just for the refused calls.
    tree.TakeQueuedInput();
    second.GetComponent<Semantics>()->stateSource = [] { return SemanticState{.disabled = true}; };
    scene.MarkChanged();
    Frame();
    EXPECT_FALSE(HasState(tab, ATK_STATE_ENABLED));
    EXPECT_FALSE(atk_action_do_action(ATK_ACTION(tab), 0)) << "as Enter, which never reaches a disabled target";
    EXPECT_FALSE(atk_component_grab_focus(ATK_COMPONENT(tab)));
    EXPECT_FALSE(tree.TakeQueuedInput());
}

TEST_F(TreeFixture, ASliderGivesItsRangeAndStepAndTakesAValueOnlyWhenTheUserCanSetIt) {
    SceneObject& slider = scene.CreateObject("Slider");
    slider.Rect().SetFrame(20, 400, 300, 48);
    float place = 40;
    std::vector<float> set;
    Semantics& s = Describe(slider, SemanticRole::slider, "موضع الفيديو");
    // The slider reads its value from place and setValue writes it back there, so a value set
    // through ATK can be read again.
    s.valueSource = [&place] { return std::optional<float>(place); };
    s.range = SemanticRange{0, 100, 5};
    s.setValue = [&](float v) {
        set.push_back(v);
        place = v;
    };
    SceneObject& shown = scene.CreateObject("ShownOnly");
    shown.Rect().SetFrame(20, 460, 300, 48);
    // A value but no range and no setter: shown, not adjustable.
    Describe(shown, SemanticRole::slider, "التقييم").value = 3;
    Frame();
    Children(tree.Window());

    AtkObject* atk = tree.Find(slider);
    ASSERT_TRUE(atk && ATK_IS_VALUE(atk));
    // The caller owns the range and frees it; an object without one gives null, as checked further
    // down.
    AtkRange* range = atk_value_get_range(ATK_VALUE(atk));
    ASSERT_TRUE(range);
    EXPECT_EQ(atk_range_get_lower_limit(range), 0);
    EXPECT_EQ(atk_range_get_upper_limit(range), 100);
    atk_range_free(range);
    EXPECT_EQ(atk_value_get_increment(ATK_VALUE(atk)), 5);
    atk_value_set_value(ATK_VALUE(atk), 65);
    EXPECT_TRUE(set.empty()) << "the value waits for the frame's input step";
    EXPECT_TRUE(tree.TakeQueuedInput());
    // Queued before a frame has run, so two values wait. The next frame delivers both in order: 65
    // as it is, 250 cut to the upper limit 100.
    atk_value_set_value(ATK_VALUE(atk), 250);
    Frame();
    EXPECT_EQ(set, (std::vector<float>{65, 100})) << "kept within the range";
    gdouble current = 0;
    atk_value_get_value_and_text(ATK_VALUE(atk), &current, nullptr);
    EXPECT_EQ(current, 100);

    AtkObject* shownAtk = tree.Find(shown);
    ASSERT_TRUE(shownAtk && ATK_IS_VALUE(shownAtk));
    EXPECT_EQ(atk_value_get_range(ATK_VALUE(shownAtk)), nullptr) << "a value that is only shown has no range";
    tree.TakeQueuedInput();
    atk_value_set_value(ATK_VALUE(shownAtk), 1);
    EXPECT_FALSE(tree.TakeQueuedInput());
}

TEST_F(TreeFixture, ExtentsAreScreenPixelsOfTheWindow) {
    Children(tree.Window());
    gint x, y, w, h;
    // The button's frame is (20, 60, 120, 48). Times 2 that is (40, 120, 240, 96), and the window
    // origin is added to the position but not to the size.
    atk_component_get_extents(ATK_COMPONENT(tree.Find(button)), &x, &y, &w, &h, ATK_XY_SCREEN);
    EXPECT_EQ((std::vector<gint>{x, y, w, h}), (std::vector<gint>{100 + 40, 50 + 120, 240, 96}));
    // Relative to the parent the origin drops out: the item is 100 units down its list, so 200
    // pixels.
    atk_component_get_extents(ATK_COMPONENT(tree.Find(itemB)), &x, &y, &w, &h, ATK_XY_PARENT);
    EXPECT_EQ((std::vector<gint>{x, y}), (std::vector<gint>{0, 200})) << "inside its list";
    atk_component_get_extents(ATK_COMPONENT(tree.Window()), &x, &y, &w, &h, ATK_XY_SCREEN);
    EXPECT_EQ((std::vector<gint>{x, y, w, h}), (std::vector<gint>{100, 50, 720, 1280}));
    // Back in scene units the point is (320, 600): inside the bar, which starts at y 576, and
    // inside the first tab, which starts at x 290. The result comes with a reference to give back.
    AtkObject* at = atk_component_ref_accessible_at_point(ATK_COMPONENT(tree.Window()), 100 + 640, 50 + 1200, ATK_XY_SCREEN);
    ASSERT_NE(at, nullptr);
    EXPECT_EQ(at, tree.Find(first)) << "the deepest object under the point";
    g_object_unref(at);
}

TEST_F(TreeFixture, AnnouncementsShowTheNotificationAgainEachTime) {
    std::vector<AtkObject*> top = Children(tree.Window());
    AtkObject* announcer = top.back();
    EXPECT_FALSE(HasState(announcer, ATK_STATE_SHOWING));
    SignalLog log;
    log.Watch(announcer);
    // The same text twice. The second call has to drop the showing state and set it again, because
    // a state that stays set would give a screen reader no new signal. The signals come from
    // within Announce, without a frame.
    tree.Announce("تم النسخ");
    tree.Announce("تم النسخ");
    EXPECT_TRUE(HasState(announcer, ATK_STATE_SHOWING));
    EXPECT_EQ(Name(announcer), "تم النسخ");
    std::vector<std::string> showing;
    for (const auto& line : log.lines)
        if (line.find("showing") != std::string::npos) showing.push_back(line);
    EXPECT_EQ(showing, (std::vector<std::string>{"تم النسخ showing+", "تم النسخ showing-", "تم النسخ showing+"}));
    log.Forget(announcer);
}

TEST_F(TreeFixture, AFieldReadsItsTextAndSignalsWhatTypingChanges) {
    SceneObject& object = scene.CreateObject("Field");
    object.Rect().SetFrame(20, 340, 320, 48);
    TextInput& field = object.AddComponent<TextInput>();
    Describe(object, SemanticRole::textInput, "رقم الواتساب");
    field.SetTextFromUser("كلمة");
    engine.RunFrame(1.0 / 60);
    Children(tree.Window());
    AtkObject* atk = tree.Find(object);
    ASSERT_TRUE(atk && ATK_IS_TEXT(atk));
    EXPECT_EQ(atk_object_get_role(atk), ATK_ROLE_ENTRY);
    EXPECT_EQ(Name(atk), "رقم الواتساب") << "named by its placeholder";
    // Counted in characters, not bytes: these 4 letters take 8 bytes in UTF-8.
    EXPECT_EQ(atk_text_get_character_count(ATK_TEXT(atk)), 4);

    std::vector<std::string> changes;
    auto record = +[](AtkText*, gint position, gint length, gchar* text, gpointer log) {
        static_cast<std::vector<std::string>*>(log)->push_back(std::to_string(position) + "+" + std::to_string(length) + " " + text);
    };
    auto recordRemove = +[](AtkText*, gint position, gint length, gchar* text, gpointer log) {
        static_cast<std::vector<std::string>*>(log)->push_back(std::to_string(position) + "-" + std::to_string(length) + " " + text);
    };
    g_signal_connect(atk, "text-insert", G_CALLBACK(record), &changes);
    g_signal_connect(atk, "text-remove", G_CALLBACK(recordRemove), &changes);
    // Each edit gets its own frame, because the signals come from Update, which sees just the
    // difference since the last one.
    field.TypeText(" ثانية");
    Frame();
    field.Backspace();
    Frame();
    field.SetTextFromUser("كلمات ثاني");
    Frame();
    // Typing adds 6 characters at position 4, which makes 10, and deleting takes the one at 9. The
    // replacement shares 3 letters at the start and 5 characters at the end with the old text, so
    // the 1 between them is removed at 3 and 2 are inserted there, the removal first.
    EXPECT_EQ(changes, (std::vector<std::string>{"4+6  ثانية", "9-1 ة", "3-1 ة", "3+2 ات"}))
        << "typing, deleting, and a replacement as the characters between the common start and end";
    g_signal_handlers_disconnect_by_data(atk, &changes);

    gchar* all = atk_text_get_text(ATK_TEXT(atk), 0, -1);
    EXPECT_STREQ(all, "كلمات ثاني");
    g_free(all);
    gint start = 0, end = 0;
    // Offset 7 lies in the second word, which follows 5 letters and a space: it starts at 6, and
    // the end, 10, is one past its last letter.
    gchar* word = atk_text_get_string_at_offset(ATK_TEXT(atk), 7, ATK_TEXT_GRANULARITY_WORD, &start, &end);
    EXPECT_STREQ(word, "ثاني");
    EXPECT_EQ(start, 6);
    EXPECT_EQ(end, 10);
    g_free(word);
    EXPECT_EQ(atk_text_get_caret_offset(ATK_TEXT(atk)), 10);
}

TEST(AccessibleRoles, EveryRoleAndState) {
    struct Case {
        SemanticRole role;
        AtkRole atk;
    } cases[] = {
        {SemanticRole::button, ATK_ROLE_PUSH_BUTTON}, {SemanticRole::tab, ATK_ROLE_PAGE_TAB},
        {SemanticRole::textInput, ATK_ROLE_ENTRY},    {SemanticRole::dropDown, ATK_ROLE_COMBO_BOX},
        {SemanticRole::list, ATK_ROLE_LIST},          {SemanticRole::listItem, ATK_ROLE_LIST_ITEM},
        {SemanticRole::image, ATK_ROLE_IMAGE},        {SemanticRole::heading, ATK_ROLE_HEADING},
        {SemanticRole::panel, ATK_ROLE_PANEL},        {SemanticRole::status, ATK_ROLE_STATUSBAR},
    };
    for (const Case& c : cases) EXPECT_EQ(AtkRoleFor(c.role), c.atk) << SemanticRoleName(c.role);

    auto has = [](const std::vector<AtkStateType>& states, AtkStateType s) {
        return std::find(states.begin(), states.end(), s) != states.end();
    };
    // Disabled takes away enabled, sensitive and focusable, yet the object is still shown and can
    // be read.
    auto disabled = AtkStatesFor(SemanticRole::button, {.disabled = true});
    EXPECT_FALSE(has(disabled, ATK_STATE_ENABLED));
    EXPECT_FALSE(has(disabled, ATK_STATE_SENSITIVE));
    EXPECT_FALSE(has(disabled, ATK_STATE_FOCUSABLE));
    EXPECT_TRUE(has(disabled, ATK_STATE_SHOWING));
    auto busy = AtkStatesFor(SemanticRole::status, {.busy = true});
    EXPECT_TRUE(has(busy, ATK_STATE_BUSY));
    EXPECT_FALSE(has(busy, ATK_STATE_FOCUSABLE));
    // An open or checked state comes with the matching ability, expandable or checkable, which
    // tells a reader that it can change.
    auto open = AtkStatesFor(SemanticRole::dropDown, {.expanded = true});
    EXPECT_TRUE(has(open, ATK_STATE_EXPANDABLE) && has(open, ATK_STATE_EXPANDED));
    auto checked = AtkStatesFor(SemanticRole::button, {.checked = true});
    EXPECT_TRUE(has(checked, ATK_STATE_CHECKABLE) && has(checked, ATK_STATE_CHECKED));
    auto field = AtkStatesFor(SemanticRole::textInput, {});
    EXPECT_TRUE(has(field, ATK_STATE_EDITABLE) && has(field, ATK_STATE_FOCUSABLE));
}

}

// A label nothing speaks for is static text; the bar's name names the tab list; a dialog
// that opens is modal: alone under the window with the announcer, the rest removed.
TEST_F(TreeFixture, StaticTextTheNamedTabListAndAModalDialog) {
    // A component with role none adds a name here, while the bar stays a tab list because of its
    // tabs.
    Describe(bar, SemanticRole::none, "التنقل بين الشاشات");
    SceneObject& caption = scene.CreateObject("Caption");
    caption.Rect().SetFrame(0, 330, 360, 24);
    caption.AddComponent<Text>().SetText("رصيدك من النقاط");
    // A caption inside a button is the button's name, not a text of its own.
    button.CreateChild("Label").AddComponent<Text>().SetText("تواصل معنا");
    SceneObject& dialog = scene.CreateObject("Dialog");
    dialog.Rect().SetFrame(20, 200, 320, 200);
    Describe(dialog, SemanticRole::dialog, "تواصل معنا");
    SceneObject& close = dialog.CreateChild("Close");
    close.Rect().SetFrame(16, 136, 288, 48);
    Describe(close, SemanticRole::button, "إغلاق");
    // Hidden for the first look, so that opening it later is a change the tree has to signal.
    dialog.SetActive(false);
    Frame();

    std::vector<AtkObject*> top = Children(tree.Window());
    std::vector<std::pair<AtkRole, std::string>> read;
    for (AtkObject* o : top) read.emplace_back(atk_object_get_role(o), Name(o));
    const std::vector<std::pair<AtkRole, std::string>> expected = {
        {ATK_ROLE_PAGE_TAB_LIST, "التنقل بين الشاشات"}, {ATK_ROLE_PUSH_BUTTON, "تواصل معنا"}, {ATK_ROLE_LIST, ""},
        {ATK_ROLE_STATIC, "رصيدك من النقاط"},            {ATK_ROLE_NOTIFICATION, ""}};
    EXPECT_EQ(read, expected);
    EXPECT_TRUE(Children(top[1]).empty()) << "the button's caption is not read twice";

    SignalLog log;
    log.Watch(tree.Window());
    dialog.SetActive(true);
    Frame();
    // Fetched again, since opening the dialog removed objects that the old list still points to.
    top = Children(tree.Window());
    ASSERT_EQ(top.size(), 2u) << "the dialog and the announcer";
    EXPECT_EQ(atk_object_get_role(top[0]), ATK_ROLE_DIALOG);
    EXPECT_TRUE(HasState(top[0], ATK_STATE_MODAL));
    ASSERT_EQ(Children(top[0]).size(), 1u);
    EXPECT_EQ(Name(Children(top[0])[0]), "إغلاق");
    // The button is reported at 1, its place with the tab list still ahead of it. The dialog bears
    // the same name but arrives as an add line, so it cannot match.
    EXPECT_NE(std::find(log.lines.begin(), log.lines.end(), "remove 1 تواصل معنا"), log.lines.end())
        << testing::PrintToString(log.lines);
    log.Forget(tree.Window());
}
