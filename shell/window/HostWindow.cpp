#include "shell/window/HostWindow.h"

#include <SDL.h>

#include "app/core/AppServices.h"
#include "platform/system/DesktopSystem.h"
#include "shell/AppHost.h"
#include "shell/accessibility/AccessibilityBridge.h"
#include "shell/config/ShellOptions.h"
#include "shell/window/AppWindow.h"
#include "shell/window/SdlClipboardSystem.h"
#include "shell/window/WindowWake.h"

namespace {

// The accessibility bridge for the window: placed by the window's position, woken
// through SDL's event queue, fed the host's announcements.
std::unique_ptr<AccessibilityBridge> StartBridge(AppHost& host, AppWindow& window, const WindowOptions& options) {
    AccessibilityOptions accessibility;
    accessibility.appName = options.title;
    accessibility.geometry = [&window] {
        AccessibleTree::Geometry g;
        g.scale = window.Scale();
        if (SDL_Window* handle = window.Handle()) {
            int x = 0, y = 0;
            SDL_GetWindowPosition(handle, &x, &y);
            g.origin = {static_cast<float>(x), static_cast<float>(y)};
        }
        return g;
    };
    accessibility.wake = [] {
        SDL_Event wake{};
        wake.type = SDL_USEREVENT;
        SDL_PushEvent(&wake);
    };
    auto bridge = AccessibilityBridge::Start(host.GetEngine(), std::move(accessibility));
    if (bridge) host.CollectAnnouncements();
    return bridge;
}

}

int RunHostWindow(AppHost& host, const ShellOptions& options) {
    WindowOptions window;
    window.scale = options.scale;
    window.toastClock = [&host] { return host.ToastTime(); };
    window.busy = [&host] { return host.Busy(); };
    std::unique_ptr<AccessibilityBridge> bridge;
    bool bridgeTried = false;
    // The video player wakes the loop from its own threads; the frame that follows takes
    // its news and draws its picture. A paused video sends nothing, so the window sleeps.
    WindowWake videoWake;
    host.SetVideoWake(videoWake.Callback());
    // A reply wakes it too: the next request of a chain goes out from the reply's
    // handler, so a reply left for the next tick would hold up every one after it.
    WindowWake httpWake;
    host.SetHttpWake(httpWake.Callback());
    window.pump = [&bridge, videoWake, httpWake] {
        bool served = bridge && bridge->Serve();
        const bool replied = httpWake.Take();
        return videoWake.Take() || replied || served;
    };
    window.onTurn = [&](AppWindow& shown) {
        host.AfterFrame();
        // The bridge starts on the first turn, once the window is open.
        if (!bridgeTried) {
            bridgeTried = true;
            bridge = StartBridge(host, shown, window);
        }
        if (bridge) {
            bridge->SetActive(shown.Handle() && (SDL_GetWindowFlags(shown.Handle()) & SDL_WINDOW_INPUT_FOCUS));
            for (const std::string& text : host.TakeAnnouncements()) bridge->Announce(text);
            bridge->Update();
        }
        return !host.QuitRequested();
    };
    // A hidden or minimised window may be the last the user sees of the app.
    window.onHidden = [&host] { host.Pause(); };
    // Copies and pastes reach the desktop's clipboard while the window is open.
    SdlClipboardSystem clipboard(*host.System());
    AppServices* services = host.GetScene().FindObjectOfType<AppServices>(true);
    if (services) services->system = &clipboard;
    int code = RunWindow(host.GetEngine(), *host.System(), window);
    host.SetVideoWake({});
    host.SetHttpWake({});
    bridge.reset();
    if (services) services->system = host.System();
    return code;
}
