/*
 * Keeps a full-screen overlay in step with the service surface by looking at it on each update:
 * content there shows the overlay with its title, none hides it. The component sits on the canvas
 * and holds references to the overlay and title, which the builder fills in last. The close button
 * and the dialog's dismiss action both end in Close.
 */
#include "app/scene/panels/ServiceOverlay.h"

#include "app/core/AppServices.h"
#include "app/core/Texts.h"
#include "app/scene/AccessibleLabels.h"
#include "engine/Semantics.h"
#include "app/scene/AppSceneObjects.h"
#include "app/scene/SceneBuilders.h"
#include "app/scene/SceneParts.h"
#include "engine/SceneObject.h"
#include "engine/ui/FitToText.h"
#include "engine/ui/Text.h"
#include "platform/services/ServiceSurface.h"

using namespace SceneBuilders;
using T = AppTheme;

// Does nothing until the builder has set `overlay`. Without a surface the content counts as
// absent, so the overlay is kept hidden. Text and active state are written only when they differ,
// so an unchanged frame sets nothing.
void ServiceOverlay::Update() {
    SceneObject* shown = overlay.Get();
    if (!shown) return;
    const auto* content = surface ? &surface->Current() : nullptr;
    const bool visible = content && content->has_value();
    if (visible) {
        if (Text* t = title.Get(); t && t->GetText() != (*content)->title) t->SetText((*content)->title);
    }
    if (shown->ActiveSelf() != visible) shown->SetActive(visible);
}

// Hides the overlay at once rather than waiting for the next Update. The surface is closed first,
// because Update would show the overlay again if content were still there.
void ServiceOverlay::Close() {
    if (surface) surface->Close();
    if (SceneObject* shown = overlay.Get()) shown->SetActive(false);
}

void BuildServiceOverlay(SceneObject& canvas, AppSceneObjects& o, AppServices& services) {
    // The watcher stays active on the canvas; the overlay itself shows only while content is up.
    ServiceOverlay& view = canvas.AddComponent<ServiceOverlay>();
    view.surface = services.serviceSurface;

    SceneObject& overlay = canvas.CreateChild("ServiceOverlay");
    overlay.Rect().Stretch();
    AddImage(overlay, "", T::videoBackground, true);
    Semantics& dialog = Describe(overlay, SemanticRole::dialog, AccessibleLabels::serviceContent);
    Ref<ServiceOverlay> viewRef(&view);
    dialog.dismiss = [viewRef] {
        if (ServiceOverlay* v = viewRef.Get()) v->Close();
    };
    SceneObject& card = overlay.CreateChild("ServiceOverlayCard");
    card.Rect().SetFrame(T::grid * 3, T::grid * 22, T::screenWidth - T::grid * 6, T::grid * 30);
    AddPanelImage(card, T::surface, false);
    SceneObject& icon = card.CreateChild("ServiceOverlayIcon");
    // The card is the screen less six grid steps; half of what the 56 wide icon leaves of it goes
    // on each side.
    icon.Rect().SetFrame((T::screenWidth - T::grid * 6 - 56) / 2, T::grid * 3, 56, 56);
    AddImage(icon, "icon_play_circle", T::accent, false);
    Text& title = AddChildLabel(card, "ServiceOverlayTitle", "", T::titleText, T::textPrimary);
    title.Object().Rect().StretchWidth(T::grid * 12, 32, T::grid * 2, T::grid * 2);
    title.SetBold(true);
    // A placement's name is one word: too wide with larger text, it is set a little smaller
    // rather than broken; the close button moves down below whatever the title grows to.
    if (FitToText* fit = title.Object().GetComponent<FitToText>()) fit->keepWordsWhole = true;
    FlowAsColumn(card, ColumnGrowth::aboutTheMiddle);
    SceneObject& close = MakeButton(card, "ServiceOverlayClose",
                                    {T::grid * 2, T::grid * 30 - panelPadding - T::touchTarget,
                                     T::screenWidth - T::grid * 10, T::touchTarget},
                                    Texts::closeLabel, T::accent, T::onAccent);
    // The handler holds a Ref and checks it, so a tap after the component is gone does nothing.
    Ref<ServiceOverlay> ref(&view);
    OnTap(close, [ref] {
        if (ServiceOverlay* v = ref.Get()) v->Close();
    });
    overlay.SetActive(false);

    view.overlay = &overlay;
    view.title = &title;
    o.serviceOverlay = &overlay;
    o.serviceOverlayTitle = &title;
    o.serviceOverlayClose = &close;
}
