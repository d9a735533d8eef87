#pragma once
// The window's entry point, provided by shell/window when it is built: runs the app in
// an SDL window until it quits and returns the exit code.

#include "shell/config/ShellOptions.h"

class AppHost;

int RunWindow(AppHost& host, const ShellOptions& options);
