#pragma once
// The controls over a playing lesson video: a tap on the picture pauses or goes on, the
// seek bar shows the position and seeks where it is let go, the elapsed and total times
// sit at its ends, and a failure shows its message in the middle.

#include <string>

#include "engine/Component.h"
#include "engine/Ref.h"
#include "engine/SceneObject.h"
#include "engine/ui/Text.h"
#include "platform/services/VideoPlayer.h"

class Seekbar;
class VideoPlayerComponent;

namespace VideoTexts {
inline constexpr const char* unplayable = "تعذر تشغيل هذا الفيديو، حاول مرة اخرى لاحقا";
inline constexpr const char* tooLarge = "هذا الفيديو أكبر من أن يعرض على هذا الجهاز";
inline constexpr const char* youtubeUnavailable = "لا يمكن تشغيل فيديوهات يوتيوب على هذا الجهاز: برنامج yt-dlp غير مثبت";
inline constexpr const char* youtubeFailed = "تعذر فتح فيديو يوتيوب، تأكد من اتصالك بالإنترنت وحاول مرة اخرى";
inline constexpr const char* playerMissing = "مشغل الفيديو غير متاح على هذا الجهاز";
inline constexpr const char* play = "تشغيل";
inline constexpr const char* pause = "إيقاف مؤقت";
inline constexpr const char* position = "موضع الفيديو";
inline constexpr const char* elapsed = "الوقت المنقضي";
inline constexpr const char* total = "مدة الفيديو";
}

class VideoControls final : public Component {
public:
    Ref<VideoPlayerComponent> player;
    Ref<Seekbar> seekbar;
    Ref<Text> elapsedLabel;
    Ref<Text> totalLabel;
    Ref<Text> messageLabel;
    Ref<SceneObject> controlsBar;
    Ref<SceneObject> messageBox;
    // Over the picture while paused (and always for a player without pictures).
    Ref<SceneObject> playingIcon;

    // The tap on the picture.
    void TogglePause();
    // The seek bar let go at `seconds`.
    void SeekTo(float seconds);
    void Start() override;
    void Update() override;

    // How far one press of an arrow on the seek bar moves the video.
    static constexpr float seekStep = 5;

    // "m:ss", or "h:mm:ss" from an hour on, in the app's digits.
    static std::string FormatTime(double seconds);
    // The message shown for a failure; empty for none.
    static const char* MessageFor(VideoFailure failure);

private:
    void Show();
    bool dragging = false;
};
