#pragma once

// posix_spawnp with standard input from /dev/null; both output pipes are drained together
// with poll, so a child writing much to either one never stalls.

#include "platform/process/ProcessRunner.h"

class PosixProcessRunner final : public IProcessRunner {
public:
    ProcessOutcome Run(const std::string& program, const std::vector<std::string>& arguments) override;
    std::optional<std::string> EnvironmentVariable(const std::string& name) const override;
};
