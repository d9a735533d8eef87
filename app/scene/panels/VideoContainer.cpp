/*
 * Builds the video layer: a backdrop that holds the player, a loading screen and a close button.
 * The player component gets its backend here, either the one from the services or a simulated one,
 * along with the surface and address label it works with. The objects other code needs are
 * recorded in the scene objects, and closing goes through the UI manager rather than being handled
 * here. The surface, the loading screen and the container start inactive, so building the layer
 * shows nothing.
 */
#include <memory>

#include "app/core/AppServices.h"
#include "app/core/UIManager.h"
#include "app/scene/AccessibleLabels.h"
#include "app/scene/AppSceneObjects.h"
#include "app/scene/SceneBuilders.h"
#include "app/scene/SceneParts.h"
#include "engine/SceneObject.h"
#include "platform/services/SimulatedVideoPlayer.h"
#include "platform/services/VideoPlayerComponent.h"

using namespace SceneBuilders;
using T = AppTheme;

void BuildVideoContainer(SceneObject& canvas, AppSceneObjects& o, AppServices& services) {
    SceneObject& container = canvas.CreateChild("VideoContainer");
    container.Rect().Stretch();
    AddImage(container, "", T::videoBackground, true);
    o.videoContainer = &container;

    SceneObject& playerObject = container.CreateChild("YoutubePlayer");
    playerObject.Rect().Stretch();
    VideoPlayerComponent& player = playerObject.AddComponent<VideoPlayerComponent>();
    // A supplied video service is used as it is. Without one, a simulated player is created and
    // its ownership moves to the component, so nothing here has to keep it alive.
    if (services.video)
        player.SetBackend(services.video);
    else
        player.SetOwnedBackend(std::make_unique<SimulatedVideoPlayer>(services.trace));
    SceneObject& surface = playerObject.CreateChild("VideoSurface");
    surface.Rect().Stretch();
    SceneObject& icon = surface.CreateChild("VideoPlayingIcon");
    // Anchors and pivot at the centre keep the icon in the middle on any screen size; the offset
    // then shifts it by three grid units.
    icon.Rect().SetAnchors({0.5f, 0.5f}, {0.5f, 0.5f});
    icon.Rect().SetPivot({0.5f, 0.5f});
    icon.Rect().SetAnchoredPosition({0, -T::grid * 3});
    icon.Rect().SetSizeDelta({T::touchTarget, T::touchTarget});
    AddImage(icon, "icon_play", T::onAccent, false);
    SceneObject& address = surface.CreateChild("VideoAddress");
    address.Rect().SetAnchors({0, 0.5f}, {1, 0.5f});
    address.Rect().SetPivot({0, 0});
    address.Rect().SetAnchoredPosition({T::grid * 2, T::grid * 2});
    // The width is relative to the stretched anchors: four grid units less than the parent, which
    // with the left offset of two leaves two on either side.
    address.Rect().SetSizeDelta({-T::grid * 4, 48});
    Text& addressText = AddLabel(address, "", T::bodyText, T::onAccent, false, TextAlign::center);
    addressText.SetWrap(true, 2);
    // The player component receives this inactive object below, together with the label inside it.
    surface.SetActive(false);
    player.surface = &surface;
    player.addressLabel = &addressText;
    o.youtubePlayerContainer = &playerObject;
    // Over the whole screen while a video plays: keyboard focus stays on its close button.
    Describe(container, SemanticRole::panel, AccessibleLabels::video);
    o.youtubePlayer = &player;

    SceneObject& loading = container.CreateChild("VideoLoadingScreen");
    loading.Rect().Stretch();
    AddImage(loading, "", T::videoBackground, false);
    SceneObject& spinner = loading.CreateChild("VideoLoadingSpinner");
    spinner.Rect().SetAnchors({0.5f, 0.5f}, {0.5f, 0.5f});
    spinner.Rect().SetPivot({0.5f, 0.5f});
    spinner.Rect().SetSizeDelta({T::touchTarget, T::touchTarget});
    AddImage(spinner, "spinner", T::onAccent, false);
    loading.SetActive(false);
    o.videoLoadingScreen = &loading;

    SceneObject& close = MakeIconButton(container, "VideoCloseButton", {T::grid, T::grid, T::touchTarget, T::touchTarget},
                                        "icon_close", T::onAccent);
    // The handler captures nothing and looks the manager up when tapped, so it holds no pointer
    // into this scene.
    OnTap(close, [] { UIManager::Instance().CloseYoutubeVideo(); });
    Describe(close, SemanticRole::button, AccessibleLabels::closeVideo);
    o.videoCloseButton = &close;
    container.SetActive(false);
}
