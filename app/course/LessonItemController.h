#pragma once
// One lesson of the course screen: its title, its price and one button whose colour and
// icon tell whether the lesson can be watched, bought (the next one in order) or is
// locked. Made anew for every course from the lesson template and destroyed when the
// list is cleared; lessons are bought one at a time, in order, with the user's points.

#include <string>

#include "app/catalogue/Lesson.h"
#include "engine/Component.h"
#include "engine/Math.h"
#include "engine/Ref.h"

class BooleanVariable;
class Button;
class Image;
class Text;
class UserData;
struct PurchaseReply;
struct ServerReply;

class LessonItemController final : public Component {
public:
    enum class LessonState { buy = 0, watch = 1, locked = 2 };

    // Lesson Details.
    Ref<Text> lessonTitle;
    Ref<Text> lessonPrice;
    // Button Information: the button's tap is bound in the scene to ActivateLessonButton.
    Ref<Button> lessonButton;
    Ref<Image> buttonIcon;
    // Button Icons: sprite names. lockIcon is carried; no state shows it.
    std::string playIcon;
    std::string lockIcon;
    // Button Colors. lockIconColor is carried; no state applies it.
    Color buyColor;
    Color watchColor;
    Color lockedColor;
    Color lockIconColor;
    // User Data.
    UserData* userData = nullptr;
    BooleanVariable* userAuthenticated = nullptr;

    Lesson lesson;
    LessonState lessonState = LessonState::buy;

    void UpdateDetails(const Lesson& newLesson, LessonState state);
    void UpdateState(LessonState state);
    void ActivateLessonButton();

    void UpdateButtonState();
    void PlayCourseVideo();
    void PurchaseLesson();
    void OnLessonPurchaseComplete(const ServerReply& reply);

    // The lesson item right after this one under the same parent; items being destroyed
    // are nobody's sibling. None for the last one.
    LessonItemController* NextItem() const;

private:
    void ApplyPurchase(const PurchaseReply& reply);
};
