#pragma once
// FIXME: placeholder declaring the operations other managers call; its owner fills it in.

#include <optional>
#include <string>

#include "engine/Singleton.h"

class SceneObject;
class TextureImage;

class CoursesManager final : public Singleton<CoursesManager> {
public:
    void LoadTopicCourses(const std::string& topicId);
    void LoadUserCourses();
    std::string GetLastVisitedTopicId() const;
    void ClearScreen();
};
