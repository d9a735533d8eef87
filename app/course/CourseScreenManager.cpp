/*
 * Loads one course with its lessons, draws them and sends the purchases of its exam and
 * certificate. LoadCourse starts a chain in which each reply handler sends the next request: the
 * course, then the owned lessons for a signed-in user, then all lessons, and DisplayLessons ends
 * it by lowering the loader. The handlers share `course`, `purchasedLessons` and `lessons`, so the
 * order matters: the later requests use the id of the course held, and the lesson states need the
 * owned count first. loadSerial ties replies to the load that asked for them. Purchases run
 * outside that chain, with one reply handler for all three kinds.
 */
#include "app/course/CourseScreenManager.h"

#include <cstdint>
#include <exception>

#include "app/catalogue/ImageLoader.h"
#include "app/catalogue/ListItems.h"
#include "app/catalogue/RecordReader.h"
#include "app/core/BooleanVariable.h"
#include "app/core/NavigationController.h"
#include "app/core/NotificationsManager.h"
#include "app/core/Texts.h"
#include "app/core/UIManager.h"
#include "app/course/LessonItemController.h"
#include "app/course/PurchaseReply.h"
#include "engine/SceneObject.h"
#include "engine/ui/Text.h"
#include "engine/ui/TextInput.h"
#include "engine/ui/TextureImage.h"
#include "platform/http/Url.h"
#include "platform/system/Log.h"
#include "platform/http/HttpClient.h"

namespace {

using LessonState = LessonItemController::LessonState;

// Compared with NavigationController's current name, so it must match the name GoToScreen is given
// for this screen.
constexpr const char* courseScreenName = "Course";
// Grey of a picture not loaded yet, as on the course items.
constexpr Color placeholderColor = Color::FromBytes(212, 212, 212, 255);

void ShowGenericFailure() {
    NotificationsManager::Instance().ShowAlert(Texts::genericFailure, Texts::warningTitle, Texts::okButton);
}

void SetText(const Ref<Text>& text, const std::string& value) {
    if (Text* t = text.Get()) t->SetText(value);
}

// A missing field reads as empty text, which PurchaseCertificate then reports as a value not
// entered.
std::string InputText(const Ref<TextInput>& input) {
    TextInput* field = input.Get();
    return field ? field->GetText() : std::string();
}

// Depends on how many lessons are owned, not on which, so it relies on lessons being bought in
// order. With 2 owned, orders 1 and 2 can be watched, order 3 can be bought and order 4 is locked.
// With none owned, order 1 is the one on sale.
LessonState StateOf(const Lesson& lesson, std::int64_t owned) {
    if (lesson.order <= owned) return LessonState::watch;
    if (lesson.order == owned + 1) return LessonState::buy;
    return LessonState::locked;
}

}  // namespace

bool CourseScreenManager::OnCourseScreen() const {
    return NavigationController::Instance().CurrentScreenName() == courseScreenName;
}

void CourseScreenManager::LoadCourse(const std::string& courseId) {
    // Replies of the load this one replaces are dropped: the screen's name cannot tell
    // two visits of "Course" apart, and two courses' lessons would mix.
    ++loadSerial;
    // The serial is raised before the request goes out, because SendChainRequest copies it when
    // sending.
    ClearCourseFields();
    RequestCourseData(courseId);
}

// Empties what is drawn but keeps the records and loadSerial. A reply still on its way therefore
// passes the serial test, and OnCourseScreen is what keeps it from drawing once the user has left.
void CourseScreenManager::ClearScreen() {
    ClearCourseFields();
    ClearLessonsList();
    if (SceneObject* form = nameForm.Get()) form->SetActive(false);
}

void CourseScreenManager::ClearCourseFields() {
    SetText(courseName, "");
    SetText(courseDescription, "");
    SetText(courseExamPrice, "");
    SetText(courseCertificatePrice, "");
    SetText(courseExamAndCertificatePrice, "");
    // Dropping the texture and restoring the grey keeps the previous course's picture from showing
    // while the next one loads.
    if (TextureImage* picture = courseImage.Get()) {
        picture->SetTexture(nullptr);
        picture->SetColor(placeholderColor);
    }
}

