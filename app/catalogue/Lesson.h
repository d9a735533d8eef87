#pragma once
// One lesson of a course: its point price and its place in the course (from 1).

#include <cstdint>
#include <string>

struct Lesson {
    std::string id;
    std::string courseId;
    std::string title;
    std::string description;
    std::string videoUrl;
    std::int32_t price = 0;
    std::int32_t order = 0;

    friend bool operator==(const Lesson&, const Lesson&) = default;
};
