#include "app/course/CourseScreenManager.h"

#include "app/core/AppServices.h"

// FIXME: the course screen is not built yet; these only record the calls.
void CourseScreenManager::LoadCourse(const std::string&) { AppServices::TraceServiceCall("course", "LoadCourse"); }
void CourseScreenManager::ClearScreen() { AppServices::TraceServiceCall("course", "ClearScreen"); }
