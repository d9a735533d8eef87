// The app at the reader's larger text sizes, measured by the renderer's own Pango layouts:
// in every screen state no label is cut or set smaller, each stays inside what holds it
// and on the screen, and every target keeps 48 × 48.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <memory>
#include <sstream>
#include <string>

#include "app/core/NotificationsManager.h"
#include "app/scene/AppTheme.h"
#include "engine/KeyboardFocus.h"
#include "engine/Semantics.h"
#include "engine/ui/Image.h"
#include "engine/ui/ScrollView.h"
#include "engine/ui/Text.h"
#include "engine/ui/TextInput.h"
#include "shell/render/ArabicFonts.h"
#include "shell/render/PangoTextMeasure.h"
#include "shell/render/PreviewScene.h"
#include "shell/render/TextPainter.h"
#include "tests/app/scene/ScreenStatesFixture.h"

namespace {

constexpr float pixelScale = 2;

void ForEachShown(SceneObject& object, const std::function<void(SceneObject&)>& visit) {
    if (!object.ActiveInHierarchy() || object.IsPendingDestroy()) return;
    visit(object);
    for (std::size_t i = 0; i < object.ChildCount(); ++i) ForEachShown(object.Child(i), visit);
}

bool InScrollView(const SceneObject& object) {
    for (const SceneObject* p = object.Parent(); p; p = p->Parent())
        if (p->GetComponent<ScrollView>()) return true;
    return false;
}

// What a label's lines must stay inside: the nearest drawn box around it (a button, a
// card, a row, a bar, a field) inside its scroll view, if any.
const SceneObject* Holder(const SceneObject& label) {
    for (const SceneObject* p = label.Parent(); p; p = p->Parent()) {
        if (p->GetComponent<ScrollView>()) return nullptr;
        const Image* image = p->GetComponent<Image>();
        if (image && image->IsEnabled() && image->GetColor().a > 0.05f) return p;
    }
    return nullptr;
}

bool Inside(Rect inner, Rect outer, float slack) {
    return inner.x >= outer.x - slack && inner.y >= outer.y - slack && inner.x + inner.width <= outer.x + outer.width + slack &&
           inner.y + inner.height <= outer.y + outer.height + slack;
}

}  // namespace

class LargerTextTest : public ScreenStatesFixture, public ::testing::WithParamInterface<float> {
protected:
    void SetUp() override {
        ArabicFontChoice font = ArabicFonts::Find();
        ASSERT_FALSE(font.family.empty()) << font.error;
        measure = std::make_unique<PangoTextMeasure>(font.family, pixelScale);
        painter = std::make_unique<TextPainter>(font.family);
        engine.SetFontScale(GetParam());
        engine.SetTextMeasure(measure.get());
        ScreenStatesFixture::SetUp();
    }

    // The invitation link as long as the demo's.
    void Configure(AppServices& services) override {
        services.config.dynamicLinkDomain = "college-demo.page.link";
        services.config.deepLinkHost = "college-demo.example";
    }

    std::vector<StateCase> AllStates() {
        std::vector<StateCase> states = States();
        UIManager* ui = &UIManager::Instance();
        states.push_back({"home filled", [this, ui] {
                              SignIn();
                              ui->GoToScreen("Home");
                              engine.RunFrame(frame);
                              ASSERT_TRUE(PreviewScene::FillAppHomeLists(scene(), 4));
                              ui->DisableLoader();
                          }});
        states.push_back({"topics", [this, ui] { SignIn(); ui->GoToScreen("Topics"); }});
        states.push_back({"offers", [this, ui] { SignIn(); ui->GoToScreen("Offers"); }});
        states.push_back({"alert panel", [] {
                              NotificationsManager::Instance().ShowAlert("حدث خطأ أثناء الاتصال، حاول مرة أخرى", "",
                                                                         "حسناً");
                          }});
        states.push_back({"country drop-down open", [this, ui] {
                              ui->OpenWhatsAppPanel();
                              engine.RunFrame(frame);
                              Named("CountryDropdown").GetComponent<Dropdown>()->Show();
                          }});
        // Last: nothing closes a service's content but its own close button. Placement names
        // are single Latin words, the longest of the demo's here.
        for (const char* placement : {"RewardedVideo", "WhatsAppChat"})
            states.push_back({placement, [this, placement] { surface.Show({"offerwall", placement}, {}); }});
        return states;
    }

