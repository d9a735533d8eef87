// What a screen reader and a keyboard user get from the app's scene: roles and Arabic
// labels on every shown target, the selected tab, live regions, Tab order, activation by
// Enter, touch target sizes and text contrast against what is drawn under each text.

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <string>
#include <vector>

#include "app/core/UIManager.h"
#include "app/profile/ProfileManager.h"
#include "app/course/CourseScreenManager.h"
#include "engine/KeyboardFocus.h"
#include "engine/SemanticTree.h"
#include "engine/Semantics.h"
#include "engine/ui/Dropdown.h"
#include "engine/ui/TextInput.h"
#include "tests/app/scene/ScreenStatesFixture.h"

namespace {

// Checks the running app scene for accessibility, with colour maths for the contrast tests and key
// presses for the focus tests. Channel turns an sRGB component into linear light, Luminance weighs
// the three into one brightness, and Contrast compares two brightnesses as WCAG defines it.
// DrawnAt walks the shown objects and blends the fills at one point, so a text is judged against
// the colours drawn there. The focus tests queue a key, run one frame and then read the engine's
// keyboard state, while the others read the semantics attached to objects.
double Channel(float v) {
    double c = std::clamp(v, 0.f, 1.f);
    return c <= 0.04045 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4);
}
double Luminance(Color c) { return 0.2126 * Channel(c.r) + 0.7152 * Channel(c.g) + 0.0722 * Channel(c.b); }
// The lighter colour goes on top, so the argument order does not matter. The result runs from 1
// for equal colours to 21 for black on white: (1 + 0.05) / (0 + 0.05).
double Contrast(Color a, Color b) {
    double la = Luminance(a), lb = Luminance(b);
    return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}
// Blends by the alpha of the top colour and treats the lower one as opaque, whatever its alpha, so
// the result can serve as the base of the next blend.
Color Over(Color top, Color under) {
    float a = std::clamp(top.a, 0.f, 1.f);
    return {top.r * a + under.r * (1 - a), top.g * a + under.g * (1 - a), top.b * a + under.b * (1 - a), 1};
}

// Visits a parent before its children and the children in index order, which DrawnAt takes as the
// drawing order. A hidden or dying object ends the walk for its whole subtree.
void ForEachShown(SceneObject& object, const std::function<void(SceneObject&)>& visit) {
    if (!object.ActiveInHierarchy() || object.IsPendingDestroy()) return;
    visit(object);
    for (std::size_t i = 0; i < object.ChildCount(); ++i) ForEachShown(object.Child(i), visit);
}

}  // namespace

class AccessibilityTest : public ScreenStatesFixture {
protected:
    void ForEachShownObject(const std::function<void(SceneObject&)>& visit) {
        for (std::size_t i = 0; i < scene().RootCount(); ++i) ForEachShown(scene().Root(i), visit);
    }

    // A fill drawn after the text at the sampled point. The list keeps drawing order, and the
    // contrast test must blend it in that order.
    struct Overlay {
        Color color;
        bool modal;  // a shown panel's dim or card: what lies under it is inactive
    };

    // Starts at the object itself, so the dialog object counts as inside its own panel. It checks
    // only the role, not visibility; DrawnAt passes it objects that the shown-only walk has
    // reached.
    static bool InShownPanel(const SceneObject& o) {
        for (const SceneObject* p = &o; p; p = p->Parent())
            if (const Semantics* s = p->GetComponent<Semantics>(); s && s->role == SemanticRole::dialog) return true;
        return false;
    }

