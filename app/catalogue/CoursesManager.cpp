#include "app/catalogue/CoursesManager.h"

void CoursesManager::LoadTopicCourses(const std::string&) {}
void CoursesManager::LoadUserCourses() {}
std::string CoursesManager::GetLastVisitedTopicId() const { return {}; }
void CoursesManager::ClearScreen() {}