    // The label as the renderer draws it in its box: whether it is cut, and where its lines go.
    struct Drawn {
        bool cut;
        Rect lines;
    };
    Drawn Draw(const Text& label, const std::string& text) {
        Rect box = label.Object().Rect().WorldRect();
        TextStyle style = TextPainter::StyleOf(label, label.FontSize() * engine.FontScale() * pixelScale);
        if (dynamic_cast<const TextInput*>(&label)) style.keepEnd = !style.wrap;
        TextPainter::Extent extent = painter->Lay(text, style, {box.width * pixelScale, box.height * pixelScale});
        Vec2 size{extent.size.x / pixelScale, extent.size.y / pixelScale};
        float y = box.y;
        if (label.VerticalAlign() == TextVerticalAlign::middle) y += (box.height - size.y) / 2;
        if (label.VerticalAlign() == TextVerticalAlign::bottom) y += box.height - size.y;
        return {extent.cut, {box.x, y, box.width, size.y}};
    }

    std::unique_ptr<PangoTextMeasure> measure;
    std::unique_ptr<TextPainter> painter;
};

TEST_P(LargerTextTest, NoLabelIsCutOrStandsOutOfItsBoxInAnyState) {
    const Rect screen{0, 0, AppTheme::screenWidth, AppTheme::screenHeight};
    for (const StateCase& state : AllStates()) {
        Enter(state);
        std::ostringstream faults;
        for (std::size_t i = 0; i < scene().RootCount(); ++i)
            ForEachShown(scene().Root(i), [&](SceneObject& o) {
                const Text* label = o.GetComponent<Text>();
                if (!label || !label->IsEnabled()) return;
                const auto* input = dynamic_cast<const TextInput*>(label);
                // A field keeps what is typed in view by scrolling; its placeholder must show whole.
                const std::string& text = input ? input->Placeholder() : label->GetText();
                if (text.empty() || (input && !input->GetText().empty())) return;
                Drawn drawn = Draw(*label, text);
                if (drawn.cut) faults << "\n  cut: " << o.Name() << " \"" << text << "\"";
                // A line may stand out of its box by a little, never out of what holds it.
                const SceneObject* holder = Holder(o);
                if (holder && !Inside(drawn.lines, holder->Rect().WorldRect(), 1))
                    faults << "\n  out of " << holder->Name() << ": " << o.Name() << " \"" << text << "\"";
                // What does not scroll must show on the screen.
                if (!InScrollView(o) && !Inside(drawn.lines, screen, 0))
                    faults << "\n  off the screen: " << o.Name() << " \"" << text << "\"";
            });
        // Nor do the cards, buttons and bars that hold them.
        for (std::size_t i = 0; i < scene().RootCount(); ++i)
            ForEachShown(scene().Root(i), [&](SceneObject& o) {
                const Image* image = o.GetComponent<Image>();
                if (!image || !image->IsEnabled() || image->GetColor().a <= 0.05f || InScrollView(o)) return;
                if (!Inside(o.Rect().WorldRect(), screen, 0.5f)) faults << "\n  box off the screen: " << o.Name();
            });
        EXPECT_TRUE(faults.str().empty()) << "at " << GetParam() << "x, " << state.name << ":" << faults.str();
    }
}

TEST_P(LargerTextTest, EveryTargetStaysLargeEnoughInEveryState) {
    for (const StateCase& state : AllStates()) {
        Enter(state);
        for (SceneObject* target : engine.Keyboard().Targets()) {
            Rect r = target->Rect().WorldRect();
            EXPECT_GE(r.width, 48) << GetParam() << "x, " << state.name << ": " << target->Name();
            EXPECT_GE(r.height, 48) << GetParam() << "x, " << state.name << ": " << target->Name();
        }
    }
}

