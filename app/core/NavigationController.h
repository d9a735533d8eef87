#pragma once
// Shows one full screen at a time, chosen by name. Every screen opens only for a
// signed-in user whose WhatsApp number is known; the screen being left is emptied and
// the one opened starts loading. The device's back key steps back through the screens.

#include <string>

#include "engine/Ref.h"
#include "engine/Singleton.h"

class SceneObject;
class BooleanVariable;
class UserData;

class NavigationController final : public Singleton<NavigationController> {
public:
    Ref<SceneObject> homeScreen;
    Ref<SceneObject> topicsScreen;
    Ref<SceneObject> coursesScreen;
    Ref<SceneObject> courseScreen;
    Ref<SceneObject> offersScreen;
    Ref<SceneObject> profileScreen;
    Ref<SceneObject> loginScreen;
    BooleanVariable* userAuthenticated = nullptr;
    UserData* userData = nullptr;
    Ref<SceneObject> currentScreen;
    std::string currentScreenName = "Login";

    void Awake() override;
    void Update() override;

    // Only UIManager.GoToScreen calls this.
    void OpenScreen(const std::string& screenName);
    const std::string& CurrentScreenName() const { return currentScreenName; }
    bool IsRequireAuthentication(const std::string& screenName) const;
    void ClearCurrentScreen();
    void BackButtonControl();
};
