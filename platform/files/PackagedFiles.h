#pragma once

// Reads files packaged with the app. A read runs by itself once started; its data is there
// when it reports done.

#include <memory>
#include <optional>
#include <string>

class IPackagedFileRead {
public:
    virtual ~IPackagedFileRead() = default;
    virtual bool IsDone() const = 0;
    // Blocks the calling thread until the read is done.
    virtual void WaitUntilDone() = 0;
    // The file's bytes once done; none when it could not be read.
    virtual const std::optional<std::string>& Data() const = 0;
};

class IPackagedFiles {
public:
    virtual ~IPackagedFiles() = default;
    virtual std::unique_ptr<IPackagedFileRead> StartRead(const std::string& address) = 0;
};