// Rows that grew push the ones below them down: no target lies over another, so a tap
// lands where the reader sees it. Only what shows of a target in its scroll view counts.
TEST_P(LargerTextTest, NoTargetLiesOverAnotherInAnyState) {
    auto shown = [](const SceneObject& target) {
        Rect r = target.Rect().WorldRect();
        for (const SceneObject* p = target.Parent(); p; p = p->Parent()) {
            if (!p->GetComponent<ScrollView>()) continue;
            Rect v = p->Rect().WorldRect();
            float left = std::max(r.x, v.x), top = std::max(r.y, v.y);
            float right = std::min(r.x + r.width, v.x + v.width), bottom = std::min(r.y + r.height, v.y + v.height);
            r = {left, top, std::max(0.f, right - left), std::max(0.f, bottom - top)};
        }
        return r;
    };
    auto within = [](const SceneObject& inner, const SceneObject& outer) {
        for (const SceneObject* p = inner.Parent(); p; p = p->Parent())
            if (p == &outer) return true;
        return false;
    };
    for (const StateCase& state : AllStates()) {
        Enter(state);
        std::vector<SceneObject*> targets = engine.Keyboard().Targets();
        for (std::size_t i = 0; i < targets.size(); ++i)
            for (std::size_t j = i + 1; j < targets.size(); ++j) {
                if (within(*targets[i], *targets[j]) || within(*targets[j], *targets[i])) continue;
                Rect a = shown(*targets[i]), b = shown(*targets[j]);
                float w = std::min(a.x + a.width, b.x + b.width) - std::max(a.x, b.x);
                float h = std::min(a.y + a.height, b.y + b.height) - std::max(a.y, b.y);
                EXPECT_FALSE(w > 1 && h > 1) << GetParam() << "x, " << state.name << ": " << targets[i]->Name()
                                             << " and " << targets[j]->Name() << " overlap by " << w << " x " << h;
            }
    }
}

// The navigation labels never run into each other: each stays inside its own button.
TEST_P(LargerTextTest, TabLabelsStayInsideTheirOwnButtons) {
    SignIn();
    UIManager::Instance().GoToScreen("Home");
    engine.RunFrame(frame);
    engine.UpdateLayout();
    for (const char* name : {"HomeButton", "TopicsButton", "CoursesButton", "OffersButton", "ProfileButton"}) {
        SceneObject& button = Named(name);
        const Text& label = *button.FindChild("Label")->GetComponent<Text>();
        Drawn drawn = Draw(label, label.GetText());
        EXPECT_FALSE(drawn.cut) << name;
        // At 1.3 every label keeps its full size; at 2 the bar may set its labels a little
        // smaller, all alike, rather than break a word.
        if (GetParam() <= 1.3f)
            EXPECT_FLOAT_EQ(label.FontSize(), AppTheme::navigationLabelText) << name;
        else
            EXPECT_GE(label.FontSize(), AppTheme::navigationLabelText * 0.75f) << name;
        Rect own = button.Rect().WorldRect();
        EXPECT_TRUE(Inside(drawn.lines, own, 0.5f)) << name;
        // The screens end where the grown bar starts, and so does each screen in them.
        const float barTop = Named("NavigationBar").Rect().WorldRect().y + 0.01f;
        SceneObject& screens = Named("Screens");
        EXPECT_LE(screens.Rect().WorldRect().y + screens.Rect().Height(), barTop);
        for (std::size_t i = 0; i < screens.ChildCount(); ++i) {
            Rect r = screens.Child(i).Rect().WorldRect();
            EXPECT_LE(r.y + r.height, barTop) << screens.Child(i).Name();
        }
    }
}

// Every text field grows with its text: its box holds a line of the text (typed or not)
// with room above and below, and the input stays inside its box.
TEST_P(LargerTextTest, TextFieldsGrowWithTheirText) {
    for (const StateCase& state : AllStates()) {
        Enter(state);
        for (std::size_t i = 0; i < scene().RootCount(); ++i)
            ForEachShown(scene().Root(i), [&](SceneObject& o) {
                TextInput* input = o.GetComponent<TextInput>();
                if (!input || !input->IsEnabled()) return;
                const SceneObject* box = o.Parent();
                ASSERT_NE(box, nullptr);
                ASSERT_NE(box->Name().find("Field"), std::string::npos) << state.name << ": " << o.Name() << " sits in its box";
                // Empty (its placeholder shows), then with Arabic, Latin letters and digits typed.
                for (const std::string& typed : {std::string(), std::string("ابجد 0123456789 name@example.com")}) {
                    input->SetTextFromUser(typed);
                    engine.UpdateLayout();
                    const std::string shown = input->GetText().empty() ? input->Placeholder() : input->GetText();
                    TextStyle style = TextPainter::StyleOf(*input, input->FontSize() * engine.FontScale() * pixelScale);
                    const float line = painter->Lay(shown, style, {1e5f, 0}).size.y / pixelScale;
                    EXPECT_GE(box->Rect().Height(), line + 2 * AppTheme::grid - 0.5f)
                        << state.name << ": " << o.Name() << " with \"" << shown << "\"";
                }
                input->SetTextFromUser("");
                EXPECT_TRUE(Inside(o.Rect().WorldRect(), box->Rect().WorldRect(), 0.5f)) << state.name << ": " << o.Name();
            });
    }
}

