// The settings store opening a damaged file: it never fails to start, sets a
// file it cannot read aside, and keeps working with what it could read.

#include "fuzz/FuzzCheck.h"
#include "platform/settings/FileSettingsStore.h"

#include <filesystem>
#include <fstream>
#include <unistd.h>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    // Memory-backed where there is such a folder: every change is synced to disk.
    static const std::filesystem::path folder
        = (std::filesystem::exists("/dev/shm") ? std::filesystem::path("/dev/shm") : std::filesystem::temp_directory_path())
        / ("college-settings-fuzz-" + std::to_string(::getpid()));
    std::error_code ignored;
    std::filesystem::remove_all(folder, ignored);
    std::filesystem::create_directories(folder);
    {
        std::ofstream file(folder / "settings.json", std::ios::binary);
        file.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
    }
    {
        FileSettingsStore store(folder.string());
        FUZZ_CHECK(store.SetString("country", "EG"));
        FUZZ_CHECK(store.GetString("country") == "EG");
        if (!store.SetAsidePath().empty()) {
            FUZZ_CHECK(std::filesystem::exists(store.SetAsidePath()));
        }
    }
    // What was written reads back after a restart.
    FileSettingsStore reopened(folder.string());
    FUZZ_CHECK(reopened.GetString("country") == "EG");
    FUZZ_CHECK(reopened.SetAsidePath().empty());
    return 0;
}
