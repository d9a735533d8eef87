#pragma once
// Builds the whole app scene in one place: the services object (wired by the caller),
// the shared state, the sixteen managers, the screens, header, navigation buttons,
// panels, loader, video container and the list item templates, laid out as a 360 x 640
// portrait phone screen, right to left. Each subsystem's binding sets its own managers'
// fields (Bindings.h). The come-alive steps run when the build ends.

#include <functional>

class Scene;
class AppServices;

void BuildAppScene(Scene& scene, const std::function<void(AppServices&)>& wireServices);
