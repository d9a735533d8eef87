/*
 * Fills a pooled list item from a course and opens that course on a tap. UpdateDetails puts the
 * item in its waiting state, then hands the picture to ImageLoader, which sets it at once or
 * later. Returning to the pool restores the waiting state and empties the course.
 */
#include "app/catalogue/CourseItemController.h"

#include "app/catalogue/ImageLoader.h"
#include "app/core/UIManager.h"
#include "app/course/CourseScreenManager.h"
#include "engine/Math.h"
#include "engine/SceneObject.h"
#include "engine/ui/Text.h"
#include "engine/ui/TextureImage.h"

namespace {
constexpr Color placeholderColor = Color::FromBytes(212, 212, 212, 255);
}

void CourseItemController::UpdateDetails(const Course& newCourse) {
    course = newCourse;
    if (Text* name = courseName.Get()) name->SetText(course.name);
    // Must precede the load: a cached picture is set inside that call, and a reset afterwards
    // would wipe it and turn the spinner back on.
    ResetImage();
    ImageLoader::Instance().LoadImageFromURL(courseImage.Get(), course.image);
}

void CourseItemController::ResetImage() {
    if (TextureImage* picture = courseImage.Get()) {
        picture->SetTexture(nullptr);
        picture->SetColor(placeholderColor);
    }
    if (SceneObject* spinner = imageSpinner.Get()) spinner->SetActive(true);
}

void CourseItemController::OpenCourse() {
    UIManager::Instance().EnableLoader(false);
    // Read before the screen change: it gives this item back to the pool, which clears it.
    const std::string id = course.id;
    CourseScreenManager::Instance().LoadCourse(id);
    UIManager::Instance().GoToScreen("Course");
}

void CourseItemController::OnReturnedToPool() {
    ResetImage();
    course = Course{};
    if (Text* name = courseName.Get()) name->SetText("");
}
