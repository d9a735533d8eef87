/*
 * Finds the services component of the current scene, remembering it per thread, and reports
 * service calls to the log and, when one is set, the trace.
 */
#include "app/core/AppServices.h"

#include "engine/Scene.h"
#include "engine/SceneObject.h"

AppServices& AppServices::Get() {
    static thread_local Ref<AppServices> known;
    // After a scene change the remembered component belongs to the wrong scene, so it counts only
    // while its scene is current.
    if (AppServices* s = known.Get(); s && &s->GetScene() == Scene::Current()) return *s;
    if (Scene* scene = Scene::Current()) {
        if (auto* found = scene->FindObjectOfType<AppServices>(true)) {
            known.Reset(found);
            return *found;
        }
    }
    static AppServices empty;
    return empty;
}

#include "platform/system/Log.h"
#include "platform/system/Trace.h"

#include <nlohmann/json.hpp>

void AppServices::TraceServiceCall(const char* service, const char* operation) {
    LogInfo(std::string("service call: ") + service + "." + operation);
    if (ITrace* t = Get().trace) t->Record("service_call", {{"service", service}, {"call", operation}});
}