void CourseScreenManager::SendChainRequest(const std::string& path, Authorization authorization,
                                           void (CourseScreenManager::*handler)(const ServerReply&)) {
    Ref<CourseScreenManager> self(this);
    // Copied now and compared when the reply comes. If this is load 4 and LoadCourse has since
    // raised loadSerial to 5, the reply is dropped and its handler doesn't run, which also ends
    // the old chain. The reference is checked first, in case the manager is gone by then.
    const std::uint64_t serial = loadSerial;
    const bool sent = SendServerGet(path, authorization, [self, serial, handler](const ServerReply& reply) {
        CourseScreenManager* manager = self.Get();
        if (manager && serial == manager->loadSerial) (manager->*handler)(reply);
    });
    // No reply will come after a failed send, so the chain stops here and the alert has to be
    // shown at once.
    if (!sent) ShowGenericFailure();
}

void CourseScreenManager::RequestCourseData(const std::string& courseId) {
    SendChainRequest("/api/college/show_course/" + PercentEncodePathSegment(courseId), Authorization::none,
                     &CourseScreenManager::OnCourseLoaded);
}

// Reading has three outcomes: failed, which logs and alerts; converted, which stores and shows the
// course; and neither, which shows no alert but still resets the course below.
void CourseScreenManager::OnCourseLoaded(const ServerReply& reply) {
    bool loaded = false;
    if (OnCourseScreen()) {
        try {
            auto body = ReadReplyObject(reply);
            // A body that is no JSON object is turned into a failed read carrying its own reason,
            // so one branch below handles both kinds of failure.
            auto read = body ? ReadRecord<Course>(*body) : RecordRead<Course>{RecordData::failed, {}, UnreadableReply(reply)};
            if (read.Failed()) {
                LogWarning("Course reply not read: " + read.error);
                ShowGenericFailure();
            } else if (read.Converted()) {
                course = std::move(read.record);
                // Set before the course is drawn: if DisplayCourseInfo throws, the user gets an
                // alert, but the course just read is kept.
                loaded = true;
                DisplayCourseInfo();
            }
        } catch (const std::exception& e) {
            LogError(std::string("Course reply failed: ") + e.what());
            ShowGenericFailure();
        }
        // A reply that brought no course leaves none behind: the previous course's lessons
        // and exam must not stay on sale under an empty header.
        if (!loaded) course = Course{};
    }
    // A late reply, good or not, changes nothing: the lessons load for the course held.
    LoadCourseLessons();
}

// Fills the labels ClearCourseFields emptied. An empty description hides both its caption and its
// text, and a later course that has one shows them again, since both are set each time.
void CourseScreenManager::DisplayCourseInfo() {
    SetText(courseName, course.name);
    const bool described = !course.description.empty();
    if (described) SetText(courseDescription, course.description);
    if (SceneObject* caption = courseDescriptionLabel.Get()) caption->SetActive(described);
    if (Text* description = courseDescription.Get()) description->Object().SetActive(described);
    SetText(courseExamPrice, std::to_string(course.examPrice));
    SetText(courseCertificatePrice, std::to_string(course.certificate_price));
    SetText(courseExamAndCertificatePrice, std::to_string(course.exam_certificat_price));
    // Switched on before the picture is requested, so that a load finishing at once cannot be
    // followed by a spinner nobody hides.
    if (SceneObject* spinner = courseImageSpinner.Get()) spinner->SetActive(true);
    ImageLoader::Instance().LoadImageFromURL(courseImage.Get(), course.image);
    LoadCertificateButton();
}

// Finds the purchase options by climbing two levels from the certificate price, then shows all of
// that object's children. Moving the price label to another depth in the scene would switch on the
// wrong objects.
void CourseScreenManager::LoadCertificateButton() {
    Text* price = courseCertificatePrice.Get();
    SceneObject* parent = price ? price->Object().Parent() : nullptr;
    SceneObject* options = parent ? parent->Parent() : nullptr;
    if (!options) return;
    for (SceneObject* option : options->Children()) option->SetActive(true);
}