    // Plain colour fills drawn at the point, in drawing order: what lies under a text
    // (those drawn before it) and what covers it (those drawn after it, over it).
    Color DrawnAt(Vec2 point, const SceneObject* upTo, std::vector<Overlay>* overlays) {
        // Opaque white is the base, so a point that no fill covers counts as white.
        Color under{1, 1, 1, 1};
        bool past = false;
        ForEachShownObject([&](SceneObject& o) {
            // From here on fills lie above the text. The return skips only this object's own
            // image; the walk still goes on to its children.
            if (&o == upTo) {
                past = true;
                return;
            }
            const Image* image = o.GetComponent<Image>();
            // Images with a sprite or a partial fill are passed over, since one colour cannot tell
            // what they draw at the point.
            if (!image || !image->IsEnabled() || !image->Sprite().empty() || image->IsFilled()) return;
            if (!o.Rect().WorldRect().Contains(point)) return;
            // Before the text, fills collapse into one colour. After it they are kept apart,
            // because the caller must blend each over both text and background. The text's own
            // descendants and fully transparent fills are not covers, and a cover is modal only
            // when it is in a dialog and the text is not.
            if (!past)
                under = Over(image->GetColor(), under);
            else if (overlays && !o.IsDescendantOf(*upTo) && image->GetColor().a > 0)
                overlays->push_back({image->GetColor(), InShownPanel(o) && !InShownPanel(*upTo)});
        });
        return under;
    }

    std::vector<std::string> TabOrder() {
        std::vector<std::string> names;
        for (SceneObject* o : engine.Keyboard().Targets()) names.push_back(o->Name());
        return names;
    }

    // The frame runs at once, so the key's effect can be checked right after the call, and
    // successive presses land in separate frames.
    void Key(NavigationKey key) {
        engine.QueueKey(key);
        engine.RunFrame(frame);
    }
};

TEST_F(AccessibilityTest, NavigationButtonsAreTabsAndTheShownScreenIsSelected) {
    SignIn();
    UIManager::Instance().GoToScreen("Topics");
    engine.RunFrame(frame);
    std::vector<std::pair<std::string, bool>> tabs;
    for (const char* name : {"HomeButton", "TopicsButton", "CoursesButton", "OffersButton", "ProfileButton"}) {
        const Semantics* s = Named(name).GetComponent<Semantics>();
        ASSERT_NE(s, nullptr) << name;
        EXPECT_EQ(s->role, SemanticRole::tab) << name;
        tabs.emplace_back(s->Label(), s->State().selected);
    }
    EXPECT_EQ(tabs[0].first, "الرئيسية");
    EXPECT_FALSE(tabs[0].second);
    EXPECT_TRUE(tabs[1].second) << "the topics tab is the selected one";
    // Starts at 2 because the first two tabs are checked above; together the checks allow just one
    // selected tab.
    for (std::size_t i = 2; i < tabs.size(); ++i) EXPECT_FALSE(tabs[i].second);
}

TEST_F(AccessibilityTest, IconButtonsAndTheLoaderSpeakArabic) {
    struct Case {
        const char* name;
        SemanticRole role;
        const char* label;
    };
    const Case cases[] = {
        {"ChatButton", SemanticRole::button, "تواصل معنا"},
        {"CourseSearchButton", SemanticRole::button, "البحث عن دورة"},
        {"CourseSearchSubmit", SemanticRole::button, "ابحث"},
        {"VideoCloseButton", SemanticRole::button, "إغلاق الفيديو"},
        {"Loader", SemanticRole::status, "جاري التحميل"},
    };
    for (const Case& c : cases) {
        const Semantics* s = Named(c.name).GetComponent<Semantics>();
        ASSERT_NE(s, nullptr) << c.name;
        EXPECT_EQ(s->role, c.role) << c.name;
        EXPECT_EQ(s->Label(), c.label) << c.name;
    }
    EXPECT_TRUE(Named("Loader").GetComponent<Semantics>()->State().busy);
}

