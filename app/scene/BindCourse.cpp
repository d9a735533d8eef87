/*
 * Connects the course screen's manager, purchase buttons and lesson items to the objects the scene
 * builder made. BindCourse copies scene references into the manager, adds actions to the tap
 * handlers, and queues a callback that completes a lesson item handed to it. The tap actions look
 * the manager up when they run, while the item callback carries the shared user objects with it.
 */
#include "app/course/CourseScreenManager.h"
#include "app/course/LessonItemController.h"
#include "app/scene/AppSceneObjects.h"
#include "app/scene/AppTheme.h"
#include "app/scene/Bindings.h"
#include "app/scene/TapHandler.h"
#include "app/widgets/Button.h"
#include "engine/SceneObject.h"
#include "engine/ui/Image.h"
#include "engine/ui/Text.h"

namespace {

// White on each reaches 4.5:1.
constexpr Color watchGreen = Color::FromBytes(0x2E, 0x7D, 0x32);
constexpr Color lockedGrey = AppTheme::inactiveIcon;

template <typename T>
T* ComponentOfChild(SceneObject& item, const char* name) {
    SceneObject* child = item.FindDescendant(name);
    return child ? child->GetComponent<T>() : nullptr;
}

// Looks the manager up at the moment of the tap, so no pointer to it is kept; without a live
// manager the tap does nothing.
void Purchase(const std::string& purchaseType) {
    if (CourseScreenManager* course = CourseScreenManager::LiveInstance()) course->Purchase(purchaseType);
}

void BindTap(const Ref<TapHandler>& tap, std::function<void()> action) {
    if (TapHandler* t = tap.Get()) t->onTap.AddSceneListener(std::move(action));
}

}  // namespace

void BindCourse(AppSceneObjects& o) {
    // Without a manager only its fields are skipped; the taps and the lesson callback below are
    // still set up.
    if (CourseScreenManager* course = o.courseScreenManager.Get()) {
        course->courseImage = o.coursePicture;
        course->courseImageSpinner = o.coursePictureSpinner;
        course->courseName = o.courseTitle;
        course->courseDescription = o.courseDescription;
        course->courseDescriptionLabel = o.courseDescriptionCaption;
        course->courseExamPrice = o.examPrice;
        course->courseCertificatePrice = o.certificatePrice;
        course->courseExamAndCertificatePrice = o.examAndCertificatePrice;
        course->lessonsListUI = o.lessonsList;
        course->nameForm = o.certificateForm;
        course->nameInput = o.certificateNameInput;
        course->emailInput = o.certificateEmailInput;
        course->userAuthenticated = o.userAuthenticated;
    }

    BindTap(o.buyExamTap, [] { Purchase("Exam"); });
    BindTap(o.buyBothTap, [] { Purchase("Both"); });
    BindTap(o.certificateSubmitTap, [] { Purchase("Certificate"); });
    BindTap(o.openCertificateFormTap, [] {
        if (CourseScreenManager* course = CourseScreenManager::LiveInstance()) course->OpenNameForm();
    });

    // Copied out so the callback holds these two pointers and not a reference to the bindings
    // struct. Both objects must outlive the items.
    UserData* userData = o.userData;
    BooleanVariable* userAuthenticated = o.userAuthenticated;
    o.lessonItemExtras.push_back([userData, userAuthenticated](SceneObject& item) {
        // The item's own parts are set by its template; these come from the scene.
        auto* made = item.GetComponent<LessonItemController>();
        if (!made) return;
        auto& controller = *made;
        controller.playIcon = "icon_play";
        controller.lockIcon = "icon_lock";
        controller.buyColor = AppTheme::accent;
        controller.watchColor = watchGreen;
        controller.lockedColor = lockedGrey;
        controller.lockIconColor = AppTheme::onAccent;
        controller.userData = userData;
        controller.userAuthenticated = userAuthenticated;
        if (Button* button = controller.lessonButton.Get()) {
            Ref<LessonItemController> ref(&controller);
            // Each run adds a listener, so an item must pass through this callback once: a second
            // run would make one click activate the lesson twice.
            button->clickedEvent.AddSceneListener([ref] {
                if (LessonItemController* c = ref.Get()) c->ActivateLessonButton();
            });
        }
    });
}
