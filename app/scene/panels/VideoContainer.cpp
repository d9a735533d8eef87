/*
 * Builds the full-screen video view: the player with its picture, the message box, the bar with
 * times and seek bar, the loading cover and the close button. VideoPlayerComponent and
 * VideoControls are given their parts as these are made, so neither has to search the tree. Taps
 * on the surface go to VideoControls, the close button goes to UIManager, and the spoken labels
 * read the player's state or the shown text when asked. The container and the parts that come and
 * go are left inactive at the end.
 */
#include <memory>

#include "app/core/AppServices.h"
#include "app/core/UIManager.h"
#include "app/scene/AccessibleLabels.h"
#include "app/scene/AppSceneObjects.h"
#include "app/scene/SceneBuilders.h"
#include "app/scene/SceneParts.h"
#include "app/scene/TapHandler.h"
#include "app/scene/VideoControls.h"
#include "app/widgets/Seekbar.h"
#include "app/widgets/WidgetClips.h"
#include "engine/AnimationPlayer.h"
#include "engine/SceneObject.h"
#include "engine/Semantics.h"
#include "engine/ui/VideoImage.h"
#include "platform/services/SimulatedVideoPlayer.h"
#include "platform/services/VideoPlayerComponent.h"

using namespace SceneBuilders;
using T = AppTheme;

namespace {

constexpr float barHeight = 48;
constexpr float timeWidth = 56;
// The last byte is the opacity: 0x60 is 96 of 255, about 38 percent, so the picture shows through
// the unplayed track; the shade below, at 0x99, is 60 percent.
constexpr Color trackColor = Color::FromBytes(0xFF, 0xFF, 0xFF, 0x60);
constexpr Color barShade = Color::FromBytes(0x00, 0x00, 0x00, 0x99);

// The seek bar's parts by the names the control looks for: the track, its fill and the knob.
Seekbar& MakeVideoSeekbar(SceneObject& parent) {
    SceneObject& object = parent.CreateChild("VideoSeekbar");
    object.Rect().SetAnchors({0, 0}, {1, 1});
    object.Rect().SetPivot({0, 0});
    object.Rect().SetAnchoredPosition({timeWidth + T::grid, 0});
    // The bar starts where a time label ends, one grid step plus timeWidth from the edge. The size
    // is relative to the parent's, so the same gap is taken off twice, once for each end.
    object.Rect().SetSizeDelta({-2 * (timeWidth + T::grid), 0});
    // The whole bar's height takes the press, not only the thin track.
    AddImage(object, "", T::transparent, true);
    // The animation player has to be on the object before `bar.anim` is fetched from it further
    // down.
    AddStandardSeekbarClips(object.AddComponent<AnimationPlayer>());

    SceneObject& track = object.CreateChild("Background");
    track.Rect().SetAnchors({0, 0.5f}, {1, 0.5f});
    track.Rect().SetPivot({0, 0.5f});
    track.Rect().SetSizeDelta({0, 4});
    AddImage(track, "", trackColor, false);
    SceneObject& fill = track.CreateChild("Fill");
    fill.Rect().Stretch();
    Image& fillImage = AddImage(fill, "", T::accent, false);
    fillImage.SetFilled(true);
    fillImage.SetFillMethod(FillMethod::horizontal);
    // Filling from the end makes the played part grow from the right. It has to agree with
    // `inverted` below, or the fill and the knob would run in opposite directions.
    fillImage.SetFillFromEnd(true);
    fillImage.SetFillAmount(0);
    SceneObject& knob = track.CreateChild("Knob_shadow");
    // Anchored to the track's left end at half its height and pivoted on its own centre, so the
    // knob's x is the distance of its middle from that end.
    knob.Rect().SetAnchors({0, 0.5f}, {0, 0.5f});
    knob.Rect().SetPivot({0.5f, 0.5f});
    knob.Rect().SetSizeDelta({16, 16});
    AddImage(knob, "", T::onAccent, false).SetShape(ImageShape::circle);

    // Its parts are given, not looked up: the bar comes alive while they may still be hidden.
    Seekbar& bar = object.AddComponent<Seekbar>();
    bar.background = &track;
    bar.knob = &knob;
    bar.SetFill(&fillImage);
    bar.anim = object.GetComponent<AnimationPlayer>();
    // Right to left, as the times around it: the video starts at the right end.
    bar.inverted = true;
    // A range of 0 to 1 is only a start value, so that the bar has a valid span before a video's
    // length is known.
    bar.minValue = 0;
    bar.maxValue = 1;
    bar.color = T::accent;
    // The keys and a screen reader move it as a drag released there would; its range and
    // step follow the video (VideoControls).
    Semantics& semantics = Describe(object, SemanticRole::slider, VideoTexts::position);
    // The reference is captured unchecked: the bar and these semantics belong to the same object.
    semantics.setValue = [&bar](float seconds) { bar.Choose(seconds); };
    semantics.maximumAtLeft = bar.inverted;
    return bar;
}

}  // namespace

