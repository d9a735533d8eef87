#pragma once
// A course in a list (home sections, courses screen): its name and picture; a tap opens
// the course. Taken from the item pool and given back to it when lists are cleared.

#include "app/catalogue/Course.h"
#include "engine/Component.h"
#include "engine/ItemPool.h"
#include "engine/Ref.h"

class SceneObject;
class Text;
class TextureImage;

class CourseItemController final : public Component, public IPoolable {
public:
    Ref<Text> courseName;
    Ref<TextureImage> courseImage;
    // A sprite image tagged "Spinner" beside courseImage, the first one under their parent.
    Ref<SceneObject> imageSpinner;
    Course course;

    void UpdateDetails(const Course& newCourse);
    void OpenCourse();
    void ResetImage();

    // Given back to the pool: placeholder picture, no course, no name.
    void OnReturnedToPool() override;
};
