#pragma once

// Writes a whole file beneath a folder so that a reader, or the disk after a crash, sees the
// old contents or the new ones: a temporary file beside the target is written, synced and
// renamed over it. The name is resolved one piece at a time from the folder and no piece may
// be a link, so nothing lands outside the folder whatever links it holds.

#include <optional>
#include <string>
#include <string_view>

// `name` is relative, its pieces separated by "/"; missing folders on the way are made. None
// when written; otherwise what failed. The old file is kept on any failure.
std::optional<std::string> ReplaceFileBeneath(const std::string& folder, const std::string& name,
                                              std::string_view contents);
