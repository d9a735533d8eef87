// college: the College app on the desktop, in a window or headless with a script.
#include <string>
#include <vector>

#include "shell/ShellMain.h"

int main(int argc, char** argv) {
    std::vector<std::string> arguments(argv + 1, argv + argc);
    return ShellMain(arguments);
}
