#pragma once

// The build helpers on their real platform pieces, with the application data folder and the
// writable data folder in a scratch folder of their own.

#include "app/buildtools/BuildPlatform.h"
#include "platform/files/DesktopAppFolders.h"
#include "platform/files/FilePackagedFiles.h"
#include "platform/process/PosixProcessRunner.h"
#include "platform/xml/PugiXmlReader.h"
#include "tests/support/BuildToolsSupport.h"

struct BuildToolsTestPlatform {
    BuildToolsTestPlatform()
        : folders(scratch / "app", scratch / "data")
        , scope({ &processes, &xml, &folders, &packagedFiles })
    {
        std::filesystem::create_directories(folders.PackagedAssetsFolder());
        std::filesystem::create_directories(folders.WritableDataFolder());
    }

    std::filesystem::path AppData() const { return folders.ApplicationDataFolder(); }
    std::filesystem::path Assets() const { return folders.PackagedAssetsFolder(); }
    std::filesystem::path Data() const { return folders.WritableDataFolder(); }

    ScratchFolder scratch;
    PosixProcessRunner processes;
    PugiXmlReader xml;
    DesktopAppFolders folders;
    FilePackagedFiles packagedFiles;
    ScopedBuildPlatform scope;
};
