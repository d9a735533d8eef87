#pragma once
// Shows what an outside service puts over the app (an offerwall placement, an ad) while
// the service surface holds it: its title, and a close button that dismisses it. On a
// phone the services draw their own screens and the surface stays empty.

#include "engine/Component.h"
#include "engine/Ref.h"

class SceneObject;
class ServiceSurface;
class Text;

class ServiceOverlay final : public Component {
public:
    ServiceSurface* surface = nullptr;
    Ref<SceneObject> overlay;
    Ref<Text> title;

    // The close button: the user dismisses the content.
    void Close();

    void Update() override;
};
