/*
 * Shows one lesson as a button in one of three states and acts on its tap. UpdateDetails and
 * UpdateState both store the state and then redraw from it, so the look follows lessonState. A tap
 * plays the video, explains why the lesson is locked, or starts a purchase if the points suffice.
 * A successful purchase moves this item to watch and the next one to buy without reloading the
 * list. The reply may come when the item is already gone, and the user is told the answer even
 * then.
 */
#include "app/course/LessonItemController.h"

#include <string>

#include "app/core/BooleanVariable.h"
#include "app/core/NotificationsManager.h"
#include "app/core/ServerRequest.h"
#include "app/core/Texts.h"
#include "app/core/UIManager.h"
#include "app/core/UserData.h"
#include "app/course/PurchaseReply.h"
#include "app/offers/TapJoyManager.h"
#include "app/widgets/Button.h"
#include "engine/SceneObject.h"
#include "engine/ui/Image.h"
#include "engine/ui/Text.h"
#include "platform/http/Url.h"
#include "platform/system/Log.h"

namespace {
constexpr Color white = Color::FromBytes(255, 255, 255, 255);

void SetShown(const Ref<Text>& text, bool shown) {
    if (Text* t = text.Get()) t->Object().SetActive(shown);
}
}  // namespace

void LessonItemController::UpdateDetails(const Lesson& newLesson, LessonState state) {
    lesson = newLesson;
    if (Text* title = lessonTitle.Get()) title->SetText(lesson.title);
    if (Text* price = lessonPrice.Get()) price->SetText(std::to_string(lesson.price));
    // Set before the redraw, which reads the field and takes no argument.
    lessonState = state;
    UpdateButtonState();
}

void LessonItemController::UpdateState(LessonState state) {
    lessonState = state;
    UpdateButtonState();
}

void LessonItemController::UpdateButtonState() {
    Color buttonColor = buyColor;
    switch (lessonState) {
    case LessonState::watch:
        if (Image* icon = buttonIcon.Get()) {
            icon->Object().SetActive(true);
            icon->SetSprite(playIcon);
        }
        SetShown(lessonPrice, false);
        buttonColor = watchColor;
        break;
    case LessonState::buy:
    case LessonState::locked:
        // The two states differ only in the button's colour. The sprite and tint are reset as well
        // as hidden, so nothing of the play icon is left.
        if (Image* icon = buttonIcon.Get()) {
            icon->Object().SetActive(false);
            icon->SetSprite("");
            icon->SetColor(white);
        }
        SetShown(lessonPrice, true);
        buttonColor = lessonState == LessonState::buy ? buyColor : lockedColor;
        break;
    }
    if (Button* button = lessonButton.Get()) {
        button->color = buttonColor;
        button->UpdateColors();
    }
}

void LessonItemController::ActivateLessonButton() {
    NotificationsManager& notifications = NotificationsManager::Instance();
    // Tested before the state, so a signed-out user is sent to the profile even by a locked
    // lesson.
    if (!userAuthenticated || !userAuthenticated->BoolVar()) {
        UIManager::Instance().GoToScreen("Profile");
        return;
    }
    switch (lessonState) {
    case LessonState::locked:
        notifications.ShowAlert(Texts::buyPreviousLessonFirst, Texts::warningTitle, Texts::okButton);
        return;
    case LessonState::watch:
        PlayCourseVideo();
        return;
    case LessonState::buy:
        break;
    }
    // Without a user record the balance counts as 0, so a lesson with a price above 0 is not
    // requested. A balance equal to the price is enough: 50 points buy a lesson of 50.
    const std::int32_t balance = userData ? userData->CurrencyBalance() : 0;
    if (balance >= lesson.price) {
        UIManager::Instance().EnableLoader(false);
        PurchaseLesson();
        return;
    }
    TapJoyManager& tapjoy = TapJoyManager::Instance();
    // With too few points, the offer placement comes first if one is named; otherwise a panel
    // points the user to where points are earned.
    if (!tapjoy.placementNoCurrency.empty()) {
        tapjoy.OpenTapjoyNoCurrency();
        return;
    }
    notifications.ShowAlertPanel(Texts::notEnoughPoints, Texts::goToPointsAction, Texts::goToPlatformsButton);
}

void LessonItemController::PlayCourseVideo() {
    // The address is the server's data: it goes to the player, never to the system.
    LogInfo("Lesson Video URL: " + lesson.videoUrl);
    UIManager::Instance().OpenYoutubeVideo(lesson.videoUrl);
}

void LessonItemController::PurchaseLesson() {
    Ref<LessonItemController> self(this);
    const bool sent = SendServerGet("/api/college/purchase_lesson/" + PercentEncodePathSegment(lesson.id),
                                    Authorization::bearer, [self](const ServerReply& reply) {
                                        LessonItemController* item = self.Get();
                                        // An item can still exist while marked for destruction,
                                        // after its list was cleared. It and its siblings must
                                        // then not be redrawn, so only the alert is shown and the
                                        // loader hidden.
                                        if (item && !item->Object().IsPendingDestroy()) {
                                            item->OnLessonPurchaseComplete(reply);
                                            return;
                                        }
                                        // The user left the course: the lesson was bought (or
                                        // not) all the same, so the answer is still told.
                                        ShowPurchaseAlert(PurchaseReply::Read(reply), Texts::lessonBought);
                                        UIManager::Instance().DisableLoader();
                                    });
    if (!sent) {
        NotificationsManager::Instance().ShowAlert(Texts::genericFailure, Texts::warningTitle, Texts::okButton);
        UIManager::Instance().DisableLoader();
    }
}

void LessonItemController::OnLessonPurchaseComplete(const ServerReply& reply) {
    const PurchaseReply read = PurchaseReply::Read(reply);
    // The log gets the lesson's id; the alert for this case comes from ApplyPurchase.
    if (read.answer == PurchaseReply::Answer::unreadable) LogWarning("Lesson purchase reply not read: " + lesson.id);
    ApplyPurchase(read);
    UIManager::Instance().DisableLoader();
}

void LessonItemController::ApplyPurchase(const PurchaseReply& reply) {
    // Refused, silent and unreadable replies leave the states of both items as they were.
    if (reply.answer == PurchaseReply::Answer::success) {
        // The balance the app holds is not lowered: the points screen and the profile
        // load it again, and the server decides the next purchase.
        UpdateState(LessonState::watch);
        // Matches what a reload would give with one more lesson owned: if 1 is watch, 2 buy and 3
        // locked, buying 2 makes 2 watch and 3 buy, while 4 stays locked. The last lesson has no
        // next one.
        if (LessonItemController* next = NextItem()) next->UpdateState(LessonState::buy);
    }
    ShowPurchaseAlert(reply, Texts::lessonBought);
}

LessonItemController* LessonItemController::NextItem() const {
    SceneObject& self = Object();
    SceneObject* parent = self.Parent();
    // An item on its way out has no next one, as its siblings are being cleared with it or belong
    // to a newer list.
    if (!parent || self.IsPendingDestroy()) return nullptr;
    bool passed = false;
    for (SceneObject* sibling : parent->Children()) {
        if (sibling == &self) {
            passed = true;
            continue;
        }
        if (!passed || sibling->IsPendingDestroy()) continue;
        // The first live sibling after this one decides. If it has no controller the result is
        // null; the search does not go on past it.
        return sibling->GetComponent<LessonItemController>();
    }
    return nullptr;
}