// A header title never breaks a word (nor hyphenates it): a word too wide beside the
// header's buttons is set a little smaller instead.
TEST_P(LargerTextTest, HeaderTitlesKeepTheirWordsWhole) {
    SignIn();
    for (const char* screen : {"Home", "Topics", "Courses", "Offers", "Profile", "Course"}) {
        UIManager::Instance().GoToScreen(screen);
        engine.RunFrame(frame);
        engine.UpdateLayout();
        const Text& title = *Named("HeaderTitle").GetComponent<Text>();
        const float room = title.Object().Rect().Width();
        EXPECT_LE(measure->WidestWord(title, title.FontSize() * engine.FontScale()), room + 0.5f)
            << screen << ": \"" << title.GetText() << "\" at " << GetParam();
        EXPECT_GE(title.FontSize(), AppTheme::titleText * 0.75f) << screen;
    }
}

// The header's buttons stay on the middle of a header grown by its title (one line or two).
TEST_P(LargerTextTest, HeaderButtonsStayOnTheMiddleOfTheHeader) {
    SignIn();
    for (const char* screen : {"Home", "Courses", "Profile"}) {
        UIManager::Instance().GoToScreen(screen);
        engine.RunFrame(frame);
        engine.UpdateLayout();
        const Rect header = Named("Header").Rect().WorldRect();
        for (const char* button : {"ChatButton", "CourseSearchButton"}) {
            if (!Shown(button)) continue;
            const Rect r = Named(button).Rect().WorldRect();
            EXPECT_NEAR(r.y + r.height / 2, header.y + header.height / 2, 0.5f)
                << screen << ": " << button << " in a header " << header.height << " high at " << GetParam();
        }
    }
}

// A dialog's card stays between the header and the bar, whose buttons it would otherwise
// hide, its top (title) in view; what does not fit scrolls.
TEST_P(LargerTextTest, DialogCardsStayBetweenTheHeaderAndTheBar) {
    for (const StateCase& state : AllStates()) {
        Enter(state);
        for (const char* panel : {"ChatPanel", "ExitPanel", "WhatsAppPanel", "InvitationPanel", "NotificationPanel",
                                  "CertificateForm", "AlertPanel"}) {
            if (!Shown(panel)) continue;
            const Rect header = Named("Header").Rect().WorldRect();
            const Rect bar = Named("NavigationBar").Rect().WorldRect();
            const Rect room = Named(std::string(panel) + "Room").Rect().WorldRect();
            const Rect card = Named(std::string(panel) + "Card").Rect().WorldRect();
            EXPECT_GE(room.y, header.y + header.height - 0.5f) << state.name << ": " << panel;
            EXPECT_LE(room.y + room.height, bar.y + 0.5f) << state.name << ": " << panel;
            EXPECT_GE(card.y, room.y - 0.5f) << state.name << ": " << panel << " keeps its title in view";
            EXPECT_LT(card.y, bar.y) << state.name << ": " << panel;
        }
    }
}

// A dialog opens with all of its buttons in view, its close button included: none has to
// be scrolled to first.
TEST_P(LargerTextTest, DialogButtonsShowAsTheDialogOpens) {
    for (const StateCase& state : AllStates()) {
        Enter(state);
        for (const char* panel : {"ChatPanel", "ExitPanel", "WhatsAppPanel", "InvitationPanel", "NotificationPanel",
                                  "CertificateForm", "AlertPanel"}) {
            if (!Shown(panel)) continue;
            const Rect room = Named(std::string(panel) + "Room").Rect().WorldRect();
            for (SceneObject* target : engine.Keyboard().Targets()) {
                // A drop-down's open list scrolls by itself.
                bool ownScroll = false;
                for (const SceneObject* p = target->Parent(); p && p->Name() != std::string(panel) + "Room"; p = p->Parent())
                    ownScroll = ownScroll || p->GetComponent<ScrollView>();
                if (ownScroll) continue;
                Rect r = target->Rect().WorldRect();
                EXPECT_TRUE(Inside(r, room, 0.5f)) << GetParam() << "x, " << state.name << ": " << target->Name() << " at y "
                                                   << r.y << " to " << r.y + r.height << ", the room ends at "
                                                   << room.y + room.height;
            }
        }
    }
}

