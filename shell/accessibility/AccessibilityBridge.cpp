/*
 * Puts the app's accessible tree on the desktop's bus by hooking into ATK's process-wide utility
 * class. Start checks that a bus is named, installs the hooks, builds the bridge and brings up the
 * adaptor. From then on the window loop calls Serve on its turns and Update after a frame, and
 * both use Pump to run waiting GLib work. ATK's root callback carries no bridge of its own, so it
 * finds the live one through the file-wide current.
 */
#include "shell/accessibility/AccessibilityBridge.h"

#include <cstdlib>
#include <map>
#include <sys/stat.h>

#include <atk-bridge.h>
#include <atk/atk.h>

#include "platform/system/Log.h"
#include "shell/accessibility/MainContextWatcher.h"

#ifndef COLLEGE_VERSION
#define COLLEGE_VERSION "0"
#endif

namespace {

AccessibilityBridge* current = nullptr;
// Iterations of the main context per pump: enough for a screen reader's burst of
// requests, bounded so a flood cannot hold the frame.
constexpr int maxIterations = 64;

// at-spi2-atk listens to ATK signals through the toolkit's AtkUtil: "Toolkit:Type:signal"
// becomes an emission hook on that signal.
struct Listener {
    guint signal;
    gulong hook;
};
std::map<guint, Listener> listeners;
// Starts at 1 because 0 is what AddGlobalEventListener returns for a listener it could not add.
guint nextListener = 1;

// For "Atk:AtkObject:state-change" the type is AtkObject and the signal state-change; the first
// part is not used. Fewer than three parts, an unregistered type or an unknown signal gives 0.
guint AddGlobalEventListener(GSignalEmissionHook listener, const gchar* eventType) {
    gchar** parts = g_strsplit(eventType, ":", 3);
    guint id = 0;
    if (g_strv_length(parts) == 3) {
        GType type = g_type_from_name(parts[1]);
        if (type) {
            // A type's signals are registered when its class or interface is initialised; without
            // this reference the lookup below could miss them.
            if (G_TYPE_IS_INTERFACE(type))
                g_type_default_interface_ref(type);
            else if (G_TYPE_IS_CLASSED(type))
                g_type_class_ref(type);
            guint signal = g_signal_lookup(parts[2], type);
            if (signal) {
                gulong hook = g_signal_add_emission_hook(signal, 0, listener, nullptr, nullptr);
                id = nextListener++;
                listeners[id] = {signal, hook};
            }
        }
    }
    g_strfreev(parts);
    return id;
}

void RemoveGlobalEventListener(guint id) {
    auto it = listeners.find(id);
    if (it == listeners.end()) return;
    g_signal_remove_emission_hook(it->second.signal, it->second.hook);
    listeners.erase(it);
}

AtkObject* GetRoot() { return current ? current->Tree().Root() : nullptr; }
const gchar* GetToolkitName() { return "College"; }
const gchar* GetToolkitVersion() { return COLLEGE_VERSION; }

// Runs once per process. GetRoot looks up current at call time, so the same hooks serve a later
// bridge too.
void InstallUtil() {
    static bool installed = false;
    if (installed) return;
    installed = true;
    auto* util = ATK_UTIL_CLASS(g_type_class_ref(ATK_TYPE_UTIL));
    util->get_root = GetRoot;
    util->get_toolkit_name = GetToolkitName;
    util->get_toolkit_version = GetToolkitVersion;
    util->add_global_event_listener = AddGlobalEventListener;
    util->remove_global_event_listener = RemoveGlobalEventListener;
}

// The bridge's own complaints reach the app's log instead of the terminal.
void RouteBridgeLog(const gchar* domain, GLogLevelFlags, const gchar* message, gpointer) {
    LogInfo(std::string("Accessibility (") + (domain ? domain : "glib") + "): " + (message ? message : ""));
}

// Looks for a bus without connecting. With no address set and XDG_RUNTIME_DIR=/run/user/1000, a
// socket at /run/user/1000/bus counts; a plain file of that name does not.
bool SessionBusNamed() {
    const char* address = std::getenv("DBUS_SESSION_BUS_ADDRESS");
    if (address && *address) return true;
    const char* runtime = std::getenv("XDG_RUNTIME_DIR");
    if (!runtime || !*runtime) return false;
    struct stat info {};
    return stat((std::string(runtime) + "/bus").c_str(), &info) == 0 && S_ISSOCK(info.st_mode);
}

}

