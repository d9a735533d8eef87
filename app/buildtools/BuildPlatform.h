#pragma once

// The platform pieces the build helpers run on, installed by whoever runs them (the
// college-buildtools program with the real backends, tests with theirs) for the scope's life.

class IProcessRunner;
class IXmlReader;
class IAppFolders;
class IPackagedFiles;

struct BuildPlatform {
    IProcessRunner* processes = nullptr;
    IXmlReader* xml = nullptr;
    IAppFolders* folders = nullptr;
    IPackagedFiles* packagedFiles = nullptr;

    // The installed pieces; all empty when none are.
    static const BuildPlatform& Current();
};

class ScopedBuildPlatform {
public:
    explicit ScopedBuildPlatform(const BuildPlatform& platform);
    ~ScopedBuildPlatform();
    ScopedBuildPlatform(const ScopedBuildPlatform&) = delete;
    ScopedBuildPlatform& operator=(const ScopedBuildPlatform&) = delete;

private:
    BuildPlatform previous;
};
