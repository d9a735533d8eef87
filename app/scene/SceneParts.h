#pragma once
// The parts of the app's scene, one file each: screens (screens/), bars (bars/), panels and
// overlays (panels/), list item templates (items/), the managers and the core binding.
// `BuildAppScene` calls them in drawing order: later parts draw over earlier ones and take
// taps first.

class AppServices;
class Scene;
class SceneObject;
struct AppSceneObjects;

void BuildManagers(Scene& scene, AppSceneObjects& objects);
void BindCore(AppSceneObjects& objects, AppServices& services);

// The area between the header and the navigation bar that holds the screens.
SceneObject& BuildScreenArea(SceneObject& canvas);
void BuildLoginScreen(SceneObject& screens, AppSceneObjects& objects);
void BuildHomeScreen(SceneObject& screens, AppSceneObjects& objects);
void BuildTopicsScreen(SceneObject& screens, AppSceneObjects& objects);
void BuildCoursesScreen(SceneObject& screens, AppSceneObjects& objects);
void BuildCourseScreen(SceneObject& screens, AppSceneObjects& objects);
void BuildOffersScreen(SceneObject& screens, AppSceneObjects& objects);
void BuildProfileScreen(SceneObject& screens, AppSceneObjects& objects);

void BuildSearchForm(SceneObject& canvas, AppSceneObjects& objects);
void BuildHeader(SceneObject& canvas, AppSceneObjects& objects);
void BuildNavigationBar(SceneObject& canvas, AppSceneObjects& objects);

void BuildChatPanel(SceneObject& canvas, AppSceneObjects& objects);
void BuildExitPanel(SceneObject& canvas, AppSceneObjects& objects);
void BuildWhatsAppPanel(SceneObject& canvas, AppSceneObjects& objects);
void BuildNotificationPanel(SceneObject& canvas, AppSceneObjects& objects);
void BuildInvitationPanel(SceneObject& canvas, AppSceneObjects& objects);
void BuildCertificateForm(SceneObject& canvas, AppSceneObjects& objects);
void BuildAlertPanel(SceneObject& canvas, AppSceneObjects& objects);
void BuildVideoContainer(SceneObject& canvas, AppSceneObjects& objects, AppServices& services);
void BuildLoader(SceneObject& canvas, AppSceneObjects& objects);
// Content an outside service shows (a placement, an ad): over everything else.
void BuildServiceOverlay(SceneObject& canvas, AppSceneObjects& objects, AppServices& services);

// Item templates: the named children the list work fills.
void BuildTopicItem(SceneObject& item);
void BuildCourseItem(SceneObject& item);
void BuildLessonItem(SceneObject& item);