// A label that grew never runs under a button of its own screen, bar or panel (which is
// drawn over it): what grows pushes the buttons below it down. Only ink counts, and only
// what shows of it in its scroll view.
TEST_P(LargerTextTest, NoLabelRunsUnderAButtonInAnyState) {
    auto layer = [](const SceneObject& o) {
        const SceneObject* l = &o;
        while (l->Parent() && l->Parent()->Name() != "Canvas") l = l->Parent();
        return l;
    };
    auto clip = [](const SceneObject& o, Rect r) {
        for (const SceneObject* p = o.Parent(); p; p = p->Parent()) {
            if (!p->GetComponent<ScrollView>()) continue;
            Rect v = p->Rect().WorldRect();
            float left = std::max(r.x, v.x), top = std::max(r.y, v.y);
            float right = std::min(r.x + r.width, v.x + v.width), bottom = std::min(r.y + r.height, v.y + v.height);
            r = {left, top, std::max(0.f, right - left), std::max(0.f, bottom - top)};
        }
        return r;
    };
    for (const StateCase& state : AllStates()) {
        Enter(state);
        const std::vector<SceneObject*> targets = engine.Keyboard().Targets();
        std::ostringstream faults;
        for (std::size_t i = 0; i < scene().RootCount(); ++i)
            ForEachShown(scene().Root(i), [&](SceneObject& o) {
                const Text* label = o.GetComponent<Text>();
                if (!label || !label->IsEnabled() || label->GetText().empty() || dynamic_cast<const TextInput*>(label)) return;
                Drawn drawn = Draw(*label, label->GetText());
                TextStyle style = TextPainter::StyleOf(*label, label->FontSize() * engine.FontScale() * pixelScale);
                const float ink = painter->Lay(label->GetText(), style, {drawn.lines.width * pixelScale, 0}).size.x / pixelScale;
                Rect lines = drawn.lines;
                const bool atRight = (label->Align() == TextAlign::start) == label->IsRightToLeft();
                if (label->Align() == TextAlign::center) lines.x += (lines.width - ink) / 2;
                else if (atRight) lines.x += lines.width - ink;
                lines.width = std::min(ink, lines.width);
                lines = clip(o, lines);
                for (SceneObject* target : targets) {
                    bool own = false;
                    for (const SceneObject* p = &o; p && !own; p = p->Parent()) own = p == target;
                    if (own || layer(*target) != layer(o)) continue;
                    Rect b = clip(*target, target->Rect().WorldRect());
                    float w = std::min(lines.x + lines.width, b.x + b.width) - std::max(lines.x, b.x);
                    float h = std::min(lines.y + lines.height, b.y + b.height) - std::max(lines.y, b.y);
                    if (w > 1 && h > 1) faults << "\n  " << o.Name() << " \"" << label->GetText() << "\" under " << target->Name();
                }
            });
        EXPECT_TRUE(faults.str().empty()) << "at " << GetParam() << "x, " << state.name << ":" << faults.str();
    }
}

// Five labels side by side read as five, not as one phrase: the ink of neighbouring
// labels stays well over a space apart.
TEST_P(LargerTextTest, TabLabelsKeepClearOfEachOther) {
    SignIn();
    UIManager::Instance().GoToScreen("Home");
    engine.RunFrame(frame);
    engine.UpdateLayout();
    std::vector<std::pair<float, float>> inks;  // left and right edge of each label's widest line
    for (const char* name : {"HomeButton", "TopicsButton", "CoursesButton", "OffersButton", "ProfileButton"}) {
        const Text& label = *Named(name).FindChild("Label")->GetComponent<Text>();
        Rect box = label.Object().Rect().WorldRect();
        TextStyle style = TextPainter::StyleOf(label, label.FontSize() * engine.FontScale() * pixelScale);
        float ink = painter->Lay(label.GetText(), style, {box.width * pixelScale, box.height * pixelScale}).size.x / pixelScale;
        float middle = box.x + box.width / 2;
        inks.push_back({middle - ink / 2, middle + ink / 2});
    }
    const float gap = 12 * engine.FontScale() / 2;
    for (std::size_t i = 1; i < inks.size(); ++i)
        EXPECT_GE(inks[i - 1].first - inks[i].second, gap) << "between tabs " << i - 1 << " and " << i << " at " << GetParam();
}

INSTANTIATE_TEST_SUITE_P(FontScales, LargerTextTest, ::testing::Values(1.3f, 2.0f),
                         [](const ::testing::TestParamInfo<float>& info) {
                             return "x" + std::to_string(static_cast<int>(std::lround(info.param * 10)));
                         });
