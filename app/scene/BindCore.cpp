/*
 * Hands the scene's objects, shared state and configuration to four managers: client,
 * notifications, navigation and UI. It runs once the builder has filled the object references,
 * because each field receives whatever the reference holds at that moment. Apart from plain
 * assignments it does two active things: it adds a closing listener to the alert button and
 * highlights the home button at the end.
 */
#include "app/core/AppServices.h"
#include "app/core/ClientManager.h"
#include "app/core/NavigationController.h"
#include "app/core/NotificationsManager.h"
#include "app/core/UIManager.h"
#include "app/scene/AppSceneObjects.h"
#include "app/scene/AppTheme.h"
#include "app/scene/SceneParts.h"
#include "app/widgets/Button.h"

void BindCore(AppSceneObjects& o, AppServices& services) {
    using T = AppTheme;
    const AppConfig& config = services.config;

    // The four managers are dereferenced without a check, so they must exist before this call;
    // only the alert button may be absent.
    ClientManager& client = *o.clientManager;
    client.baseApiPath = config.baseApiPath;
    client.testApiPath = config.testApiPath;

    NotificationsManager& notifications = *o.notificationsManager;
    notifications.alertPanel = o.alertPanel;
    notifications.alertPanelButton = o.alertPanelButtonWidget;
    notifications.alertPanelText = o.alertPanelText;
    notifications.alertPanelButtonText = o.alertPanelButtonText;
    // The panel's button also hides the panel: after "gotopoints" opens the points screen
    // the panel would otherwise stay over it and take every tap.
    if (Button* button = o.alertPanelButtonWidget.Get()) {
        // The listener outlives this call, so it captures its own copy of the reference rather
        // than `o`, and looks the panel up again at each tap in case it has been destroyed.
        Ref<SceneObject> panel = o.alertPanel;
        button->clickedEvent.AddSceneListener([panel] {
            if (SceneObject* p = panel.Get()) UIManager::Instance().ClosePanel(*p);
        });
    }

    NavigationController& navigation = *o.navigationController;
    navigation.homeScreen = o.homeScreen;
    navigation.topicsScreen = o.topicsScreen;
    navigation.coursesScreen = o.coursesScreen;
    navigation.courseScreen = o.courseScreen;
    navigation.offersScreen = o.offersScreen;
    navigation.profileScreen = o.profileScreen;
    navigation.loginScreen = o.loginScreen;
    // These two are plain pointers into the scene's "SharedState" object, which owns them and must
    // outlive their use here.
    navigation.userAuthenticated = o.userAuthenticated;
    navigation.userData = o.userData;

    UIManager& ui = *o.uiManager;
    ui.header = o.header;
    ui.loaderContainer = o.loader;
    ui.loaderInputDisabler = o.inputBlocker;
    ui.courseSearchButton = o.courseSearchButton;
    ui.courseSearchForm = o.courseSearchForm;
    ui.chatPanel = o.chatPanel;
    ui.exitPanel = o.exitPanel;
    ui.whatsAppPanel = o.whatsAppPanel;
    ui.notificationPanel = o.notificationPanel;
    ui.notificationTitle = o.notificationTitle;
    ui.notificationBody = o.notificationBody;
    ui.clickedNotificationData = o.clickedNotificationData;
    ui.videoLoadingScreen = o.videoLoadingScreen;
    ui.videoContainer = o.videoContainer;
    ui.youtubePlayerContainer = o.youtubePlayerContainer;
    ui.homeButton = o.homeButton;
    ui.topicsButton = o.topicsButton;
    ui.coursesButton = o.coursesButton;
    ui.offersButton = o.offersButton;
    ui.profileButton = o.profileButton;
    // Icon and label take the same colour in each state, so a button changes as one piece: grey
    // when idle, accent when highlighted.
    ui.originalIconColor = T::inactiveIcon;
    ui.originalTextColor = T::inactiveIcon;
    ui.highlighIconColor = T::accent;
    ui.highlighTextColor = T::accent;
    ui.supportWhatsAppNumber = config.supportWhatsAppNumber;
    ui.supportMessengerPageId = config.supportMessengerPageId;
    ui.itemPool = o.itemPool;
    // Before the first screen change the home button shows as the highlighted one.
    ui.HighlightNavButton(o.homeButton.Get());
}
