// college-app: the College app on the desktop, headless with a script, or in a window
// through college-window beside it; started by college, the small front beside it.
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <string>
#include <unistd.h>
#include <vector>

#include "shell/ShellMain.h"

namespace {

std::filesystem::path WindowProgram() {
    std::error_code error;
    auto self = std::filesystem::read_symlink("/proc/self/exe", error);
    if (error) return {};
    return self.parent_path() / "college-window";
}

}  // namespace

int main(int argc, char** argv) {
    std::vector<std::string> arguments(argv + 1, argv + argc);
    WindowSupport window;
    window.canHandOver = [] {
        auto program = WindowProgram();
        return !program.empty() && ::access(program.c_str(), X_OK) == 0;
    };
    window.handOver = [argv](const std::vector<std::string>&) {
        const std::string program = WindowProgram().string();
        ::execv(program.c_str(), argv);
        return program + ": " + std::strerror(errno);
    };
    return ShellMain(arguments, window);
}
