/*
 * Derives possible settings paths from the working folder and the program's own path, then probes
 * them in order. An empty executable path, which RunningExecutable gives on failure, leaves the
 * working folder as the one place looked at.
 */
#include "server/config/DefaultConfig.h"

#include <system_error>

std::vector<std::filesystem::path> DefaultConfigCandidates(const std::filesystem::path& workingFolder,
    const std::filesystem::path& executable)
{
    std::vector<std::filesystem::path> candidates {workingFolder / "config" / defaultConfigName};
    if (!executable.empty()) {
        const std::filesystem::path folder = executable.parent_path();
        // The build copies the file next to the executable; an install puts the
        // executable in bin/ and the file in share/college/.
        candidates.push_back(folder / defaultConfigName);
        // For /opt/bin/college-server this gives /opt/share/college/ plus the default name.
        candidates.push_back(folder.parent_path() / "share" / "college" / defaultConfigName);
    }
    return candidates;
}

std::optional<std::filesystem::path> FindDefaultConfig(const std::filesystem::path& workingFolder,
    const std::filesystem::path& executable)
{
    for (const auto& candidate : DefaultConfigCandidates(workingFolder, executable)) {
        // With an error code the test does not throw, so a candidate that cannot be examined is
        // passed over.
        std::error_code error;
        if (std::filesystem::is_regular_file(candidate, error)) {
            return candidate;
        }
    }
    return std::nullopt;
}

std::filesystem::path RunningExecutable()
{
    std::error_code error;
    auto path = std::filesystem::read_symlink("/proc/self/exe", error);
    return error ? std::filesystem::path() : path;
}
