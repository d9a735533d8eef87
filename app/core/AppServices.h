#pragma once
// The platform services the app's managers use, placed in the scene by whoever builds it
// (the shell with real backends, tests with fakes). Managers reach them through Get().

#include "engine/Component.h"
#include "app/core/AppConfig.h"

class IHttpClient;
class IPictureDecoder;
class ISettingsStore;
class ISystem;
class ITrace;
class IFacebookLogin;
class IGoogleSignIn;
class IVideoPlayer;
class IOfferwallService;
class IAdService;
class ServiceSurface;
class IPushMessaging;
class IDynamicLinks;

class AppServices : public Component {
public:
    IHttpClient* http = nullptr;
    // Decodes downloaded pictures behind the frame thread; none: decoded on it.
    IPictureDecoder* pictures = nullptr;
    ISettingsStore* settings = nullptr;
    ISystem* system = nullptr;
    ITrace* trace = nullptr;
    IFacebookLogin* facebook = nullptr;
    IGoogleSignIn* google = nullptr;
    // The lesson-video player's backend; none: the scene uses the simulated one.
    IVideoPlayer* video = nullptr;
    // The offerwall and ad services; none: their managers do nothing.
    IOfferwallService* offerwall = nullptr;
    IAdService* ads = nullptr;
    // Where simulated services show their content over the app; none on a phone.
    ServiceSurface* serviceSurface = nullptr;
    // Push messaging and dynamic links; none: nothing arrives.
    IPushMessaging* push = nullptr;
    IDynamicLinks* dynamicLinks = nullptr;
    AppConfig config;

    // The services of the current scene; an empty set when the scene has none.
    static AppServices& Get();
    // Records an outside service call in the trace (for services not built yet too).
    static void TraceServiceCall(const char* service, const char* operation);
};
