/*
 * Builds the search strip under the header: a submit button at the left, the text field filling
 * the rest, and a component that moves the courses list down while the strip is shown. The field
 * and the button's tap handler go out through AppSceneObjects; the search itself is not started
 * here.
 */
#include "app/core/Texts.h"
#include "app/scene/AccessibleLabels.h"
#include "app/scene/AppSceneObjects.h"
#include "app/scene/MarginsWhileShown.h"
#include "app/scene/SceneBuilders.h"
#include "app/scene/SceneParts.h"
#include "app/scene/TapHandler.h"
#include "engine/SceneObject.h"
#include "engine/ui/TextInput.h"

using namespace SceneBuilders;
using T = AppTheme;

namespace {
// One touch target with a grid step above and below; the field and the button both start at that
// step.
constexpr float searchFormHeight = T::touchTarget + 2 * T::grid;
}

void BuildSearchForm(SceneObject& canvas, AppSceneObjects& o) {
    SceneObject& form = canvas.CreateChild("CourseSearchForm");
    form.Rect().StretchWidth(T::headerHeight, searchFormHeight);
    AddImage(form, "", T::surface, true);
    const float submitWidth = T::touchTarget + T::grid;
    // A grid step, the button, then another step; the field runs from here to one step short of
    // the right edge.
    const float fieldX = T::grid + submitWidth + T::grid;
    o.courseSearchInput = &MakeTextField(form, "CourseSearchInput",
                                         {fieldX, T::grid, T::screenWidth - T::grid - fieldX, T::touchTarget},
                                         {Texts::searchPlaceholder, true, InputContentType::standard, 0, "CourseSearchField"});
    SceneObject& submit = MakeIconButton(form, "CourseSearchSubmit", {T::grid, T::grid, submitWidth, T::touchTarget},
                                         "icon_search", T::onAccent);
    AddPanelImage(submit, T::accent, false);
    Describe(submit, SemanticRole::button, AccessibleLabels::searchSubmit);
    o.courseSearchSubmit = &submit;
    o.courseSearchSubmitTap = submit.GetComponent<TapHandler>();
    // While the form is open the courses list starts below it, so no course hides behind it.
    MarginsWhileShown& pushList = form.AddComponent<MarginsWhileShown>();
    // The courses list must already be built, as its parent is read here without a check.
    pushList.target = o.coursesList->Parent();
    pushList.shown = {0, searchFormHeight, 0, 0};
    pushList.hidden = {0, 0, 0, 0};
    // With larger text the field, and the form around it, grow with the text.
    FlowAsColumn(form);
    // At the built text size the fixed top margin is right; a form that grows needs the margin to
    // follow its real height.
    pushList.topFollowsHeight = ForLargerText(form);
    form.SetActive(false);
    o.courseSearchForm = &form;
}
