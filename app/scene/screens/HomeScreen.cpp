#include "app/core/Texts.h"
#include "app/scene/AppSceneObjects.h"
#include "app/scene/CourseItemSize.h"
#include "app/scene/SceneBuilders.h"
#include "app/scene/SceneParts.h"
#include "app/widgets/ScrollViewEx.h"
#include "engine/SceneObject.h"
#include "engine/ui/ColumnFlow.h"
#include "engine/ui/FitToTallest.h"
#include "engine/ui/LayoutGroup.h"
#include "engine/ui/ScrollView.h"

using namespace SceneBuilders;
using T = AppTheme;

namespace {

// A home section: section > scroll view > viewport > list, the list three levels below
// the section. The row runs right to left and rests showing its first course.
struct Section {
    SceneObject* container;
    SceneObject* list;
};

constexpr float sectionTitleHeight = 24;
constexpr float sectionHeight = sectionTitleHeight + T::grid + courseItemSize;

Section MakeSection(SceneObject& parent, const std::string& prefix, const std::string& title) {
    SceneObject& section = parent.CreateChild(prefix + "Section");
    section.Rect().SetFrame(0, 0, T::screenWidth, sectionHeight);
    SceneObject& heading = section.CreateChild(prefix + "Title");
    heading.Rect().StretchWidth(0, sectionTitleHeight, T::grid * 2, T::grid * 2);
    AddLabel(heading, title, T::bodyText, T::textPrimary, true).SetBold(true);
    DescribeByText(heading, SemanticRole::heading);
    SceneObject& scroll = section.CreateChild(prefix + "Scroll");
    scroll.Rect().StretchWidth(sectionTitleHeight + T::grid, courseItemSize);
    TakePointerOverScrollArea(scroll);
    // A mostly vertical drag over the row belongs to the home screen's own scroll view.
    ScrollViewEx& view = scroll.AddComponent<ScrollViewEx>();
    view.horizontal = true;
    view.vertical = false;
    SceneObject& viewport = scroll.CreateChild(prefix + "Viewport");
    viewport.Rect().Stretch();
    viewport.SetClipsChildren(true);
    SceneObject& list = viewport.CreateChild(prefix + "List");
    // Pinned at the right edge so a short row hugs the right and a long one grows left.
    list.Rect().SetAnchors({1, 0}, {1, 1});
    list.Rect().SetPivot({1, 0});
    list.Rect().SetAnchoredPosition({0, 0});
    list.Rect().SetSizeDelta({0, 0});
    LayoutGroup& layout = list.AddComponent<LayoutGroup>();
    layout.direction = LayoutDirection::horizontal;
    layout.rightToLeft = true;
    layout.spacing = T::grid;
    layout.paddingLeft = layout.paddingRight = T::grid;
    layout.fitContent = true;
    view.content = &list;
    Describe(list, SemanticRole::list, title);
    // The row is as tall as its tallest card; the section grows with its title and row.
    if (ForLargerText(scroll)) scroll.AddComponent<FitToTallest>().source = &list;
    FlowAsColumn(section);
    // Hidden until its list first receives a course.
    section.SetActive(false);
    return {&section, &list};
}

}

void BuildHomeScreen(SceneObject& screens, AppSceneObjects& o) {
    SceneObject& screen = MakeScreen(screens, "HomeScreen", false);
    o.homeScreen = &screen;
    SceneObject& scroll = screen.CreateChild("HomeScroll");
    scroll.Rect().Stretch();
    TakePointerOverScrollArea(scroll);
    ScrollView& view = scroll.AddComponent<ScrollView>();
    view.horizontal = false;
    view.vertical = true;
    SceneObject& content = scroll.CreateChild("HomeContent");
    content.Rect().StretchWidth(0, 0);
    LayoutGroup& layout = content.AddComponent<LayoutGroup>();
    layout.direction = LayoutDirection::vertical;
    layout.spacing = T::grid;
    layout.paddingTop = layout.paddingBottom = T::grid;
    layout.controlChildWidth = true;
    layout.fitContent = true;
    view.content = &content;

    Section featured = MakeSection(content, "Featured", Texts::featuredSectionTitle);
    Section topSelling = MakeSection(content, "TopSelling", Texts::topSellingSectionTitle);
    Section recent = MakeSection(content, "Recent", Texts::recentSectionTitle);
    o.featuredSection = featured.container;
    o.featuredList = featured.list;
    o.topSellingSection = topSelling.container;
    o.topSellingList = topSelling.list;
    o.recentSection = recent.container;
    o.recentList = recent.list;
}