AccessibilityBridge::AccessibilityBridge(Engine& engine, AccessibilityOptions given)
    : options(std::move(given)), tree(engine, options.appName, options.geometry) {}

std::unique_ptr<AccessibilityBridge> AccessibilityBridge::Start(Engine& engine, AccessibilityOptions options) {
    if (current) return nullptr;
    const char* off = std::getenv("NO_AT_BRIDGE");
    if (off && std::string(off) == "1") {
        LogInfo("Accessibility bridge off (NO_AT_BRIDGE=1): screen readers cannot read the app");
        return nullptr;
    }
    if (!SessionBusNamed()) {
        LogWarning("No D-Bus session bus (DBUS_SESSION_BUS_ADDRESS is unset): screen readers cannot read the app");
        return nullptr;
    }
    for (const char* domain : {"atk-bridge", "dbind", "Atspi"})
        g_log_set_handler(domain, GLogLevelFlags(G_LOG_LEVEL_WARNING | G_LOG_LEVEL_MESSAGE | G_LOG_LEVEL_INFO),
                          RouteBridgeLog, nullptr);
    InstallUtil();
    std::unique_ptr<AccessibilityBridge> bridge(new AccessibilityBridge(engine, std::move(options)));
    // Set before the adaptor starts, since it asks ATK for the root object and GetRoot answers
    // null without a current bridge.
    current = bridge.get();
    if (atk_bridge_adaptor_init(nullptr, nullptr) != 0) {
        current = nullptr;
        LogWarning("The accessibility bus is not reachable (at-spi-bus-launcher): screen readers cannot read the app");
        return nullptr;
    }
    // options was moved into the bridge above, so wake has to be read from there.
    if (bridge->options.wake)
        bridge->watcher = std::make_unique<MainContextWatcher>(g_main_context_default(), bridge->options.wake);
    bridge->Pump();
    LogInfo("Accessibility bridge on: the app is on the accessibility bus");
    return bridge;
}

AccessibilityBridge::~AccessibilityBridge() {
    // The watcher goes first, so it no longer watches the main context while the adaptor is taken
    // down.
    watcher.reset();
    atk_bridge_adaptor_cleanup();
    if (current == this) current = nullptr;
}

void AccessibilityBridge::Pump() {
    // Cleared before the iterations, so a signal flagged while they run is kept for another pump.
    emitted = false;
    GMainContext* context = g_main_context_default();
    for (int i = 0; i < maxIterations && g_main_context_iteration(context, FALSE); ++i) {}
    // Comes after the iterations because they can change what the context waits on.
    if (watcher) watcher->Rearm();
}

// Without a watcher (no way to wake the loop) every turn pumps.
bool AccessibilityBridge::Serve() {
    if (!watcher || watcher->TakeSignal()) Pump();
    // Asked on turns without a pump too, so input queued during another pump, such as Update's,
    // still gets its frame.
    return tree.TakeQueuedInput();
}

void AccessibilityBridge::Announce(const std::string& text) {
    tree.Announce(text);
    emitted = true;
}

void AccessibilityBridge::Update() {
    // The |= keeps a flag raised earlier by Announce or SetActive, even when the tree itself has
    // nothing new.
    emitted |= tree.Update();
    // Signals sent go out with the next pump; it also hands the watcher any new watch.
    if (emitted || !watcher || watcher->TakeSignal()) Pump();
}
