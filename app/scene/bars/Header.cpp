#include "app/core/Texts.h"
#include "app/core/UIManager.h"
#include "app/scene/AccessibleLabels.h"
#include "app/scene/AppSceneObjects.h"
#include "app/scene/MarginsWhileShown.h"
#include "app/scene/SceneBuilders.h"
#include "app/scene/SceneParts.h"
#include "engine/SceneObject.h"
#include "engine/ui/FitToText.h"

using namespace SceneBuilders;
using T = AppTheme;

namespace {
// Header buttons sit half a grid step from the left edge, one touch target each.
constexpr float titleMargin = T::grid / 2 + T::touchTarget + T::grid / 2;
// Search sits right after chat, so its one extra touch target is the whole difference. The margin
// is used on both sides to keep the title centred on the bar.
constexpr float titleMarginWithSearch = titleMargin + T::touchTarget;
}

void BuildHeader(SceneObject& canvas, AppSceneObjects& o) {
    SceneObject& header = canvas.CreateChild("Header");
    header.Rect().StretchWidth(0, T::headerHeight);
    AddImage(header, "", T::accent, true);
    o.header = &header;
    // Centred over the bar, with equal margins clear of the buttons at the left.
    SceneObject& title = header.CreateChild("HeaderTitle");
    title.Rect().Stretch(titleMargin, 0, titleMargin, 0);
    Text& titleText = AddLabel(title, Texts::homeTitle, T::titleText, T::onAccent, true, TextAlign::center);
    titleText.SetBold(true);
    DescribeByText(title, SemanticRole::heading);
    o.headerTitle = &titleText;
    GrowWithText(header, title, T::grid);
    if (FitToText* fit = header.GetComponent<FitToText>()) fit->keepWordsWhole = true;

    // Secondary actions at the end (left) of the right-to-left header.
    SceneObject& chat = MakeIconButton(header, "ChatButton", {T::grid / 2, T::grid / 2, T::touchTarget, T::touchTarget},
                                       "icon_chat", T::onAccent);
    OnTap(chat, [] { UIManager::Instance().OpenChatPanel(); });
    Describe(chat, SemanticRole::button, AccessibleLabels::chat);
    o.chatButton = &chat;
    SceneObject& search =
        MakeIconButton(header, "CourseSearchButton",
                       {T::grid / 2 + T::touchTarget, T::grid / 2, T::touchTarget, T::touchTarget}, "icon_search",
                       T::onAccent);
    // The header grows with a larger title: its buttons stay on its middle, beside the title.
    if (ForLargerText(header))
        for (SceneObject* button : {&chat, &search}) {
            const float x = button->Rect().AnchoredPosition().x;
            button->Rect().SetAnchors({0, 0.5f}, {0, 0.5f});
            button->Rect().SetPivot({0, 0.5f});
            button->Rect().SetAnchoredPosition({x, 0});
            button->Rect().SetSizeDelta({T::touchTarget, T::touchTarget});
        }
    OnTap(search, [] { UIManager::Instance().ToggleSearch(); });
    Describe(search, SemanticRole::button, AccessibleLabels::search);
    MarginsWhileShown& narrowTitle = search.AddComponent<MarginsWhileShown>();
    narrowTitle.target = &title;
    narrowTitle.shown = {titleMarginWithSearch, 0, titleMarginWithSearch, 0};
    narrowTitle.hidden = {titleMargin, 0, titleMargin, 0};
    search.SetActive(false);
    o.courseSearchButton = &search;
}
