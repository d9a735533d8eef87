#pragma once

// The instant as log lines carry it: "2027-01-02T21:39:23.045Z" (UTC, milliseconds).

#include <chrono>
#include <string>

std::string UtcTimestamp(std::chrono::system_clock::time_point instant);

inline std::string UtcTimestampNow() { return UtcTimestamp(std::chrono::system_clock::now()); }
