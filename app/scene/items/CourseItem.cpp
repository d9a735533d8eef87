/*
 * Builds a square course card: a picture on top, a spinner over the picture and the course name
 * below. The texts and picture start empty and are filled later through the children's names, so
 * those names are a contract with the filling code. One TapHandler on the card takes the taps for
 * the whole of it.
 */
#include "app/scene/CourseItemSize.h"
#include "app/scene/PooledItemFrame.h"
#include "app/scene/SceneBuilders.h"
#include "app/scene/SceneParts.h"
#include "app/scene/TapHandler.h"
#include "engine/SceneObject.h"
#include "engine/ui/ColumnFlow.h"
#include "engine/ui/FitWidthToWords.h"
#include "engine/ui/Image.h"
#include "engine/ui/TextureImage.h"

using namespace SceneBuilders;
using T = AppTheme;

void BuildCourseItem(SceneObject& item) {
    item.Rect().SetFrame(0, 0, courseItemSize, courseItemSize);
    AddPanelImage(item, T::surface, true);
    item.AddComponent<TapHandler>();
    DescribeByText(item, SemanticRole::listItem, "CourseName");
    SceneObject& picture = item.CreateChild("CourseImage");
    picture.Rect().StretchWidth(0, 80);
    // The picture lets taps pass to the card's own image, which sits beside the TapHandler.
    picture.AddComponent<TextureImage>().SetRaycastTarget(false);
    picture.GetComponent<TextureImage>()->SetShape(ImageShape::roundedRectangle, T::cornerRadius);
    SceneObject& spinner = item.CreateChild("CourseImageSpinner");
    spinner.SetTag("Spinner");
    spinner.Rect().SetAnchors({0.5f, 0}, {0.5f, 0});
    spinner.Rect().SetPivot({0.5f, 0.5f});
    // The pivot is the spinner's centre, so 40 puts it halfway down the picture's 80.
    spinner.Rect().SetAnchoredPosition({0, 40});
    spinner.Rect().SetSizeDelta({24, 24});
    AddImage(spinner, "spinner", T::accent, false);
    SceneObject& name = item.CreateChild("CourseName");
    name.Rect().StretchWidth(80 + T::grid / 2, 40, T::grid, T::grid);
    Text& label = AddLabel(name, "", T::bodyText, T::textPrimary, true);
    label.SetWrap(true, 2);
    // Larger text takes more lines: the card grows under its picture.
    FlowAsColumn(item);
    // A card as wide as its name's widest word, so larger text breaks no word.
    if (ForLargerText(item)) item.AddComponent<FitWidthToWords>().label = &label;
    // Last, so that what is captured is the finished card.
    item.AddComponent<PooledItemFrame>().Capture();
}
