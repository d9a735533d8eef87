/*
 * Helpers for widget controls: one tints the colour receivers directly under a control, the others
 * look up or report parts a control needs, naming it in the log by its full path.
 */
#include "app/widgets/ControlSupport.h"

#include <vector>

#include "app/widgets/IDynamicColor.h"
#include "engine/SceneObject.h"
#include "platform/system/Log.h"

void UpdateColorReceivers(SceneObject& control, Color color) {
    // Collected first: a receiver's tint must not change which receivers are visited.
    std::vector<ColorReceiver*> receivers = control.GetComponentsInChildren<ColorReceiver>();
    // Receivers nested deeper are dropped, so a control inside this one keeps its own tint.
    std::erase_if(receivers, [&control](ColorReceiver* r) { return r->ParentObject() != &control; });
    for (ColorReceiver* r : receivers) r->UpdateColor(color);
}

std::string DescribeObject(const SceneObject& object) {
    std::string path = object.Name();
    // Each step up puts a parent in front: "Buy", then "Row/Buy", then "Home/Row/Buy".
    for (const SceneObject* p = object.Parent(); p; p = p->Parent()) path = p->Name() + "/" + path;
    return path;
}

Ref<AnimationPlayer> FetchAnimationPlayer(const Component& control, std::string_view kind) {
    AnimationPlayer* player = control.GetComponent<AnimationPlayer>();
    if (!player)
        LogError(std::string(kind) + " on \"" + DescribeObject(control.Object()) +
                 "\": no animation player on its object; the control does nothing");
    // Wraps null when no player was found, so callers must test it before playing.
    return Ref<AnimationPlayer>(player);
}

// Only logs; the caller itself must stop doing its work.
void ReportMissingChild(const Component& control, std::string_view kind, std::string_view childName,
                        std::string_view wanted) {
    LogError(std::string(kind) + " on \"" + DescribeObject(control.Object()) + "\": no active child \"" +
             std::string(childName) + "\" with " + std::string(wanted) + "; the control does nothing");
}