// A signed-in user's own lessons are fetched first, and their reply handler asks for the full
// list. Anyone else goes straight to the full list, as the first request needs a session.
void CourseScreenManager::LoadCourseLessons() {
    ClearLessonsList();
    if (userAuthenticated && userAuthenticated->BoolVar())
        RequestUserLessonsData();
    else
        RequestLessonsData();
}

void CourseScreenManager::ClearLessonsList() {
    SceneObject* list = lessonsListUI.Get();
    if (!list) return;
    // Last first, so taking them off the list at the end of the frame shifts nothing.
    const std::vector<SceneObject*> items = list->Children();
    for (auto it = items.rbegin(); it != items.rend(); ++it) list->GetScene().Destroy(**it);
}

void CourseScreenManager::RequestUserLessonsData() {
    SendChainRequest("/api/college/user_course_lessons/" + PercentEncodePathSegment(course.id), Authorization::bearer,
                     &CourseScreenManager::OnUserLessonsLoaded);
}

void CourseScreenManager::OnUserLessonsLoaded(const ServerReply& reply) {
    if (!OnCourseScreen()) return;
    try {
        // With no response there is no body to parse, so a failed result is built by hand and
        // takes the same path as a body that cannot be read.
        auto read = reply.response ? ReadRecordList<Lesson>(std::string_view(reply.response->body))
                                    : RecordList<Lesson>{RecordData::failed, {}, UnreadableReply(reply)};
        if (read.Failed()) {
            // The lessons are not asked for; the loader stays until the next load.
            LogWarning("User's lessons reply not read: " + read.error);
            ShowGenericFailure();
            return;
        }
        // Without "data" (the server's refusal) the user owns none of this course's
        // lessons: another course's count would offer unowned lessons to watch.
        if (read.Converted())
            purchasedLessons = std::move(read.records);
        else
            purchasedLessons.clear();
    } catch (const std::exception& e) {
        LogError(std::string("User's lessons reply failed: ") + e.what());
        ShowGenericFailure();
        return;
    }
    // Sent only after purchasedLessons is settled, because DisplayLessons takes the owned count
    // from it. Both a converted reply and one without "data" get here; a failed one has returned
    // above.
    RequestLessonsData();
}

void CourseScreenManager::RequestLessonsData() {
    SendChainRequest("/api/college/course_lessons/" + PercentEncodePathSegment(course.id), Authorization::none,
                     &CourseScreenManager::OnLessonsLoaded);
}

// Last link of the chain. Leaving the screen in the meantime drops the reply before `lessons` is
// touched.
void CourseScreenManager::OnLessonsLoaded(const ServerReply& reply) {
    if (!OnCourseScreen()) return;
    try {
        auto read = reply.response ? ReadRecordList<Lesson>(std::string_view(reply.response->body))
                                    : RecordList<Lesson>{RecordData::failed, {}, UnreadableReply(reply)};
        if (read.Failed()) {
            LogWarning("Lessons reply not read: " + read.error);
            ShowGenericFailure();
            return;
        }
        // Neither failed nor converted: `lessons` keeps its value and nothing is drawn.
        if (!read.Converted()) return;
        lessons = std::move(read.records);
        DisplayLessons();
    } catch (const std::exception& e) {
        LogError(std::string("Lessons reply failed: ") + e.what());
        ShowGenericFailure();
    }
}

// Adds items without removing earlier ones; it relies on LoadCourseLessons having cleared the list
// before the requests went out.
void CourseScreenManager::DisplayLessons() {
    SceneObject* list = lessonsListUI.Get();
    const auto owned = static_cast<std::int64_t>(purchasedLessons.size());
    if (list && lessonItem) {
        for (const Lesson& lesson : lessons) {
            SceneObject& item = list->GetScene().Instantiate(lessonItem, "LessonItem", list);
            if (auto* controller = item.GetComponent<LessonItemController>())
                controller->UpdateDetails(lesson, StateOf(lesson, owned));
        }
        if (SceneObject* container = list->Parent()) {
            const Vec2 size = container->Rect().SizeDelta();
            container->Rect().SetSizeDelta({size.x, size.y + 10});
        }
    } else {
        LogError("Lessons not shown: the course screen has no lesson list or lesson template");
    }
    // Reached whether or not the list could be built, so a screen lacking its list or template
    // doesn't keep the loader up.
    UIManager::Instance().DisableLoader();
}

