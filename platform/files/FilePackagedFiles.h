#pragma once

// Packaged files as plain files: each read runs on a thread of its own.

#include "platform/files/PackagedFiles.h"

class FilePackagedFiles final : public IPackagedFiles {
public:
    // `address` is a local path or a "file://" address of one.
    std::unique_ptr<IPackagedFileRead> StartRead(const std::string& address) override;
};
