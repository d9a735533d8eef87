#include "shell/window/HostWindow.h"

#include "app/core/AppServices.h"
#include "platform/system/DesktopSystem.h"
#include "shell/AppHost.h"
#include "shell/config/ShellOptions.h"
#include "shell/window/AppWindow.h"
#include "shell/window/SdlClipboardSystem.h"

int RunHostWindow(AppHost& host, const ShellOptions& options) {
    WindowOptions window;
    window.scale = options.scale;
    window.toastClock = [&host] { return host.GetEngine().Time().UnscaledTime(); };
    window.busy = [&host] { return host.Busy(); };
    window.onTurn = [&host](AppWindow&) {
        host.AfterFrame();
        return !host.QuitRequested();
    };
    // A hidden or minimised window may be the last the user sees of the app.
    window.onHidden = [&host] { host.Pause(); };
    // Copies and pastes reach the desktop's clipboard while the window is open.
    SdlClipboardSystem clipboard(*host.System());
    AppServices* services = host.GetScene().FindObjectOfType<AppServices>(true);
    if (services) services->system = &clipboard;
    int code = RunWindow(host.GetEngine(), *host.System(), window);
    if (services) services->system = host.System();
    return code;
}
