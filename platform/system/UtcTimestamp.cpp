/*
 * Splits the instant into whole seconds and leftover milliseconds and prints both in UTC; gmtime_r
 * fills a local struct, so threads share nothing.
 */
#include "platform/system/UtcTimestamp.h"

#include <cstdio>
#include <ctime>

std::string UtcTimestamp(std::chrono::system_clock::time_point instant)
{
    // Whole seconds rounded down, so an instant before 1970 still gets 0..999 milliseconds.
    const auto whole = std::chrono::floor<std::chrono::seconds>(instant);
    // 250 ms before 1970 floors to second -1 and leaves 750, giving 23:59:59.750.
    const auto millis = std::chrono::duration_cast<std::chrono::milliseconds>(instant - whole).count();
    const std::time_t seconds = std::chrono::system_clock::to_time_t(whole);
    std::tm parts {};
    gmtime_r(&seconds, &parts);
    char text[64];
    std::snprintf(text, sizeof text, "%04d-%02d-%02dT%02d:%02d:%02d.%03dZ", parts.tm_year + 1900, parts.tm_mon + 1,
        parts.tm_mday, parts.tm_hour, parts.tm_min, parts.tm_sec, static_cast<int>(millis));
    return text;
}
