#include <string>

#include "app/core/Texts.h"
#include "app/core/UIManager.h"
#include "app/scene/AccessibleLabels.h"
#include "app/scene/AppSceneObjects.h"
#include "app/scene/SceneBuilders.h"
#include "app/scene/SceneParts.h"
#include "app/scene/bars/NavigationBarLayout.h"
#include "engine/SceneObject.h"
#include "engine/ui/ColumnFlow.h"
#include "engine/ui/FitToTallest.h"
#include "engine/ui/Image.h"

using namespace SceneBuilders;
using T = AppTheme;

namespace {

struct NavButtonSpec {
    const char* name;
    const char* screen;
    const char* icon;
    const char* label;
    Ref<SceneObject> AppSceneObjects::*field;
    float width;
};

// The profile label is the longest; its button takes some of the room the short labels
// leave, so every label shows whole, at the same size, clear of the screen's edge.
constexpr float navButtonWidth = 70;
constexpr float profileNavButtonWidth = T::screenWidth - 4 * navButtonWidth;

}

void BuildNavigationBar(SceneObject& canvas, AppSceneObjects& o) {
    SceneObject& bar = canvas.CreateChild("NavigationBar");
    bar.Rect().StretchWidth(T::screenHeight - T::navigationBarHeight, T::navigationBarHeight);
    AddImage(bar, "", T::surface, true);
    // No node of its own: it names the tab list its buttons make.
    Describe(bar, SemanticRole::none, AccessibleLabels::navigation);
    // Grows upwards from the screen's bottom edge, as tall as its tallest button.
    if (ForLargerText(bar)) {
        FitToTallest& fit = bar.AddComponent<FitToTallest>();
        fit.source = &bar;
        fit.upward = true;
        bar.AddComponent<NavigationBarLayout>();
    }
    // Right to left: Home at the right end.
    const NavButtonSpec buttons[] = {
        {"HomeButton", "Home", "icon_home", Texts::homeTitle, &AppSceneObjects::homeButton, navButtonWidth},
        {"TopicsButton", "Topics", "icon_topics", Texts::topicsTitle, &AppSceneObjects::topicsButton, navButtonWidth},
        {"CoursesButton", "Courses", "icon_courses", Texts::coursesTitle, &AppSceneObjects::coursesButton,
         navButtonWidth},
        {"OffersButton", "Offers", "icon_points", Texts::offersTitle, &AppSceneObjects::offersButton, navButtonWidth},
        {"ProfileButton", "Profile", "icon_profile", Texts::profileTitle, &AppSceneObjects::profileButton,
         profileNavButtonWidth},
    };
    float right = T::screenWidth;
    for (const NavButtonSpec& spec : buttons) {
        const float width = spec.width;
        right -= width;
        SceneObject& button = bar.CreateChild(spec.name);
        button.Rect().SetFrame(right, 0, width, T::navigationBarHeight);
        SceneObject& icon = button.CreateChild("Icon");
        // Centred across the button, whose width may follow its label.
        icon.Rect().SetAnchors({0.5f, 0}, {0.5f, 0});
        icon.Rect().SetPivot({0.5f, 0});
        icon.Rect().SetAnchoredPosition({0, T::grid + 2});
        icon.Rect().SetSizeDelta({24, 24});
        AddImage(icon, spec.icon, T::inactiveIcon, false);
        SceneObject& label = button.CreateChild("Label");
        label.Rect().StretchWidth(T::grid * 5 - 2, 16, 1, 1);
        AddLabel(label, spec.label, T::navigationLabelText, T::inactiveIcon, true, TextAlign::center);
        // A label of larger text wraps under its icon; the button and the bar grow with it.
        FlowAsColumn(button);
        SceneObject& area = button.CreateChild("TouchArea");
        area.Rect().Stretch();
        AddImage(area, "", T::transparent, true);
        std::string screen = spec.screen;
        OnTap(button, [screen] { UIManager::Instance().GoToScreen(screen); });
        // The highlighted button is the selected tab.
        Semantics& tab = Describe(button, SemanticRole::tab, spec.label);
        Ref<Image> iconImage(icon.GetComponent<Image>());
        tab.stateSource = [iconImage] {
            SemanticState state;
            const Image* image = iconImage.Get();
            state.selected = image && image->GetColor() == T::accent;
            return state;
        };
        o.*spec.field = &button;
    }
}
