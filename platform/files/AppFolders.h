#pragma once

// The app's three folders.

#include <string>

class IAppFolders {
public:
    virtual ~IAppFolders() = default;
    // Where the app's own data lives; searched when no other root is given.
    virtual std::string ApplicationDataFolder() const = 0;
    // The read-only files packaged with the app.
    virtual std::string PackagedAssetsFolder() const = 0;
    // Where the app may write and keep files.
    virtual std::string WritableDataFolder() const = 0;
};