void CourseScreenManager::OpenNameForm() {
    if (SceneObject* form = nameForm.Get()) form->SetActive(true);
}

// Signed-out users are sent to "Profile" and nothing is bought. The type is matched exactly,
// including case.
void CourseScreenManager::Purchase(const std::string& purchaseType) {
    if (!userAuthenticated || !userAuthenticated->BoolVar()) {
        UIManager::Instance().GoToScreen("Profile");
        return;
    }
    // Raised before the purchase methods run, since they may lower it again before returning, when
    // a certificate field is empty or the request cannot be sent.
    UIManager::Instance().EnableLoader(false);
    if (purchaseType == "Exam")
        PurchaseExam();
    else if (purchaseType == "Certificate")
        PurchaseCertificate(InputText(nameInput), InputText(emailInput));
    else if (purchaseType == "Both")
        PurchaseExamAndCertificate();
    else
        LogWarning("Unknown purchase type: " + purchaseType);
}

void CourseScreenManager::PurchaseExam() {
    SendPurchase("/api/college/purchase_exam/" + PercentEncodePathSegment(course.id), nullptr);
}

void CourseScreenManager::PurchaseCertificate(const std::string& certificateName, const std::string& userEmail) {
    // Checked as entered: a name of spaces is a name.
    const char* missing = certificateName.empty() ? Texts::nameEmpty : userEmail.empty() ? Texts::emailEmpty : nullptr;
    if (missing) {
        NotificationsManager::Instance().ShowAlert(missing, Texts::warningTitle, Texts::okButton);
        // Nothing is sent, so no reply would lower the loader Purchase raised.
        UIManager::Instance().DisableLoader();
        return;
    }
    const ServerFormFields fields{{"name", certificateName}, {"email", userEmail}};
    SendPurchase("/api/college/purchase_certificate/" + PercentEncodePathSegment(course.id), &fields);
}

void CourseScreenManager::PurchaseExamAndCertificate() {
    SendPurchase("/api/college/purchase_exam_and_certificate/" + PercentEncodePathSegment(course.id), nullptr);
}

// The presence of fields picks the method: the certificate is posted with its form, while the exam
// and the combined purchase pass null and go out as a GET. The reply handler captures only the
// manager, never `fields`, which points to a local of the caller.
void CourseScreenManager::SendPurchase(const std::string& path, const ServerFormFields* fields) {
    Ref<CourseScreenManager> self(this);
    auto onReply = [self](const ServerReply& reply) {
        // No serial is compared here, unlike in SendChainRequest: the outcome of a purchase is
        // reported even if another course has been loaded since.
        if (CourseScreenManager* manager = self.Get()) manager->OnPurchaseComplete(reply);
    };
    const bool sent = fields ? SendServerPost(path, Authorization::bearer, *fields, onReply)
                             : SendServerGet(path, Authorization::bearer, onReply);
    if (!sent) {
        ShowGenericFailure();
        // No reply will come to hide it.
        UIManager::Instance().DisableLoader();
    }
}

// Handles the replies of all three purchases. Any readable answer closes the name form, while an
// unreadable one leaves it open with what the user typed, ready for another try. The loader is
// lowered in both cases.
void CourseScreenManager::OnPurchaseComplete(const ServerReply& reply) {
    const PurchaseReply read = PurchaseReply::Read(reply);
    ShowPurchaseAlert(read, Texts::purchaseSucceeded);
    if (read.answer == PurchaseReply::Answer::unreadable)
        LogWarning("Purchase reply not read: " + UnreadableReply(reply));
    else if (SceneObject* form = nameForm.Get())
        form->SetActive(false);
    UIManager::Instance().DisableLoader();
}
