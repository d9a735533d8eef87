#pragma once
// The set-up app in a desktop window: what the window program runs for ShellMain.

class AppHost;
struct ShellOptions;

int RunHostWindow(AppHost& host, const ShellOptions& options);