TEST_F(AccessibilityTest, TheSemanticTreeLeavesHiddenObjectsOutAndNestsListsAndPanels) {
    UIManager::Instance().OpenChatPanel();
    engine.RunFrame(frame);
    std::vector<const SemanticNode*> panels;
    std::function<void(const std::vector<SemanticNode>&)> walk = [&](const std::vector<SemanticNode>& nodes) {
        for (const SemanticNode& n : nodes) {
            EXPECT_NE(n.name, "ExitPanel") << "hidden panels are not read";
            if (n.role == SemanticRole::dialog) panels.push_back(&n);
            walk(n.children);
        }
    };
    // Kept in a local because the panels list holds pointers into its nodes; it must live,
    // unchanged, until the last check.
    std::vector<SemanticNode> tree = BuildSemanticTree(scene());
    walk(tree);
    ASSERT_EQ(panels.size(), 1u);
    EXPECT_EQ(panels[0]->name, "ChatPanel");
    EXPECT_FALSE(panels[0]->label.empty()) << "a panel is named by its title";
    std::vector<std::string> inside;
    // Takes direct children only, so the button must sit immediately under the panel's node, not
    // deeper.
    for (const SemanticNode& n : panels[0]->children) inside.push_back(n.name);
    EXPECT_NE(std::find(inside.begin(), inside.end(), "WhatsAppChatButton"), inside.end());
}

TEST_F(AccessibilityTest, TabFollowsReadingOrderRightToLeftAndStaysInsideTheTopPanel) {
    engine.UpdateLayout();
    std::vector<std::string> login = TabOrder();
    // The header first, then the screen's buttons top to bottom, then the tabs from the right.
    std::vector<std::string> expected = {"ChatButton",   "FacebookLoginButton", "GoogleLoginButton", "HomeButton",
                                         "TopicsButton", "CoursesButton",       "OffersButton",      "ProfileButton"};
    EXPECT_EQ(login, expected);

    UIManager::Instance().OpenExitPanel();
    engine.RunFrame(frame);
    // Cancel sits at the right of a right-to-left card, so it comes first.
    EXPECT_EQ(TabOrder(), (std::vector<std::string>{"ExitCancelButton", "ExitConfirmButton"}));
    Key(NavigationKey::tab);
    EXPECT_EQ(engine.Keyboard().Focused()->Name(), "ExitCancelButton");
    // With two targets, the first press moves to ExitConfirmButton and the second wraps round to
    // ExitCancelButton.
    Key(NavigationKey::tab);
    Key(NavigationKey::tab);
    EXPECT_EQ(engine.Keyboard().Focused()->Name(), "ExitCancelButton") << "Tab wraps within the panel";
    // Going back from the first target wraps to the last one.
    Key(NavigationKey::shiftTab);
    EXPECT_EQ(engine.Keyboard().Focused()->Name(), "ExitConfirmButton");
    Key(NavigationKey::right);
    EXPECT_EQ(engine.Keyboard().Focused()->Name(), "ExitCancelButton") << "right moves back along the row";
}

TEST_F(AccessibilityTest, EnterAndSpaceActivateAsATapDoes) {
    UIManager::Instance().DisableLoader();
    engine.RunFrame(frame);
    Key(NavigationKey::tab);
    // Stops the test if focus is elsewhere, as Enter would then activate another target and the
    // next check would mean nothing.
    ASSERT_EQ(engine.Keyboard().Focused()->Name(), "ChatButton");
    Key(NavigationKey::enter);
    EXPECT_TRUE(Shown("ChatPanel"));
    Key(NavigationKey::tab);
    ASSERT_EQ(engine.Keyboard().Focused()->Name(), "WhatsAppChatButton");
    Key(NavigationKey::space);
    ASSERT_FALSE(system.openedUrls.empty());
    // Searching backwards from position 0 can match only at the start, so this is a prefix test.
    EXPECT_EQ(system.openedUrls.back().rfind("whatsapp://send?phone=", 0), 0u);
}

TEST_F(AccessibilityTest, TabIntoAFieldStartsTypingThereAndTheDropDownOpensAsAPanel) {
    UIManager::Instance().OpenWhatsAppPanel();
    engine.RunFrame(frame);
    std::vector<std::string> order = TabOrder();
    ASSERT_GE(order.size(), 3u);
    EXPECT_EQ(order[0], "CountryDropdown");
    EXPECT_EQ(order[1], "WhatsAppInput");
    // The first press reaches the country list and the second the input, matching the order
    // checked above.
    Key(NavigationKey::tab);
    Key(NavigationKey::tab);
    TextInput* input = Named("WhatsAppInput").GetComponent<TextInput>();
    EXPECT_TRUE(input->IsFocused());
    Key(NavigationKey::tab);
    EXPECT_FALSE(input->IsFocused()) << "leaving the field ends its editing";
}

