/*
 * Works out the folder paths once, in the constructor, for the getters to return. A given folder
 * is made absolute, and an empty one counts as not given.
 */
#include "platform/files/DesktopAppFolders.h"

#include "platform/settings/FileSettingsStore.h"

#include <filesystem>

namespace {

std::string Absolute(const std::string& folder)
{
    std::error_code error;
    auto path = std::filesystem::absolute(folder, error);
    std::string text = (error ? std::filesystem::path(folder) : path.lexically_normal()).string();
    // "/data/" becomes "/data", so a "/name" can be appended; "/" itself stays whole.
    while (text.size() > 1 && text.back() == '/')
        text.pop_back();
    return text;
}

} // namespace

DesktopAppFolders::DesktopAppFolders(std::optional<std::string> applicationData, std::optional<std::string> writableData)
{
    if (applicationData && !applicationData->empty()) {
        this->applicationData = Absolute(*applicationData);
    } else {
        std::error_code error;
        this->applicationData = std::filesystem::current_path(error).string();
    }
    this->writableData = Absolute(writableData && !writableData->empty() ? *writableData : FileSettingsStore::DefaultDataDir());
}
