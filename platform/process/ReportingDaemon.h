#pragma once
// A background program that says on a pipe when it is ready, by writing one line there
// (Xvfb's -displayfd, dbus-daemon's --print-address): started with its outputs on
// /dev/null, its line awaited for a few seconds, and stopped by its process id when
// destroyed. While it runs, an environment variable may point at it; Stop puts back
// what the variable held before.

#include <string>
#include <sys/types.h>
#include <vector>

// The full path of `program` on PATH, or empty.
std::string FindOnPath(const char* program);

class ReportingDaemon {
public:
    // Stands in an argument for the number of the pipe the program writes its line to.
    static constexpr const char* pipeArgument = "{fd}";

    ReportingDaemon() = default;
    ~ReportingDaemon();
    ReportingDaemon(const ReportingDaemon&) = delete;
    ReportingDaemon& operator=(const ReportingDaemon&) = delete;

    // Starts `program` from PATH and waits for its line; false, with the reason in
    // Error(), when it cannot start or says nothing within 10 s (`silence` is the reason
    // then).
    bool Start(const char* program, const std::vector<std::string>& arguments, const std::string& silence);
    // Sets the environment variable `name` to `value` until Stop.
    void PointAt(const char* name, const std::string& value);
    void Stop();

    const std::string& Line() const { return line; }
    const std::string& Error() const { return error; }

private:
    pid_t pid = -1;
    std::string line;
    std::string error;
    std::string variable;
    std::string previousValue;
    bool hadValue = false;
};