// The order matters in places: the player exists before the controls and the handlers that capture
// it, and the container is switched off only once the whole tree is built. References captured in
// the handlers point to components within this container, so a part taken out on its own would
// leave them dangling.
void BuildVideoContainer(SceneObject& canvas, AppSceneObjects& o, AppServices& services) {
    SceneObject& container = canvas.CreateChild("VideoContainer");
    container.Rect().Stretch();
    AddImage(container, "", T::videoBackground, true);
    o.videoContainer = &container;

    SceneObject& playerObject = container.CreateChild("YoutubePlayer");
    playerObject.Rect().Stretch();
    VideoPlayerComponent& player = playerObject.AddComponent<VideoPlayerComponent>();
    // A player from the services is only borrowed, so it must outlive this component. Without one
    // the component owns a simulated player, which is given the services' trace.
    if (services.video)
        player.SetBackend(services.video);
    else
        player.SetOwnedBackend(std::make_unique<SimulatedVideoPlayer>(services.trace));
    SceneObject& surface = playerObject.CreateChild("VideoSurface");
    surface.Rect().Stretch();
    SceneObject& pictureObject = surface.CreateChild("VideoPicture");
    pictureObject.Rect().Stretch();
    VideoImage& picture = pictureObject.AddComponent<VideoImage>();
    // The picture lets taps through, so they land on the surface, where the handler is.
    picture.SetRaycastTarget(false);
    // The whole picture takes the tap that pauses and goes on.
    AddImage(surface, "", T::transparent, true);
    SceneObject& icon = surface.CreateChild("VideoPlayingIcon");
    icon.Rect().SetAnchors({0.5f, 0.5f}, {0.5f, 0.5f});
    icon.Rect().SetPivot({0.5f, 0.5f});
    // y grows downwards, so the icon's middle lies three grid steps above the centre, while the
    // address starts two steps below it.
    icon.Rect().SetAnchoredPosition({0, -T::grid * 3});
    icon.Rect().SetSizeDelta({T::touchTarget, T::touchTarget});
    AddImage(icon, "icon_play", T::onAccent, false);
    SceneObject& address = surface.CreateChild("VideoAddress");
    address.Rect().SetAnchors({0, 0.5f}, {1, 0.5f});
    address.Rect().SetPivot({0, 0});
    address.Rect().SetAnchoredPosition({T::grid * 2, T::grid * 2});
    // Two grid steps at the left from the position, and four off the width, leave an equal margin
    // at the right.
    address.Rect().SetSizeDelta({-T::grid * 4, 48});
    Text& addressText = AddLabel(address, "", T::bodyText, T::onAccent, false, TextAlign::center);
    addressText.SetWrap(true, 2);
    surface.SetActive(false);
    player.surface = &surface;
    player.addressLabel = &addressText;
    player.picture = &picture;
    o.youtubePlayerContainer = &playerObject;
    // Over the whole screen while a video plays: keyboard focus stays on its close button.
    Describe(container, SemanticRole::panel, AccessibleLabels::video);
    o.youtubePlayer = &player;

    VideoControls& controls = container.AddComponent<VideoControls>();
    controls.player = &player;
    OnTap(surface, [&controls] { controls.TogglePause(); });
    Semantics& toggle = Describe(surface, SemanticRole::button, VideoTexts::pause);
    // The label names what a tap would do, not the present state: "play" only while paused,
    // "pause" in every other state, loading included.
    toggle.labelSource = [&player] {
        return std::string(player.State() == VideoPlayerState::paused ? VideoTexts::play : VideoTexts::pause);
    };
    controls.playingIcon = &icon;

    SceneObject& message = container.CreateChild("VideoMessage");
    message.Rect().SetAnchors({0, 0.5f}, {1, 0.5f});
    message.Rect().SetPivot({0.5f, 0.5f});
    // With a centred pivot the eight grid steps taken off the width leave four free at each side.
    message.Rect().SetSizeDelta({-T::grid * 8, 72});
    Text& messageText = AddLabel(message, "", T::bodyText, T::onAccent, true, TextAlign::center);
    messageText.SetWrap(true, 3);
    Semantics& messageSemantics = Describe(message, SemanticRole::status);
    // Speaks the text on show, so whoever sets the message has no second string to keep equal.
    messageSemantics.labelSource = [&messageText] { return messageText.GetText(); };
    messageSemantics.live = true;
    message.SetActive(false);
    controls.messageBox = &message;
    controls.messageLabel = &messageText;

    SceneObject& bar = container.CreateChild("VideoControlsBar");
    bar.Rect().SetAnchors({0, 1}, {1, 1});
    // Anchor and pivot both lie on the bottom edge, so the bar's height is measured upwards from
    // there.
    bar.Rect().SetPivot({0, 1});
    bar.Rect().SetSizeDelta({0, barHeight});
    AddImage(bar, "", barShade, false);
    // Right to left: the time so far at the right end, the whole length at the left.
    SceneObject& elapsed = bar.CreateChild("VideoElapsed");
    elapsed.Rect().SetAnchors({1, 0}, {1, 1});
    // Pivoted on its right edge, so the negative offset moves the label inwards by one grid step;
    // the total mirrors this at the left with a positive one.
    elapsed.Rect().SetPivot({1, 0});
    elapsed.Rect().SetSizeDelta({timeWidth, 0});
    elapsed.Rect().SetAnchoredPosition({-T::grid, 0});
    controls.elapsedLabel = &AddLabel(elapsed, "0:00", T::captionText, T::onAccent, false, TextAlign::center);
    Describe(elapsed, SemanticRole::none, VideoTexts::elapsed);
    SceneObject& total = bar.CreateChild("VideoTotal");
    total.Rect().SetAnchors({0, 0}, {0, 1});
    total.Rect().SetPivot({0, 0});
    total.Rect().SetSizeDelta({timeWidth, 0});
    total.Rect().SetAnchoredPosition({T::grid, 0});
    controls.totalLabel = &AddLabel(total, "0:00", T::captionText, T::onAccent, false, TextAlign::center);
    Describe(total, SemanticRole::none, VideoTexts::total);
    // The seek bar fills the room between the two labels by the same timeWidth and grid step, so a
    // change to their width reaches it too.
    controls.seekbar = &MakeVideoSeekbar(bar);
    bar.SetActive(false);
    controls.controlsBar = &bar;

    // Made after the picture, message and bar, so it covers them while a video loads. Its image
    // catches no taps.
    SceneObject& loading = container.CreateChild("VideoLoadingScreen");
    loading.Rect().Stretch();
    AddImage(loading, "", T::videoBackground, false);
    SceneObject& spinner = loading.CreateChild("VideoLoadingSpinner");
    spinner.Rect().SetAnchors({0.5f, 0.5f}, {0.5f, 0.5f});
    spinner.Rect().SetPivot({0.5f, 0.5f});
    spinner.Rect().SetSizeDelta({T::touchTarget, T::touchTarget});
    AddImage(spinner, "spinner", T::onAccent, false);
    Describe(loading, SemanticRole::status, AccessibleLabels::loading).state.busy = true;
    loading.SetActive(false);
    o.videoLoadingScreen = &loading;
    player.loadingCover = &loading;

    // Made after the loading cover, so it stays visible over it and a video can be closed while it
    // is still loading.
    SceneObject& close = MakeIconButton(container, "VideoCloseButton", {T::grid, T::grid, T::touchTarget, T::touchTarget},
                                        "icon_close", T::onAccent);
    OnTap(close, [] { UIManager::Instance().CloseYoutubeVideo(); });
    Describe(close, SemanticRole::button, AccessibleLabels::closeVideo);
    o.videoCloseButton = &close;
    container.SetActive(false);
}
