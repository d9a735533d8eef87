/*
 * Switches between the app's screens and handles the back key. OpenScreen hides the old screen,
 * has its manager clear it, then picks the next one: the login screen when the user is not signed
 * in or has no WhatsApp number, otherwise by name. Update polls the back key and turns the current
 * screen name into a step back through UIManager. Both paths depend on currentScreenName, so a new
 * screen needs its name handled in each.
 */
#include "app/core/NavigationController.h"

#include "app/catalogue/CoursesManager.h"
#include "app/catalogue/HomeScreenManager.h"
#include "app/catalogue/ImageLoader.h"
#include "app/catalogue/TopicsManager.h"
#include "app/core/AppServices.h"
#include "app/core/BooleanVariable.h"
#include "app/core/NotificationsManager.h"
#include "app/core/Texts.h"
#include "app/core/UIManager.h"
#include "app/core/UserData.h"
#include "app/course/CourseScreenManager.h"
#include "app/offers/OffersScreenManager.h"
#include "app/profile/ProfileManager.h"
#include "engine/Engine.h"
#include "engine/SceneObject.h"
#include "platform/system/Trace.h"

#include <nlohmann/json.hpp>

void NavigationController::Awake() {
    Singleton<NavigationController>::Awake();
    // Only records the starting state: no screen object is activated and no trace entry is written
    // here.
    currentScreen = loginScreen;
    currentScreenName = "Login";
}

void NavigationController::Update() { BackButtonControl(); }

// Holds for every name, "Login" and unknown ones included, so both account checks in OpenScreen
// come before the name is looked at. A signed-out request for "Login" therefore shows the sign-in
// alert too.
bool NavigationController::IsRequireAuthentication(const std::string&) const { return true; }

void NavigationController::OpenScreen(const std::string& screenName) {
    if (SceneObject* leaving = currentScreen.Get()) leaving->SetActive(false);
    // Has to run before currentScreenName changes, since the old name picks the manager that
    // clears.
    ClearCurrentScreen();
    ImageLoader::Instance().ClearQueue();

    Ref<SceneObject> next;
    if (IsRequireAuthentication(screenName) && !(userAuthenticated && userAuthenticated->BoolVar())) {
        UIManager::Instance().DisableLoader();
        next = loginScreen;
        currentScreenName = "Login";
        NotificationsManager::Instance().ShowAlert(Texts::signInFirst, "", Texts::okButton);
    } else if (IsRequireAuthentication(screenName) && (!userData || userData->WatsAppNumber().value_or("").empty())) {
        // Signed in but without a number: a missing userData, an unset number and an empty one all
        // end here.
        UIManager::Instance().DisableLoader();
        next = loginScreen;
        currentScreenName = "Login";
        UIManager::Instance().OpenWhatsAppPanel();
        NotificationsManager::Instance().ShowAlert(Texts::registerWhatsAppFirst, "", Texts::okButton);
    } else if (screenName == "Home") {
        HomeScreenManager::Instance().LoadAllSections();
        next = homeScreen;
        currentScreenName = screenName;
    } else if (screenName == "Topics") {
        TopicsManager::Instance().LoadTopicsList();
        next = topicsScreen;
        currentScreenName = screenName;
    } else if (screenName == "Courses") {
        // Only switches the screen; the courses are requested separately through LoadTopicCourses,
        // after the switch.
        next = coursesScreen;
        currentScreenName = screenName;
    } else if (screenName == "Course") {
        next = courseScreen;
        currentScreenName = screenName;
    } else if (screenName == "Offers") {
        OffersScreenManager::Instance().InitializeOffersScreen();
        next = offersScreen;
        currentScreenName = screenName;
    } else if (screenName == "Profile") {
        ProfileManager::Instance().InitializeProfileScreen();
        next = profileScreen;
        currentScreenName = screenName;
    } else {
        // An unknown name (or "Login" for a signed-in user) shows home without loading it
        // and keeps the name, so the back key still acts for the screen before.
        next = homeScreen;
    }

    currentScreen = next;
    if (SceneObject* shown = currentScreen.Get()) shown->SetActive(true);
    // The values can differ: a signed-out user asking for "Topics" gives asked "Topics" and screen
    // "Login", while shown holds the object's own name.
    if (ITrace* trace = AppServices::Get().trace)
        trace->Record("screen", {{"asked", screenName},
                                 {"screen", currentScreenName},
                                 {"shown", currentScreen ? currentScreen->Name() : std::string()}});
}

void NavigationController::ClearCurrentScreen() {
    if (currentScreenName == "Home")
        HomeScreenManager::Instance().ClearScreen();
    else if (currentScreenName == "Topics")
        TopicsManager::Instance().ClearScreen();
    else if (currentScreenName == "Courses")
        CoursesManager::Instance().ClearScreen();
    else if (currentScreenName == "Course")
        CourseScreenManager::Instance().ClearScreen();
}

void NavigationController::BackButtonControl() {
    Engine* engine = GetScene().GetEngine();
    if (!engine || !engine->BackKeyDown()) return;
    UIManager& ui = UIManager::Instance();
    if (currentScreenName == "Login" || currentScreenName == "Home") {
        ui.OpenExitPanel();
    } else if (currentScreenName == "Topics" || currentScreenName == "Offers" || currentScreenName == "Profile") {
        ui.GoToScreen("Home");
    } else if (currentScreenName == "Courses") {
        ui.GoToScreen("Topics");
    } else if (currentScreenName == "Course") {
        // An open video takes the key press first; the course screen stays until a later press.
        if (ui.IsYoutubeActive()) {
            ui.CloseYoutubeVideo();
            return;
        }
        std::string topicId = CoursesManager::Instance().GetLastVisitedTopicId();
        if (topicId.empty()) {
            ui.GoToScreen("Topics");
        } else {
            // Opening "Courses" requests no list by itself, so the last visited topic's courses
            // are loaded right after it.
            ui.GoToScreen("Courses");
            CoursesManager::Instance().LoadTopicCourses(topicId);
        }
    }
}
