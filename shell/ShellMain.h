#pragma once
// The whole of `college` behind main(): options, settings, the app, and the headless
// driver or the window. Returns the process exit code: 0 fine, 1 a script step failed,
// 2 a bad command line, settings file or script.
//
// The window lives in a program of its own (college-window, beside college), so a
// headless run never maps SDL2 and what it pulls in; college hands a windowed run
// over to it before anything is set up.

#include <functional>
#include <string>
#include <vector>

class AppHost;
struct ShellOptions;

struct WindowSupport {
    // Runs the set-up app in a window until it closes; the window program sets it.
    std::function<int(AppHost& host, const ShellOptions& options)> run;
    // Whether another program can open the window, and handing the run over to it
    // (replaces this process; returns only on failure, with the reason).
    std::function<bool()> canHandOver;
    std::function<std::string(const std::vector<std::string>& arguments)> handOver;
};

int ShellMain(const std::vector<std::string>& arguments, const WindowSupport& window = {});
