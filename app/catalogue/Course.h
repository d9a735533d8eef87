#pragma once
// One course of a topic, with the point prices of its exam and its certificate.
// The two price fields keep the server's own spelling, key for key.

#include <cstdint>
#include <string>

struct Course {
    std::string name;
    std::string id;
    std::string topicId;
    std::string image;
    std::string description;
    std::int32_t examPrice = 0;
    std::int32_t certificate_price = 0;
    std::int32_t exam_certificat_price = 0;

    friend bool operator==(const Course&, const Course&) = default;
};