TEST_F(AccessibilityTest, EveryShownTargetIsLargeEnoughAndLabelledInEveryState) {
    for (const StateCase& state : States()) {
        Enter(state);
        // The targets are fetched anew after each state is entered, since they differ with what is
        // shown.
        for (SceneObject* target : engine.Keyboard().Targets()) {
            Rect r = target->Rect().WorldRect();
            EXPECT_GE(r.width, 48) << state.name << ": " << target->Name();
            EXPECT_GE(r.height, 48) << state.name << ": " << target->Name();
            EXPECT_FALSE(target->GetComponent<Semantics>()->Label().empty()) << state.name << ": " << target->Name();
        }
    }
}

TEST_F(AccessibilityTest, EveryTextKeepsItsContrastOverWhatIsDrawnUnderItInEveryState) {
    for (const StateCase& state : States()) {
        Enter(state);
        ForEachShownObject([&](SceneObject& o) {
            const Text* text = o.GetComponent<Text>();
            // Empty texts draw nothing to measure, and input fields are left out of this check.
            // Returning ends the check for this object only.
            if (!text || !text->IsEnabled() || text->GetText().empty() || dynamic_cast<const TextInput*>(text)) return;
            Rect box = o.Rect().WorldRect();
            if (box.width <= 0 || box.height <= 0) return;
            // The centre stands for the whole text: a fill that covers only an edge of the box is
            // not taken into account.
            Vec2 point = box.Center();
            std::vector<Overlay> overlays;
            Color under = DrawnAt(point, &o, &overlays);
            // A translucent text shows part of its background, so its visible colour is the blend.
            Color ink = Over(text->GetColor(), under);
            for (const Overlay& over : overlays) {
                // Behind a modal panel a text is inactive; under an opaque cover it is not seen.
                if (over.modal || over.color.a >= 1) return;
                // A cover tints text and background alike and so lowers their contrast. Black on
                // white is 21, but under a black cover of alpha 0.25 the white drops to 0.75 and
                // the ratio to about 11.5.
                under = Over(over.color, under);
                ink = Over(over.color, ink);
            }
            // WCAG asks less of large text: 24 px, or 18.66 px when bold. Bold text at 20 px needs
            // 3, while regular text at 20 px needs 4.5.
            const bool large = text->FontSize() >= 24 || (text->Bold() && text->FontSize() >= 18.66f);
            EXPECT_GE(Contrast(ink, under), large ? 3.0 : 4.5) << state.name << ": " << o.Name() << " \"" << text->GetText() << "\"";
        });
    }
}

TEST_F(AccessibilityTest, FieldOutlinesStandOutFromTheirCard) {
    for (const char* name : {"WhatsAppInputField", "CourseSearchField"}) {
        const Image* box = Named(name).GetComponent<Image>();
        ASSERT_NE(box, nullptr) << name;
        // The outline colour matters only if an outline has some width.
        ASSERT_GT(box->OutlineWidth(), 0) << name;
        EXPECT_GE(Contrast(box->OutlineColor(), Color{1, 1, 1, 1}), 3.0) << name;
        EXPECT_GE(Contrast(box->OutlineColor(), box->GetColor()), 3.0) << name;
        // Black at 64/255, about 0.25, so a white fill becomes about 0.75. The outline must keep
        // its 3 to 1 against the fill when both are darkened this way.
        Color dim = Color::FromBytes(0, 0, 0, 0x40);
        EXPECT_GE(Contrast(Over(dim, box->OutlineColor()), Over(dim, box->GetColor())), 3.0) << name << " under the dim";
    }
}
