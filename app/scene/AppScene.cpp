/*
 * Assembles the app scene inside one Scene::Load call: services first, then the shared state, the
 * managers and the canvas with its screens and panels, then the subsystem bindings, and last the
 * item templates. The builders record what they made in one AppSceneObjects, which the bindings
 * read to connect managers to objects. The order matters, since a binding needs the objects to
 * exist and the pool needs the extras that the bindings add.
 */
#include "app/scene/AppScene.h"

#include <functional>
#include <vector>

#include "app/core/AppServices.h"
#include "app/course/CourseScreenManager.h"
#include "app/scene/AppSceneObjects.h"
#include "app/scene/Bindings.h"
#include "app/scene/SceneBuilders.h"
#include "app/scene/SceneParts.h"
#include "app/scene/SharedState.h"
#include "engine/ItemPool.h"
#include "engine/Scene.h"
#include "engine/SceneObject.h"
#include "engine/ui/KeepBetween.h"

namespace {

using T = AppTheme;

// The base runs first because the extras look up, by name, children that the base makes. Both are
// held by value, so an extra added to the list after this call is not part of the result. Empty
// functions are skipped.
ObjectTemplate WithExtras(ObjectTemplate base, std::vector<std::function<void(SceneObject&)>> extras) {
    return [base = std::move(base), extras = std::move(extras)](SceneObject& item) {
        if (base) base(item);
        for (auto& extra : extras)
            if (extra) extra(item);
    };
}

void BuildInterface(SceneObject& canvas, AppSceneObjects& o, AppServices& services) {
    // Drawing order: later parts draw over earlier ones and take taps first.
    SceneObject& screens = BuildScreenArea(canvas);
    BuildLoginScreen(screens, o);
    BuildHomeScreen(screens, o);
    BuildTopicsScreen(screens, o);
    BuildCoursesScreen(screens, o);
    BuildCourseScreen(screens, o);
    BuildOffersScreen(screens, o);
    BuildProfileScreen(screens, o);

    BuildSearchForm(canvas, o);
    BuildHeader(canvas, o);
    BuildNavigationBar(canvas, o);
    // The header and the bar grow with larger text: the screens and the search form stay
    // clear of them.
    if (SceneBuilders::ForLargerText(screens)) {
        // The header, the bar and the search form are found by name as children of the canvas, so
        // this has to follow the three builders that make them.
        KeepBetween& area = screens.AddComponent<KeepBetween>();
        area.above = canvas.FindChild("Header");
        area.below = canvas.FindChild("NavigationBar");
        KeepBetween& form = canvas.FindChild("CourseSearchForm")->AddComponent<KeepBetween>();
        form.above = canvas.FindChild("Header");
        form.keepHeight = true;
    }

    BuildChatPanel(canvas, o);
    BuildExitPanel(canvas, o);
    BuildWhatsAppPanel(canvas, o);
    BuildInvitationPanel(canvas, o);
    BuildNotificationPanel(canvas, o);
    BuildCertificateForm(canvas, o);
    BuildAlertPanel(canvas, o);
    BuildVideoContainer(canvas, o, services);
    BuildLoader(canvas, o);
    BuildServiceOverlay(canvas, o, services);
}

void BuildObjects(Scene& scene, AppSceneObjects& o, AppServices& services) {
    // Pointers into this component are handed on to the managers by the bindings, so it has to
    // live as long as the managers that keep them.
    SharedState& shared = scene.CreateObject("SharedState").AddComponent<SharedState>();
    o.userAuthenticated = &shared.userAuthenticated;
    o.userData = &shared.userData;
    o.clickedNotificationData = &shared.clickedNotificationData;

    BuildManagers(scene, o);

    o.itemPool = &scene.CreateObject("ItemPool").AddComponent<ItemPool>();
    o.topicItemTemplate = BuildTopicItem;
    o.courseItemTemplate = BuildCourseItem;
    o.lessonItemTemplate = BuildLessonItem;

    SceneObject& canvas = scene.CreateObject("Canvas");
    canvas.Rect().Stretch();
    SceneBuilders::AddImage(canvas, "", T::background, false);
    o.canvas = &canvas;
    BuildInterface(canvas, o, services);
}

}

void BuildAppScene(Scene& scene, const std::function<void(AppServices&)>& wireServices) {
    scene.SetScreenSize({T::screenWidth, T::screenHeight});
    scene.Load([&](Scene& s) {
        // Lives only for the duration of the build: what a manager needs later has to be set on it
        // by a binding.
        AppSceneObjects objects;
        AppServices& services = s.CreateObject("Services").AddComponent<AppServices>();
        // Wired before the bindings run, because BindAccount takes the Google client id out of the
        // services' configuration.
        if (wireServices) wireServices(services);
        objects.services = &services;

        BuildObjects(s, objects, services);
        BindCore(objects, services);
        BindAccount(objects);
        BindCatalogue(objects);
        BindOffers(objects);
        BindProfile(objects);
        BindMessaging(objects);
        BindCourse(objects);

        ItemPool& pool = *objects.itemPool;
        pool.RegisterTemplate(AppSceneObjects::topicItemName,
                              WithExtras(objects.topicItemTemplate, objects.topicItemExtras));
        pool.RegisterTemplate(AppSceneObjects::courseItemName,
                              WithExtras(objects.courseItemTemplate, objects.courseItemExtras));
        // Lesson items are made anew for each course and destroyed, never pooled; the
        // pool keeps the template all the same.
        ObjectTemplate lessonItem = WithExtras(objects.lessonItemTemplate, objects.lessonItemExtras);
        // Given to the pool before the next line moves it away.
        pool.RegisterTemplate(AppSceneObjects::lessonItemName, lessonItem);
        objects.courseScreenManager->lessonItem = std::move(lessonItem);
    });
}
