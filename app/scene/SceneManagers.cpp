/*
 * Creates the app's managers, each as a component on a scene object of its own, and records them
 * in AppSceneObjects. The Bind functions read those records to fill in the managers' fields, so
 * this has to run before them. The order of creation matters as well, because managers use one
 * another while coming alive.
 */
#include "app/account/CountryCodeHelper.h"
#include "app/account/UserAuthenticationController.h"
#include "app/catalogue/CoursesManager.h"
#include "app/catalogue/HomeScreenManager.h"
#include "app/catalogue/ImageLoader.h"
#include "app/catalogue/TopicsManager.h"
#include "app/core/ClientManager.h"
#include "app/core/NavigationController.h"
#include "app/core/NotificationsManager.h"
#include "app/core/UIManager.h"
#include "app/course/CourseScreenManager.h"
#include "app/messaging/AppManager.h"
#include "app/offers/IronSourceManager.h"
#include "app/offers/OffersScreenManager.h"
#include "app/offers/TapJoyManager.h"
#include "app/profile/ProfileManager.h"
#include "app/scene/AppSceneObjects.h"
#include "app/scene/SceneParts.h"
#include "engine/Scene.h"
#include "engine/SceneObject.h"

namespace {

// The scene object is named after the manager it carries. The component belongs to that object, so
// the returned reference is good only as long as the object exists.
template <typename M>
M& AddManager(Scene& scene, const char* name) {
    return scene.CreateObject(name).AddComponent<M>();
}

}

void BuildManagers(Scene& scene, AppSceneObjects& o) {
    // Come-alive order: those that others use in their own come-alive steps first,
    // the sign-in controller (which uses the shell) last.
    o.clientManager = &AddManager<ClientManager>(scene, "ClientManager");
    // BindCore dereferences this manager, the client above and the two below without a check, so
    // these four must not be left out. The offers, profile, course and messaging bindings skip a
    // manager that is absent.
    o.notificationsManager = &AddManager<NotificationsManager>(scene, "NotificationsManager");
    o.navigationController = &AddManager<NavigationController>(scene, "NavigationController");
    o.uiManager = &AddManager<UIManager>(scene, "UIManager");
    o.imageLoader = &AddManager<ImageLoader>(scene, "ImageLoader");
    o.homeScreenManager = &AddManager<HomeScreenManager>(scene, "HomeScreenManager");
    o.topicsManager = &AddManager<TopicsManager>(scene, "TopicsManager");
    o.coursesManager = &AddManager<CoursesManager>(scene, "CoursesManager");
    o.courseScreenManager = &AddManager<CourseScreenManager>(scene, "CourseScreenManager");
    o.offersScreenManager = &AddManager<OffersScreenManager>(scene, "OffersScreenManager");
    o.profileManager = &AddManager<ProfileManager>(scene, "ProfileManager");
    o.tapJoyManager = &AddManager<TapJoyManager>(scene, "TapJoyManager");
    o.ironSourceManager = &AddManager<IronSourceManager>(scene, "IronSourceManager");
    o.countryCodeHelper = &AddManager<CountryCodeHelper>(scene, "CountryCodeHelper");
    o.appManager = &AddManager<AppManager>(scene, "AppManager");
    // A new manager goes above this one, and also above each manager that uses it while coming
    // alive.
    o.userAuthenticationController = &AddManager<UserAuthenticationController>(scene, "UserAuthenticationController");
}
