#pragma once
// The course screen; its loading comes with the course work. The catalogue opens a
// course through LoadCourse.

#include <string>

#include "engine/Singleton.h"

class CourseScreenManager final : public Singleton<CourseScreenManager> {
public:
    void LoadCourse(const std::string& courseId);
    void ClearScreen();
};
