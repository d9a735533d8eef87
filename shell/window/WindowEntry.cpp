// `college --window`: the app host's engine and desktop system in an SDL window.
#include "shell/WindowEntry.h"

#include "app/core/AppServices.h"
#include "engine/Scene.h"
#include "platform/system/DesktopSystem.h"
#include "platform/system/Log.h"
#include "shell/AppHost.h"
#include "shell/SimulatedServices.h"
#include "shell/window/AppWindow.h"
#include "shell/window/SdlClipboardSystem.h"

int RunWindow(AppHost& host, const ShellOptions&) {
    DesktopSystem* system = host.System();
    if (!system) {
        LogError("The app host has no system services to run a window with");
        return 1;
    }
    Engine& engine = host.GetEngine();
    // Copies and pastes reach the desktop's clipboard while the window is open.
    SdlClipboardSystem clipboard(*system);
    AppServices* services = host.GetScene().FindObjectOfType<AppServices>(true);
    ISystem* previous = services ? services->system : nullptr;
    if (services && previous == system) services->system = &clipboard;

    WindowOptions options;
    // The host stamps toasts with the engine's unscaled clock.
    options.toastClock = [&engine] { return engine.Time().UnscaledTime(); };
    options.busy = [&host] { return host.RequestsInFlight() > 0 || host.PicturesQueued() || host.Services().Busy(); };
    options.afterFrame = [&host] { host.AfterFrame(); };
    int code = RunWindow(engine, *system, std::move(options));
    if (services && services->system == &clipboard) services->system = previous;
    return code;
}
