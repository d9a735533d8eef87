// college-window: the College app in a window; college hands windowed runs over to it.
#include <string>
#include <vector>

#include "shell/ShellMain.h"
#include "shell/window/HostWindow.h"

int main(int argc, char** argv) {
    std::vector<std::string> arguments(argv + 1, argv + argc);
    WindowSupport window;
    window.run = RunHostWindow;
    return ShellMain(arguments, window);
}
