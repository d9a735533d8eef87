#pragma once
// References to the named objects of the app's scene, the shared state and the managers,
// filled by the scene builder and handed to each subsystem's binding (Bindings.h).
// Names of the objects are listed in app/scene/README.md.

#include <functional>
#include <vector>

#include "engine/Ref.h"
#include "engine/Scene.h"

class SceneObject;
class Text;
class TextureImage;
class TextInput;
class Dropdown;
class Image;
class TextureImage;
class ItemPool;
class ScrollView;
class TapHandler;
class Button;
class AppServices;
class BooleanVariable;
class UserData;
class NotificationData;
class VideoPlayerComponent;

class AppManager;
class ClientManager;
class CountryCodeHelper;
class CourseScreenManager;
class CoursesManager;
class HomeScreenManager;
class ImageLoader;
class IronSourceManager;
class NavigationController;
class NotificationsManager;
class OffersScreenManager;
class ProfileManager;
class TapJoyManager;
class TopicsManager;
class UIManager;
class UserAuthenticationController;

struct AppSceneObjects {
    // Names under which the item templates are registered on the item pool.
    static constexpr const char* topicItemName = "TopicItem";
    static constexpr const char* courseItemName = "CourseItem";
    static constexpr const char* lessonItemName = "LessonItem";

    Ref<AppServices> services;

    // Shared state (owned by the scene's "SharedState" object).
    BooleanVariable* userAuthenticated = nullptr;
    UserData* userData = nullptr;
    NotificationData* clickedNotificationData = nullptr;

    // The sixteen managers.
    Ref<AppManager> appManager;
    Ref<ClientManager> clientManager;
    Ref<CountryCodeHelper> countryCodeHelper;
    Ref<CourseScreenManager> courseScreenManager;
    Ref<CoursesManager> coursesManager;
    Ref<HomeScreenManager> homeScreenManager;
    Ref<ImageLoader> imageLoader;
    Ref<IronSourceManager> ironSourceManager;
    Ref<NavigationController> navigationController;
    Ref<NotificationsManager> notificationsManager;
    Ref<OffersScreenManager> offersScreenManager;
    Ref<ProfileManager> profileManager;
    Ref<TapJoyManager> tapJoyManager;
    Ref<TopicsManager> topicsManager;
    Ref<UIManager> uiManager;
    Ref<UserAuthenticationController> userAuthenticationController;

    Ref<SceneObject> canvas;

    // Screens.
    Ref<SceneObject> loginScreen;
    Ref<SceneObject> homeScreen;
    Ref<SceneObject> topicsScreen;
    Ref<SceneObject> coursesScreen;
    Ref<SceneObject> courseScreen;
    Ref<SceneObject> offersScreen;
    Ref<SceneObject> profileScreen;

    // Login screen: the buttons' taps are bound by the account binding.
    Ref<SceneObject> facebookLoginButton;
    Ref<TapHandler> facebookLoginTap;
    Ref<SceneObject> googleLoginButton;
    Ref<TapHandler> googleLoginTap;

    // Header and navigation buttons.
    Ref<SceneObject> header;
    Ref<Text> headerTitle;
    Ref<SceneObject> homeButton;
    Ref<SceneObject> topicsButton;
    Ref<SceneObject> coursesButton;
    Ref<SceneObject> offersButton;
    Ref<SceneObject> profileButton;

    // Loader and input blocker.
    Ref<SceneObject> loader;
    Ref<SceneObject> inputBlocker;

    // Chat button and panel.
    Ref<SceneObject> chatButton;
    Ref<SceneObject> chatPanel;
    Ref<SceneObject> whatsAppChatButton;
    Ref<SceneObject> messengerChatButton;

    // Exit panel.
    Ref<SceneObject> exitPanel;
    Ref<SceneObject> exitConfirmButton;
    Ref<SceneObject> exitCancelButton;

    // WhatsApp-number panel: its form is bound by the profile work, the country
    // picker by the account binding.
    Ref<SceneObject> whatsAppPanel;
    Ref<TextInput> whatsAppInput;
    Ref<Dropdown> countryDropdown;
    Ref<SceneObject> whatsAppSubmitButton;
    Ref<TapHandler> whatsAppSubmitTap;

    // Push notification panel.
    Ref<SceneObject> notificationPanel;
    Ref<Text> notificationTitle;
    Ref<Text> notificationBody;
    Ref<SceneObject> notificationCloseButton;

