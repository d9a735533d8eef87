#pragma once
// The whole of `college` behind main(): options, settings, the app, and the headless
// driver or the window. Returns the process exit code: 0 fine, 1 a script step failed,
// 2 a bad command line, settings file or script.

#include <string>
#include <vector>

int ShellMain(const std::vector<std::string>& arguments);
