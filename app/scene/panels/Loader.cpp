/*
 * Builds two separate full-screen layers, both hidden at first: a loader with a dim and a spinner
 * card, and an invisible input blocker.
 */
#include "app/scene/AccessibleLabels.h"
#include "app/scene/AppSceneObjects.h"
#include "app/scene/SceneBuilders.h"
#include "app/scene/SceneParts.h"
#include "engine/SceneObject.h"

using namespace SceneBuilders;
using T = AppTheme;

void BuildLoader(SceneObject& canvas, AppSceneObjects& o) {
    // The loader lets taps through; the blocker is a separate layer that swallows them.
    SceneObject& loader = canvas.CreateChild("Loader");
    loader.Rect().Stretch();
    SceneObject& dim = loader.CreateChild("LoaderDim");
    dim.Rect().Stretch();
    AddImage(dim, "", T::loaderDim, false);
    SceneObject& card = loader.CreateChild("LoaderCard");
    // Anchors and pivot both at the middle keep the card centred on a screen of any size.
    card.Rect().SetAnchors({0.5f, 0.5f}, {0.5f, 0.5f});
    card.Rect().SetPivot({0.5f, 0.5f});
    card.Rect().SetSizeDelta({T::grid * 9, T::grid * 9});
    AddPanelImage(card, T::surface, false);
    SceneObject& spinner = card.CreateChild("LoaderSpinner");
    spinner.Rect().Stretch(T::grid * 2, T::grid * 2, T::grid * 2, T::grid * 2);
    AddImage(spinner, "spinner", T::accent, false);
    Semantics& status = Describe(loader, SemanticRole::status, AccessibleLabels::loading);
    // Busy is set once and stays, since the loader is only shown while something loads.
    status.state.busy = true;
    status.live = true;
    loader.SetActive(false);
    o.loader = &loader;

    // A sibling of the loader, not its child, so either can be shown without the other.
    SceneObject& blocker = canvas.CreateChild("InputBlocker");
    blocker.Rect().Stretch();
    // The image draws nothing visible but still catches taps.
    AddImage(blocker, "", T::transparent, true);
    blocker.SetActive(false);
    o.inputBlocker = &blocker;
}
