/*
 * Holds one process-wide set of platform pieces; nested scopes must end in reverse order to
 * restore it correctly.
 */
#include "app/buildtools/BuildPlatform.h"

namespace {

BuildPlatform installed;

} // namespace

const BuildPlatform& BuildPlatform::Current() { return installed; }

ScopedBuildPlatform::ScopedBuildPlatform(const BuildPlatform& platform)
    : previous(installed)
{
    installed = platform;
}

ScopedBuildPlatform::~ScopedBuildPlatform() { installed = previous; }
