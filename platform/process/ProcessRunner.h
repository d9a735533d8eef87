#pragma once

// Starts a program directly (no shell) and captures what it prints.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

struct ProcessOutcome {
    enum class Ending { exited, signalled, failed };

    Ending ending = Ending::failed;
    int exitCode = 0;     // when exited
    int signal = 0;       // when signalled
    std::string error;    // when failed: what went wrong
    // All of standard output followed by all of standard error, as read before the program
    // ended or the run failed; standard error starts at standardOutputSize.
    std::string output;
    std::size_t standardOutputSize = 0;

    std::string_view StandardOutput() const { return std::string_view(output).substr(0, standardOutputSize); }
    std::string_view StandardError() const { return std::string_view(output).substr(standardOutputSize); }
};

class IProcessRunner {
public:
    virtual ~IProcessRunner() = default;
    // Runs `program` (looked up on PATH unless it holds a "/") with `arguments` after its name,
    // standard input empty, and blocks until it ends and both its outputs are read to their end.
    virtual ProcessOutcome Run(const std::string& program, const std::vector<std::string>& arguments) = 0;
    // The value that the started programs see for an environment variable; none when unset.
    virtual std::optional<std::string> EnvironmentVariable(const std::string& name) const = 0;
};