    // Alert panel.
    Ref<SceneObject> alertPanel;
    Ref<Text> alertPanelText;
    Ref<SceneObject> alertPanelButton;
    Ref<Button> alertPanelButtonWidget;
    Ref<Text> alertPanelButtonText;

    // Course search: the field is bound by the catalogue binding.
    Ref<SceneObject> courseSearchButton;
    Ref<SceneObject> courseSearchForm;
    Ref<TextInput> courseSearchInput;
    Ref<SceneObject> courseSearchSubmit;
    Ref<TapHandler> courseSearchSubmitTap;

    // Lesson video.
    Ref<SceneObject> videoContainer;
    Ref<SceneObject> videoLoadingScreen;
    Ref<SceneObject> youtubePlayerContainer;
    Ref<VideoPlayerComponent> youtubePlayer;
    Ref<SceneObject> videoCloseButton;

    // Home sections: each list sits three levels below its section container
    // (section > scroll view > viewport > list).
    Ref<SceneObject> featuredSection;
    Ref<SceneObject> topSellingSection;
    Ref<SceneObject> recentSection;
    Ref<SceneObject> featuredList;
    Ref<SceneObject> topSellingList;
    Ref<SceneObject> recentList;

    // Vertical lists.
    Ref<SceneObject> topicsList;
    Ref<SceneObject> coursesList;
    Ref<SceneObject> lessonsList;

    // Points screen: the balance and the two offerwalls' buttons, bound by the offers binding.
    Ref<Text> offersPoints;
    Ref<SceneObject> offerwallButton;
    Ref<TapHandler> offerwallTap;
    Ref<SceneObject> adOfferwallButton;
    Ref<TapHandler> adOfferwallTap;

    // What an outside service shows over the app (top of the canvas).
    Ref<SceneObject> serviceOverlay;
    Ref<Text> serviceOverlayTitle;
    Ref<SceneObject> serviceOverlayClose;

    // Course screen: the picture with its spinner, the details, the three purchase
    // options (each price two levels below the options' holder) and the lesson list,
    // whose parent is the lessons container.
    Ref<TextureImage> coursePicture;
    Ref<SceneObject> coursePictureSpinner;
    Ref<Text> courseTitle;
    Ref<SceneObject> courseDescriptionCaption;
    Ref<Text> courseDescription;
    Ref<SceneObject> purchaseOptions;
    Ref<Text> examPrice;
    Ref<Text> certificatePrice;
    Ref<Text> examAndCertificatePrice;
    Ref<TapHandler> buyExamTap;
    Ref<TapHandler> openCertificateFormTap;
    Ref<TapHandler> buyBothTap;

    // Certificate form (a panel over the course screen).
    Ref<SceneObject> certificateForm;
    Ref<TextInput> certificateNameInput;
    Ref<TextInput> certificateEmailInput;
    Ref<TapHandler> certificateSubmitTap;

    // Profile screen: its fields and buttons are bound by the profile binding.
    Ref<SceneObject> logoutButton;
    Ref<TapHandler> logoutTap;
    Ref<Text> userName;
    Ref<Text> userNumber;
    Ref<Text> userBalance;
    Ref<TextureImage> userImage;
    Ref<SceneObject> imageSpinner;
    Ref<SceneObject> mobileEditButton;
    Ref<TapHandler> mobileEditTap;
    Ref<SceneObject> mobileForm;
    Ref<TextInput> mobileInput;
    Ref<TapHandler> mobileSubmitTap;
    Ref<TapHandler> myCoursesTap;
    Ref<TapHandler> inviteTap;

    // Invitation panel.
    Ref<SceneObject> invitationPanel;
    Ref<Text> invitationText;
    Ref<TapHandler> copyLinkTap;
    Ref<TapHandler> shareLinkTap;

    // List items. The builder's own templates make the named children; a binding adds
    // its item controllers through the extras, which the builder applies after its own
    // template when the pool makes an item. Templates are registered after the bindings ran.
    Ref<ItemPool> itemPool;
    ObjectTemplate topicItemTemplate;
    ObjectTemplate courseItemTemplate;
    ObjectTemplate lessonItemTemplate;
    std::vector<std::function<void(SceneObject&)>> topicItemExtras;
    std::vector<std::function<void(SceneObject&)>> courseItemExtras;
    std::vector<std::function<void(SceneObject&)>> lessonItemExtras;
};
