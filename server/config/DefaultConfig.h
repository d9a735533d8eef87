#pragma once

// Where college-server finds its settings file when none is named on the command line,
// so that it starts from any folder: the repository's config/ under the working folder
// first (running from a checkout), then beside the executable in the build tree, then
// the install tree's share/college/.

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

inline constexpr const char* defaultConfigName = "server-demo.json";

// The places looked at, in order, for an executable at `executable`.
std::vector<std::filesystem::path> DefaultConfigCandidates(const std::filesystem::path& workingFolder,
    const std::filesystem::path& executable);

// The first candidate that is a regular file; none when there is none.
std::optional<std::filesystem::path> FindDefaultConfig(const std::filesystem::path& workingFolder,
    const std::filesystem::path& executable);

// The running program's own file; empty when the system does not tell.
std::filesystem::path RunningExecutable();
