#pragma once
// The app on the desktop's accessibility bus (AT-SPI), so a screen reader such as Orca
// reads it: ATK objects for the semantic tree (AccessibleTree), served by at-spi2-atk.
//
// ATK and GLib run on the frame thread: the window loop pumps GLib's default main context
// on every turn without blocking, and a watcher thread wakes the loop when a request
// arrives while it sleeps. With no session bus, or no accessibility bus behind it, Start
// logs one line and returns none; the app runs on without the bridge.

#include <functional>
#include <memory>
#include <string>

#include "shell/accessibility/AccessibleTree.h"

class Engine;
class MainContextWatcher;

struct AccessibilityOptions {
    std::string appName = "College";
    std::function<AccessibleTree::Geometry()> geometry;
    // Called from another thread when bus work waits: the window loop should turn.
    std::function<void()> wake;
};

class AccessibilityBridge {
public:
    // One bridge per process at a time.
    static std::unique_ptr<AccessibilityBridge> Start(Engine& engine, AccessibilityOptions options);
    ~AccessibilityBridge();
    AccessibilityBridge(const AccessibilityBridge&) = delete;
    AccessibilityBridge& operator=(const AccessibilityBridge&) = delete;

    // Every turn of the window loop: serves the bus when the watcher found work, else
    // does nothing. True when a screen reader's action queued input, so a frame runs.
    bool Serve();
    // Serves what waits on the bus now (bounded, never blocks) and hands the watcher
    // what the main context waits on next.
    void Pump();
    // After the frame and the host's own look: the tree follows the scene; the bus is
    // served when something was signalled or the watcher found work.
    void Update();
    void Announce(const std::string& text);
    void SetActive(bool active) { emitted |= tree.SetActive(active); }
    AccessibleTree& Tree() { return tree; }

private:
    AccessibilityBridge(Engine& engine, AccessibilityOptions options);

    AccessibilityOptions options;
    AccessibleTree tree;
    std::unique_ptr<MainContextWatcher> watcher;
    bool emitted = false;  // signals went out since the last pump
};
