// college: answers --help, --version and a bad command line itself, and hands every
// other run to college-app beside it. It links nothing but the C++ runtime, so those
// answers come before the dynamic loader maps the app's libraries (HTTP, TLS, drawing,
// text), which is most of what a start costs.
#include <cerrno>
#include <climits>
#include <cstring>
#include <iostream>
#include <string>
#include <unistd.h>
#include <vector>

#include "shell/config/ShellOptions.h"

namespace {

constexpr int exitBadInput = 2;

std::string AppProgram() {
    char self[PATH_MAX];
    const ssize_t length = ::readlink("/proc/self/exe", self, sizeof self - 1);
    if (length <= 0) return {};
    std::string path(self, static_cast<std::size_t>(length));
    const auto slash = path.rfind('/');
    return path.substr(0, slash + 1) + "college-app";
}

}  // namespace

int main(int argc, char** argv) {
    auto parsed = ShellOptions::Parse(std::vector<std::string>(argv + 1, argv + argc));
    if (!parsed.options) {
        std::cerr << "college: " << parsed.error << "\n" << ShellOptions::Usage();
        return exitBadInput;
    }
    if (parsed.options->help) {
        std::cout << ShellOptions::Usage();
        return 0;
    }
    if (parsed.options->version) {
        std::cout << ShellOptions::VersionLine();
        return 0;
    }
    const std::string program = AppProgram();
    ::execv(program.c_str(), argv);
    std::cerr << "college: cannot start " << program << ": " << std::strerror(errno) << "\n";
    return 1;
}
