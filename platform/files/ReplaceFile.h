#pragma once

// Writes a whole file so that a reader, or the disk after a crash, sees the old contents or
// the new ones: a temporary file beside the target is written, synced and renamed over it.

#include <optional>
#include <string>
#include <string_view>

// None when written; otherwise what failed. The old file is kept on any failure.
std::optional<std::string> ReplaceFile(const std::string& path, std::string_view contents);
