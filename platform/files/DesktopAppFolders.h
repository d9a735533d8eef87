#pragma once

// The folders on a desktop: the application data folder is the one given (by default the
// working folder), packaged assets are its "StreamingAssets" folder, and the writable data
// folder is the one given or the settings' folder (XDG data home + "/college").

#include "platform/files/AppFolders.h"

#include <optional>

class DesktopAppFolders final : public IAppFolders {
public:
    DesktopAppFolders(std::optional<std::string> applicationData, std::optional<std::string> writableData);

    std::string ApplicationDataFolder() const override { return applicationData; }
    std::string PackagedAssetsFolder() const override { return applicationData + "/StreamingAssets"; }
    std::string WritableDataFolder() const override { return writableData; }

private:
    std::string applicationData;
    std::string writableData;
};
