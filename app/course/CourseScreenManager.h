#pragma once
// The course screen ("Course"): one course's picture, name, description and the point
// prices of its exam, its certificate and both, with their purchase options, and below
// them the course's lessons, each watchable, buyable or locked. A course loads in a
// chain: the course, then the lessons the user owns, then the course's lessons, each
// request sent from the previous reply's handler. The exam and certificate purchases,
// with the certificate's name and e-mail form, live here too.

#include <cstdint>
#include <string>
#include <vector>

#include "app/catalogue/Course.h"
#include "app/catalogue/Lesson.h"
#include "app/core/ServerRequest.h"
#include "engine/Ref.h"
#include "engine/Scene.h"
#include "engine/Singleton.h"

class BooleanVariable;
class SceneObject;
class Text;
class TextInput;
class TextureImage;

class CourseScreenManager final : public Singleton<CourseScreenManager> {
public:
    // Course Details.
    Ref<TextureImage> courseImage;
    Ref<Text> courseName;
    Ref<Text> courseDescription;
    Ref<SceneObject> courseDescriptionLabel;
    Ref<Text> courseExamPrice;
    // Its parent's parent holds the purchase options.
    Ref<Text> courseCertificatePrice;
    Ref<Text> courseExamAndCertificatePrice;
    // The spinner beside courseImage, shown while its picture loads.
    Ref<SceneObject> courseImageSpinner;
    // Course Lessons Details: the list's parent is the lessons container.
    Ref<SceneObject> lessonsListUI;
    // Makes a lesson item (with a LessonItemController); items are never pooled.
    ObjectTemplate lessonItem;
    // Certificate Form.
    Ref<SceneObject> nameForm;
    Ref<TextInput> nameInput;
    Ref<TextInput> emailInput;
    // User Details.
    BooleanVariable* userAuthenticated = nullptr;

    Course course;
    std::vector<Lesson> lessons;
    std::vector<Lesson> purchasedLessons;

    void LoadCourse(const std::string& courseId);
    void ClearScreen();
    void OpenNameForm();
    void Purchase(const std::string& purchaseType);

    void ClearCourseFields();
    void RequestCourseData(const std::string& courseId);
    void OnCourseLoaded(const ServerReply& reply);
    void DisplayCourseInfo();
    void LoadCertificateButton();
    void LoadCourseLessons();
    void ClearLessonsList();
    void RequestUserLessonsData();
    void OnUserLessonsLoaded(const ServerReply& reply);
    void RequestLessonsData();
    void OnLessonsLoaded(const ServerReply& reply);
    void DisplayLessons();

    void PurchaseExam();
    void PurchaseCertificate(const std::string& certificateName, const std::string& userEmail);
    void PurchaseExamAndCertificate();
    void OnPurchaseComplete(const ServerReply& reply);

private:
    // Sends a request of the load in progress; its reply reaches `handler` only while
    // no newer LoadCourse has started.
    void SendChainRequest(const std::string& path, Authorization authorization,
                          void (CourseScreenManager::*handler)(const ServerReply&));
    void SendPurchase(const std::string& path, const ServerFormFields* fields);
    bool OnCourseScreen() const;

    std::uint64_t loadSerial = 0;
};
