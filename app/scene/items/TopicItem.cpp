/*
 * Builds a topic row: the name at the right, a chevron at the left and one TapHandler for the
 * whole row. The name starts empty and is filled later.
 */
#include "app/scene/PooledItemFrame.h"
#include "app/scene/SceneBuilders.h"
#include "app/scene/SceneParts.h"
#include "app/scene/TapHandler.h"
#include "engine/SceneObject.h"

using namespace SceneBuilders;
using T = AppTheme;

void BuildTopicItem(SceneObject& item) {
    item.Rect().SetFrame(0, 0, contentWidth, 56);
    AddPanelImage(item, T::surface, true);
    item.AddComponent<TapHandler>();
    DescribeByText(item, SemanticRole::listItem, "TopicName");
    SceneObject& name = item.CreateChild("TopicName");
    // The left margin clears the chevron: its offset, its width of 24 and one grid step.
    name.Rect().Stretch(T::grid * 2 + 24 + T::grid, 0, T::grid * 2, 0);
    // A long name takes a second line rather than a smaller size.
    AddLabel(name, "", T::bodyText, T::textPrimary, true).SetWrap(true, 2);
    GrowWithText(item, name, T::grid * 2);
    SceneObject& chevron = item.CreateChild("TopicChevron");
    // 16 above and below the 24 of the icon centre it in the built height of 56.
    chevron.Rect().SetFrame(T::grid * 2, 16, 24, 24);
    AddImage(chevron, "icon_chevron_left", T::textSecondary, false);
    item.AddComponent<PooledItemFrame>().Capture();
}
