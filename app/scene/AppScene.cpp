#include "app/scene/AppScene.h"

#include <string>

#include "app/account/CountryCodeHelper.h"
#include "app/account/UserAuthenticationController.h"
#include "app/catalogue/CoursesManager.h"
#include "app/catalogue/HomeScreenManager.h"
#include "app/catalogue/ImageLoader.h"
#include "app/catalogue/TopicsManager.h"
#include "app/core/AppServices.h"
#include "app/core/ClientManager.h"
#include "app/core/NavigationController.h"
#include "app/core/NotificationsManager.h"
#include "app/core/Texts.h"
#include "app/core/UIManager.h"
#include "app/course/CourseScreenManager.h"
#include "app/messaging/AppManager.h"
#include "app/offers/IronSourceManager.h"
#include "app/offers/OffersScreenManager.h"
#include "app/offers/TapJoyManager.h"
#include "app/profile/ProfileManager.h"
#include "app/scene/AppSceneObjects.h"
#include "app/scene/AppTheme.h"
#include "app/scene/Bindings.h"
#include "app/scene/MarginsWhileShown.h"
#include "app/scene/PooledItemFrame.h"
#include "app/scene/SharedState.h"
#include "app/scene/TapHandler.h"
#include "app/widgets/Button.h"
#include "app/widgets/DynamicColor.h"
#include "app/widgets/ScrollViewEx.h"
#include "app/widgets/WidgetClips.h"
#include "engine/AnimationPlayer.h"
#include "engine/ItemPool.h"
#include "engine/Scene.h"
#include "engine/SceneObject.h"
#include "engine/ui/Dropdown.h"
#include "engine/ui/Image.h"
#include "engine/ui/LayoutGroup.h"
#include "engine/ui/ScrollView.h"
#include "engine/ui/Text.h"
#include "engine/ui/TextInput.h"
#include "engine/ui/TextureImage.h"
#include "platform/services/SimulatedVideoPlayer.h"
#include "platform/services/VideoPlayerComponent.h"

namespace {

using T = AppTheme;

// Screen area between the header and the navigation bar.
constexpr float screenAreaHeight = T::screenHeight - T::headerHeight - T::navigationBarHeight;
constexpr float contentWidth = T::screenWidth - 2 * T::grid;

Image& AddImage(SceneObject& object, const std::string& sprite, Color color, bool raycast) {
    Image& image = object.AddComponent<Image>();
    image.SetSprite(sprite);
    image.SetColor(color);
    image.SetRaycastTarget(raycast);
    return image;
}

Image& AddPanelImage(SceneObject& object, Color color, bool raycast, float radius = T::cornerRadius) {
    Image& image = AddImage(object, "", color, raycast);
    if (radius > 0) image.SetShape(ImageShape::roundedRectangle, radius);
    return image;
}

Text& AddLabel(SceneObject& object, const std::string& text, float size, Color color, bool rightToLeft,
               TextAlign align = TextAlign::start) {
    Text& label = object.AddComponent<Text>();
    label.SetText(text);
    label.SetFontSize(size);
    label.SetColor(color);
    label.SetRightToLeft(rightToLeft);
    label.SetAlign(align);
    return label;
}

// A child stretched over its parent less margins, holding a right-to-left label.
Text& AddChildLabel(SceneObject& parent, const std::string& name, const std::string& text, float size, Color color,
                    TextAlign align = TextAlign::center) {
    SceneObject& o = parent.CreateChild(name);
    o.Rect().Stretch(T::grid, 0, T::grid, 0);
    return AddLabel(o, text, size, color, true, align);
}

TapHandler& OnTap(SceneObject& object, std::function<void()> action) {
    TapHandler* tap = object.GetComponent<TapHandler>();
    if (!tap) tap = &object.AddComponent<TapHandler>();
    tap->onTap.AddSceneListener(std::move(action));
    return *tap;
}

// A 48-unit high filled button: a raycast rounded image, a tap handler and a label.
SceneObject& MakeButton(SceneObject& parent, const std::string& name, Rect frame, const std::string& label,
                        Color fill, Color textColor, const std::string& icon = "") {
    SceneObject& button = parent.CreateChild(name);
    button.Rect().SetFrame(frame.x, frame.y, frame.width, frame.height);
    AddPanelImage(button, fill, true);
    button.AddComponent<TapHandler>();
    SceneObject& text = button.CreateChild("Label");
    if (!icon.empty()) {
        // Icon at the start (right) of a right-to-left button.
        SceneObject& i = button.CreateChild("Icon");
        i.Rect().SetFrame(frame.width - T::grid * 2 - 24, (frame.height - 24) / 2, 24, 24);
        AddImage(i, icon, textColor, false);
        text.Rect().Stretch(T::grid * 2, 0, T::grid * 3 + 24, 0);
    } else {
        text.Rect().Stretch(T::grid, 0, T::grid, 0);
    }
    Text& t = AddLabel(text, label, T::bodyText, textColor, true, TextAlign::center);
    t.SetBold(true);
    return button;
}

// A button of the widget kit: its accent colour tints its background, the standard clips
// play on press and release, and a release after a press fires `clickedEvent`.
Button& MakeKitButton(SceneObject& parent, const std::string& name, Rect frame, const std::string& label,
                      Color fill, Color textColor) {
    SceneObject& object = parent.CreateChild(name);
    object.Rect().SetFrame(frame.x, frame.y, frame.width, frame.height);
    AddPanelImage(object, fill, true);
    object.AddComponent<DynamicColor>().parentObject = &object;
    AddStandardButtonClips(object.AddComponent<AnimationPlayer>());
    Button& button = object.AddComponent<Button>();
    button.color = fill;
    SceneObject& text = object.CreateChild("Label");
    text.Rect().Stretch(T::grid, 0, T::grid, 0);
    AddLabel(text, label, T::bodyText, textColor, true, TextAlign::center).SetBold(true);
    return button;
}

SceneObject& MakeIconButton(SceneObject& parent, const std::string& name, Rect frame, const std::string& icon,
                            Color color) {
    SceneObject& button = parent.CreateChild(name);
    button.Rect().SetFrame(frame.x, frame.y, frame.width, frame.height);
    SceneObject& i = button.CreateChild("Icon");
    i.Rect().SetFrame((frame.width - 24) / 2, (frame.height - 24) / 2, 24, 24);
    AddImage(i, icon, color, false);
    // Transparent touch area over the whole target.
    SceneObject& area = button.CreateChild("TouchArea");
    area.Rect().Stretch();
    AddImage(area, "", T::transparent, true);
    button.AddComponent<TapHandler>();
    return button;
}

// A hidden modal panel: a dim that closes it when tapped, and a card above the dim.
struct Panel {
    SceneObject* root;
    SceneObject* card;
};

Panel MakePanel(SceneObject& parent, const std::string& name, Rect card) {
    SceneObject& root = parent.CreateChild(name);
    root.Rect().Stretch();
    SceneObject& dim = root.CreateChild(name + "Dim");
    dim.Rect().Stretch();
    AddImage(dim, "", T::dim, true);
    Ref<SceneObject> panelRef(&root);
    OnTap(dim, [panelRef] {
        if (SceneObject* p = panelRef.Get()) UIManager::Instance().ClosePanel(*p);
    });
    SceneObject& c = root.CreateChild(name + "Card");
    c.Rect().SetFrame(card.x, card.y, card.width, card.height);
    AddPanelImage(c, T::surface, true);
    root.SetActive(false);
    return {&root, &c};
}

// A scroll view's own area takes drags and the wheel, the gaps between its items included.
void TakePointerOverScrollArea(SceneObject& scroll) { AddImage(scroll, "", T::transparent, true); }

SceneObject& MakeScreen(SceneObject& parent, const std::string& name, bool shown) {
    SceneObject& screen = parent.CreateChild(name);
    screen.Rect().Stretch();
    AddImage(screen, "", T::background, false);
    screen.SetActive(shown);
    return screen;
}

// A vertical list filling its screen below `top`: screen > scroll view > list.
SceneObject& MakeVerticalList(SceneObject& screen, const std::string& prefix, float top = 0) {
    SceneObject& scroll = screen.CreateChild(prefix + "Scroll");
    scroll.Rect().Stretch(0, top, 0, 0);
    TakePointerOverScrollArea(scroll);
    ScrollView& view = scroll.AddComponent<ScrollView>();
    view.horizontal = false;
    view.vertical = true;
    SceneObject& list = scroll.CreateChild(prefix + "List");
    list.Rect().StretchWidth(0, 0);
    LayoutGroup& layout = list.AddComponent<LayoutGroup>();
    layout.direction = LayoutDirection::vertical;
    layout.spacing = T::grid;
    layout.paddingLeft = layout.paddingRight = layout.paddingTop = layout.paddingBottom = T::grid;
    layout.controlChildWidth = true;
    layout.fitContent = true;
    view.content = &list;
    return list;
}

// A home section: section > scroll view > viewport > list, the list three levels below
// the section. The row runs right to left and rests showing its first course.
struct Section {
    SceneObject* container;
    SceneObject* list;
};

constexpr float courseItemSize = 128;
constexpr float sectionTitleHeight = 24;
constexpr float sectionHeight = sectionTitleHeight + T::grid + courseItemSize;

Section MakeSection(SceneObject& parent, const std::string& prefix, const std::string& title) {
    SceneObject& section = parent.CreateChild(prefix + "Section");
    section.Rect().SetFrame(0, 0, T::screenWidth, sectionHeight);
    SceneObject& heading = section.CreateChild(prefix + "Title");
    heading.Rect().StretchWidth(0, sectionTitleHeight, T::grid * 2, T::grid * 2);
    AddLabel(heading, title, T::bodyText, T::textPrimary, true).SetBold(true);
    SceneObject& scroll = section.CreateChild(prefix + "Scroll");
    scroll.Rect().StretchWidth(sectionTitleHeight + T::grid, courseItemSize);
    TakePointerOverScrollArea(scroll);
    // A mostly vertical drag over the row belongs to the home screen's own scroll view.
    ScrollViewEx& view = scroll.AddComponent<ScrollViewEx>();
    view.horizontal = true;
    view.vertical = false;
    SceneObject& viewport = scroll.CreateChild(prefix + "Viewport");
    viewport.Rect().Stretch();
    viewport.SetClipsChildren(true);
    SceneObject& list = viewport.CreateChild(prefix + "List");
    // Pinned at the right edge so a short row hugs the right and a long one grows left.
    list.Rect().SetAnchors({1, 0}, {1, 1});
    list.Rect().SetPivot({1, 0});
    list.Rect().SetAnchoredPosition({0, 0});
    list.Rect().SetSizeDelta({0, 0});
    LayoutGroup& layout = list.AddComponent<LayoutGroup>();
    layout.direction = LayoutDirection::horizontal;
    layout.rightToLeft = true;
    layout.spacing = T::grid;
    layout.paddingLeft = layout.paddingRight = T::grid;
    layout.fitContent = true;
    view.content = &list;
    // Hidden until its list first receives a course.
    section.SetActive(false);
    return {&section, &list};
}

// Item templates: the named children the catalogue and course work fill.
void BuildTopicItem(SceneObject& item) {
    item.Rect().SetFrame(0, 0, contentWidth, 56);
    AddPanelImage(item, T::surface, true);
    item.AddComponent<TapHandler>();
    SceneObject& name = item.CreateChild("TopicName");
    name.Rect().Stretch(T::grid * 2 + 24 + T::grid, 0, T::grid * 2, 0);
    // A long name takes a second line rather than a smaller size.
    AddLabel(name, "", T::bodyText, T::textPrimary, true).SetWrap(true, 2);
    SceneObject& chevron = item.CreateChild("TopicChevron");
    chevron.Rect().SetFrame(T::grid * 2, 16, 24, 24);
    AddImage(chevron, "icon_chevron_left", T::textSecondary, false);
    item.AddComponent<PooledItemFrame>().Capture();
}

void BuildCourseItem(SceneObject& item) {
    item.Rect().SetFrame(0, 0, courseItemSize, courseItemSize);
    AddPanelImage(item, T::surface, true);
    item.AddComponent<TapHandler>();
    SceneObject& picture = item.CreateChild("CourseImage");
    picture.Rect().StretchWidth(0, 80);
    picture.AddComponent<TextureImage>().SetRaycastTarget(false);
    picture.GetComponent<TextureImage>()->SetShape(ImageShape::roundedRectangle, T::cornerRadius);
    SceneObject& spinner = item.CreateChild("CourseImageSpinner");
    spinner.SetTag("Spinner");
    spinner.Rect().SetAnchors({0.5f, 0}, {0.5f, 0});
    spinner.Rect().SetPivot({0.5f, 0.5f});
    spinner.Rect().SetAnchoredPosition({0, 40});
    spinner.Rect().SetSizeDelta({24, 24});
    AddImage(spinner, "spinner", T::accent, false);
    SceneObject& name = item.CreateChild("CourseName");
    name.Rect().StretchWidth(80 + T::grid / 2, 40, T::grid, T::grid);
    Text& label = AddLabel(name, "", T::bodyText, T::textPrimary, true);
    label.SetWrap(true, 2);
    item.AddComponent<PooledItemFrame>().Capture();
}

void BuildLessonItem(SceneObject& item) {
    item.Rect().SetFrame(0, 0, contentWidth, 64);
    AddPanelImage(item, T::surface, true);
    SceneObject& title = item.CreateChild("LessonTitle");
    title.Rect().Stretch(T::grid * 3 + 72, 0, T::grid * 2, 0);
    AddLabel(title, "", T::bodyText, T::textPrimary, true).SetWrap(true, 2);
    SceneObject& button =
        MakeKitButton(item, "LessonButton", {T::grid * 2, T::grid, 72, T::touchTarget}, "", T::accent, T::onAccent).Object();
    // The price shows over the button instead of a caption.
    button.FindChild("Label")->SetActive(false);
    SceneObject& icon = button.CreateChild("LessonButtonIcon");
    icon.Rect().SetFrame(24, 12, 24, 24);
    AddImage(icon, "icon_play", T::onAccent, false);
    icon.SetActive(false);
    // Over the button; labels catch no taps, so the button still takes them.
    SceneObject& price = item.CreateChild("LessonPrice");
    price.Rect().SetFrame(T::grid * 2, T::grid, 72, T::touchTarget);
    AddLabel(price, "", T::bodyText, T::onAccent, false, TextAlign::center).SetBold(true);
    item.AddComponent<PooledItemFrame>().Capture();
}

ObjectTemplate WithExtras(ObjectTemplate base, std::vector<std::function<void(SceneObject&)>> extras) {
    return [base = std::move(base), extras = std::move(extras)](SceneObject& item) {
        if (base) base(item);
        for (auto& extra : extras)
            if (extra) extra(item);
    };
}

template <typename M>
M& AddManager(Scene& scene, const char* name) {
    return scene.CreateObject(name).AddComponent<M>();
}

void BuildManagers(Scene& scene, AppSceneObjects& o) {
    // Come-alive order: those that others use in their own come-alive steps first,
    // the sign-in controller (which uses the shell) last.
    o.clientManager = &AddManager<ClientManager>(scene, "ClientManager");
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
    o.userAuthenticationController = &AddManager<UserAuthenticationController>(scene, "UserAuthenticationController");
}

void BuildLoginScreen(SceneObject& screens, AppSceneObjects& o) {
    SceneObject& screen = MakeScreen(screens, "LoginScreen", true);
    o.loginScreen = &screen;
    SceneObject& logo = screen.CreateChild("LoginLogo");
    logo.Rect().SetFrame((T::screenWidth - 96) / 2, T::grid * 6, 96, 96);
    AddImage(logo, "icon_college", T::accent, false);
    SceneObject& welcome = screen.CreateChild("LoginWelcome");
    welcome.Rect().StretchWidth(T::grid * 20, 32, T::grid * 3, T::grid * 3);
    AddLabel(welcome, Texts::loginWelcome, T::titleText, T::textPrimary, true, TextAlign::center).SetBold(true);
    SceneObject& hint = screen.CreateChild("LoginHint");
    hint.Rect().StretchWidth(T::grid * 24, 24, T::grid * 3, T::grid * 3);
    AddLabel(hint, Texts::loginHint, T::bodyText, T::textSecondary, true, TextAlign::center);

    const float x = T::grid * 5, width = T::screenWidth - 2 * x;
    SceneObject& facebook = MakeButton(screen, "FacebookLoginButton", {x, T::grid * 32, width, T::touchTarget},
                                       Texts::facebookLoginLabel, T::accent, T::onAccent, "icon_facebook");
    SceneObject& google = MakeButton(screen, "GoogleLoginButton", {x, T::grid * 40, width, T::touchTarget},
                                     Texts::googleLoginLabel, T::secondarySurface, T::textPrimary, "icon_google");
    o.facebookLoginButton = &facebook;
    o.facebookLoginTap = facebook.GetComponent<TapHandler>();
    o.googleLoginButton = &google;
    o.googleLoginTap = google.GetComponent<TapHandler>();
}

void BuildHomeScreen(SceneObject& screens, AppSceneObjects& o) {
    SceneObject& screen = MakeScreen(screens, "HomeScreen", false);
    o.homeScreen = &screen;
    SceneObject& scroll = screen.CreateChild("HomeScroll");
    scroll.Rect().Stretch();
    TakePointerOverScrollArea(scroll);
    ScrollView& view = scroll.AddComponent<ScrollView>();
    view.horizontal = false;
    view.vertical = true;
    SceneObject& content = scroll.CreateChild("HomeContent");
    content.Rect().StretchWidth(0, 0);
    LayoutGroup& layout = content.AddComponent<LayoutGroup>();
    layout.direction = LayoutDirection::vertical;
    layout.spacing = T::grid;
    layout.paddingTop = layout.paddingBottom = T::grid;
    layout.controlChildWidth = true;
    layout.fitContent = true;
    view.content = &content;

    Section featured = MakeSection(content, "Featured", Texts::featuredSectionTitle);
    Section topSelling = MakeSection(content, "TopSelling", Texts::topSellingSectionTitle);
    Section recent = MakeSection(content, "Recent", Texts::recentSectionTitle);
    o.featuredSection = featured.container;
    o.featuredList = featured.list;
    o.topSellingSection = topSelling.container;
    o.topSellingList = topSelling.list;
    o.recentSection = recent.container;
    o.recentList = recent.list;
}

void BuildScreens(SceneObject& canvas, AppSceneObjects& o) {
    SceneObject& screens = canvas.CreateChild("Screens");
    screens.Rect().Stretch(0, T::headerHeight, 0, T::navigationBarHeight);
    BuildLoginScreen(screens, o);
    BuildHomeScreen(screens, o);

    SceneObject& topics = MakeScreen(screens, "TopicsScreen", false);
    o.topicsScreen = &topics;
    o.topicsList = &MakeVerticalList(topics, "Topics");

    SceneObject& courses = MakeScreen(screens, "CoursesScreen", false);
    o.coursesScreen = &courses;
    o.coursesList = &MakeVerticalList(courses, "Courses");

    SceneObject& course = MakeScreen(screens, "CourseScreen", false);
    o.courseScreen = &course;
    o.lessonsList = &MakeVerticalList(course, "Lessons");

    o.offersScreen = &MakeScreen(screens, "OffersScreen", false);

    SceneObject& profile = MakeScreen(screens, "ProfileScreen", false);
    o.profileScreen = &profile;
    const float x = T::grid * 5;
    SceneObject& logout =
        MakeButton(profile, "LogoutButton",
                   {x, screenAreaHeight - T::grid * 3 - T::touchTarget, T::screenWidth - 2 * x, T::touchTarget},
                   Texts::logoutLabel, T::secondarySurface, T::textPrimary, "icon_logout");
    o.logoutButton = &logout;
    o.logoutTap = logout.GetComponent<TapHandler>();
}

// Header buttons sit half a grid step from the left edge, one touch target each.
constexpr float titleMargin = T::grid / 2 + T::touchTarget + T::grid / 2;
constexpr float titleMarginWithSearch = titleMargin + T::touchTarget;

void BuildHeader(SceneObject& canvas, AppSceneObjects& o) {
    SceneObject& header = canvas.CreateChild("Header");
    header.Rect().StretchWidth(0, T::headerHeight);
    AddImage(header, "", T::accent, true);
    o.header = &header;
    // Centred over the bar, with equal margins clear of the buttons at the left.
    SceneObject& title = header.CreateChild("HeaderTitle");
    title.Rect().Stretch(titleMargin, 0, titleMargin, 0);
    Text& titleText = AddLabel(title, Texts::homeTitle, T::titleText, T::onAccent, true, TextAlign::center);
    titleText.SetBold(true);
    o.headerTitle = &titleText;

    // Secondary actions at the end (left) of the right-to-left header.
    SceneObject& chat = MakeIconButton(header, "ChatButton", {T::grid / 2, T::grid / 2, T::touchTarget, T::touchTarget},
                                       "icon_chat", T::onAccent);
    OnTap(chat, [] { UIManager::Instance().OpenChatPanel(); });
    o.chatButton = &chat;
    SceneObject& search =
        MakeIconButton(header, "CourseSearchButton",
                       {T::grid / 2 + T::touchTarget, T::grid / 2, T::touchTarget, T::touchTarget}, "icon_search",
                       T::onAccent);
    OnTap(search, [] { UIManager::Instance().ToggleSearch(); });
    MarginsWhileShown& narrowTitle = search.AddComponent<MarginsWhileShown>();
    narrowTitle.target = &title;
    narrowTitle.shown = {titleMarginWithSearch, 0, titleMarginWithSearch, 0};
    narrowTitle.hidden = {titleMargin, 0, titleMargin, 0};
    search.SetActive(false);
    o.courseSearchButton = &search;
}

// A text field's rounded box, drawn behind its input; a tap on the box's padding focuses
// the input too. The input itself sits inside the box, clear of its rounded ends.
constexpr float fieldPadding = 12;

void MakeFieldBox(SceneObject& parent, const std::string& name, Rect frame, TextInput& input) {
    SceneObject& box = parent.CreateChild(name);
    box.Rect().SetFrame(frame.x, frame.y, frame.width, frame.height);
    AddPanelImage(box, T::secondarySurface, true);
    Ref<TextInput> inputRef(&input);
    OnTap(box, [inputRef] {
        if (TextInput* i = inputRef.Get()) i->Focus();
    });
    // Drawn first, under the input.
    box.SetSiblingIndex(0);
    input.Object().Rect().SetFrame(frame.x + fieldPadding, frame.y, frame.width - 2 * fieldPadding, frame.height);
}

constexpr float searchFormHeight = T::touchTarget + 2 * T::grid;

void BuildSearchForm(SceneObject& canvas, AppSceneObjects& o) {
    SceneObject& form = canvas.CreateChild("CourseSearchForm");
    form.Rect().StretchWidth(T::headerHeight, searchFormHeight);
    AddImage(form, "", T::surface, true);
    SceneObject& input = form.CreateChild("CourseSearchInput");
    const float submitWidth = T::touchTarget + T::grid;
    TextInput& field = input.AddComponent<TextInput>();
    field.SetRightToLeft(true);
    field.SetFontSize(T::bodyText);
    field.SetColor(T::textPrimary);
    field.SetPlaceholder(Texts::searchPlaceholder);
    o.courseSearchInput = &field;
    const float fieldX = T::grid + submitWidth + T::grid;
    MakeFieldBox(form, "CourseSearchField", {fieldX, T::grid, T::screenWidth - T::grid - fieldX, T::touchTarget}, field);
    SceneObject& submit = MakeIconButton(form, "CourseSearchSubmit", {T::grid, T::grid, submitWidth, T::touchTarget},
                                         "icon_search", T::onAccent);
    AddPanelImage(submit, T::accent, false);
    o.courseSearchSubmit = &submit;
    o.courseSearchSubmitTap = submit.GetComponent<TapHandler>();
    // While the form is open the courses list starts below it, so no course hides behind it.
    MarginsWhileShown& pushList = form.AddComponent<MarginsWhileShown>();
    pushList.target = o.coursesList->Parent();
    pushList.shown = {0, searchFormHeight, 0, 0};
    pushList.hidden = {0, 0, 0, 0};
    form.SetActive(false);
    o.courseSearchForm = &form;
}

struct NavButtonSpec {
    const char* name;
    const char* screen;
    const char* icon;
    const char* label;
    Ref<SceneObject> AppSceneObjects::*field;
    float width;
};

// The profile label is the longest; its button takes some of the room the short labels
// leave, so every label shows whole, at the same size, clear of the screen's edge.
constexpr float navButtonWidth = 70;
constexpr float profileNavButtonWidth = T::screenWidth - 4 * navButtonWidth;

void BuildNavigationBar(SceneObject& canvas, AppSceneObjects& o) {
    SceneObject& bar = canvas.CreateChild("NavigationBar");
    bar.Rect().StretchWidth(T::screenHeight - T::navigationBarHeight, T::navigationBarHeight);
    AddImage(bar, "", T::surface, true);
    // Right to left: Home at the right end.
    const NavButtonSpec buttons[] = {
        {"HomeButton", "Home", "icon_home", Texts::homeTitle, &AppSceneObjects::homeButton, navButtonWidth},
        {"TopicsButton", "Topics", "icon_topics", Texts::topicsTitle, &AppSceneObjects::topicsButton, navButtonWidth},
        {"CoursesButton", "Courses", "icon_courses", Texts::coursesTitle, &AppSceneObjects::coursesButton,
         navButtonWidth},
        {"OffersButton", "Offers", "icon_points", Texts::offersTitle, &AppSceneObjects::offersButton, navButtonWidth},
        {"ProfileButton", "Profile", "icon_profile", Texts::profileTitle, &AppSceneObjects::profileButton,
         profileNavButtonWidth},
    };
    float right = T::screenWidth;
    for (const NavButtonSpec& spec : buttons) {
        const float width = spec.width;
        right -= width;
        SceneObject& button = bar.CreateChild(spec.name);
        button.Rect().SetFrame(right, 0, width, T::navigationBarHeight);
        SceneObject& icon = button.CreateChild("Icon");
        icon.Rect().SetFrame((width - 24) / 2, T::grid + 2, 24, 24);
        AddImage(icon, spec.icon, T::inactiveIcon, false);
        SceneObject& label = button.CreateChild("Label");
        label.Rect().StretchWidth(T::grid * 5 - 2, 16, 1, 1);
        AddLabel(label, spec.label, T::navigationLabelText, T::inactiveIcon, true, TextAlign::center);
        SceneObject& area = button.CreateChild("TouchArea");
        area.Rect().Stretch();
        AddImage(area, "", T::transparent, true);
        std::string screen = spec.screen;
        OnTap(button, [screen] { UIManager::Instance().GoToScreen(screen); });
        o.*spec.field = &button;
    }
}

// Panel cards keep 24 units of padding at their top and bottom; titles are bold, 20 units.
constexpr float panelPadding = T::grid * 3;

Text& MakePanelTitle(SceneObject& card, const std::string& name, const std::string& text,
                     TextAlign align = TextAlign::center) {
    Text& title = AddChildLabel(card, name, text, T::titleText, T::textPrimary, align);
    title.Object().Rect().StretchWidth(panelPadding, 32, T::grid * 2, T::grid * 2);
    title.SetBold(true);
    return title;
}

void BuildChatPanel(SceneObject& canvas, AppSceneObjects& o) {
    Panel panel = MakePanel(canvas, "ChatPanel", {T::grid * 5, T::grid * 24, T::screenWidth - T::grid * 10, 208});
    o.chatPanel = panel.root;
    SceneObject& card = *panel.card;
    MakePanelTitle(card, "ChatPanelTitle", Texts::chatPanelTitle);
    const float x = T::grid * 3, width = T::screenWidth - T::grid * 10 - 2 * x;
    SceneObject& whatsApp = MakeButton(card, "WhatsAppChatButton", {x, T::grid * 9, width, T::touchTarget},
                                       Texts::whatsAppChatLabel, T::secondarySurface, T::textPrimary, "icon_whatsapp");
    OnTap(whatsApp, [] { UIManager::Instance().OpenWhatsAppChat(); });
    SceneObject& messenger =
        MakeButton(card, "MessengerChatButton", {x, T::grid * 17, width, T::touchTarget}, Texts::messengerChatLabel,
                   T::secondarySurface, T::textPrimary, "icon_messenger");
    OnTap(messenger, [] { UIManager::Instance().OpenMessangerChat(); });
    o.whatsAppChatButton = &whatsApp;
    o.messengerChatButton = &messenger;
}

void BuildExitPanel(SceneObject& canvas, AppSceneObjects& o) {
    const float cardWidth = T::screenWidth - T::grid * 10;
    Panel panel = MakePanel(canvas, "ExitPanel", {T::grid * 5, T::grid * 26, cardWidth, 160});
    o.exitPanel = panel.root;
    SceneObject& card = *panel.card;
    Text& question = AddChildLabel(card, "ExitQuestion", Texts::exitQuestion, T::bodyText, T::textPrimary);
    question.Object().Rect().StretchWidth(T::grid * 3, 48, T::grid * 2, T::grid * 2);
    question.SetWrap(true, 2);
    const float buttonWidth = (cardWidth - T::grid * 3 * 2 - T::grid * 2) / 2;
    // Mirrored for right to left: cancel at the start (right), confirm at the end.
    SceneObject& cancel =
        MakeButton(card, "ExitCancelButton",
                   {cardWidth - T::grid * 3 - buttonWidth, T::grid * 11, buttonWidth, T::touchTarget},
                   Texts::exitCancelLabel, T::secondarySurface, T::textPrimary);
    SceneObject& confirm = MakeButton(card, "ExitConfirmButton", {T::grid * 3, T::grid * 11, buttonWidth, T::touchTarget},
                                      Texts::exitConfirmLabel, T::accent, T::onAccent);
    Ref<SceneObject> panelRef(panel.root);
    OnTap(cancel, [panelRef] {
        if (SceneObject* p = panelRef.Get()) UIManager::Instance().ClosePanel(*p);
    });
    OnTap(confirm, [] { UIManager::Instance().CloseButton(); });
    o.exitConfirmButton = &confirm;
    o.exitCancelButton = &cancel;
}

void BuildWhatsAppPanel(SceneObject& canvas, AppSceneObjects& o) {
    const float cardWidth = T::screenWidth - T::grid * 6;
    const float cardHeight = T::grid * 35;
    Panel panel = MakePanel(canvas, "WhatsAppPanel", {T::grid * 3, T::grid * 18, cardWidth, cardHeight});
    o.whatsAppPanel = panel.root;
    SceneObject& card = *panel.card;
    MakePanelTitle(card, "WhatsAppPanelTitle", Texts::whatsAppPanelTitle);
    const float x = T::grid * 2, width = cardWidth - 2 * x;

    SceneObject& dropdownObject = card.CreateChild("CountryDropdown");
    dropdownObject.Rect().SetFrame(x, T::grid * 9, width, T::touchTarget);
    Dropdown& dropdown = dropdownObject.AddComponent<Dropdown>();
    dropdown.SetColor(T::secondarySurface);
    dropdown.itemHeight = T::touchTarget;
    o.countryDropdown = &dropdown;

    SceneObject& inputObject = card.CreateChild("WhatsAppInput");
    TextInput& input = inputObject.AddComponent<TextInput>();
    // Phone digits read left to right.
    input.SetRightToLeft(false);
    input.SetFontSize(T::bodyText);
    input.SetColor(T::textPrimary);
    input.SetPlaceholder(Texts::whatsAppNumberPlaceholder);
    input.SetContentType(InputContentType::phoneNumber);
    input.SetCharacterLimit(20);
    MakeFieldBox(card, "WhatsAppInputField", {x, T::grid * 17, width, T::touchTarget}, input);
    o.whatsAppInput = &input;

    SceneObject& submit = MakeButton(card, "WhatsAppSubmitButton",
                                     {x, cardHeight - panelPadding - T::touchTarget, width, T::touchTarget},
                                     Texts::saveLabel, T::accent, T::onAccent);
    o.whatsAppSubmitButton = &submit;
    o.whatsAppSubmitTap = submit.GetComponent<TapHandler>();
}

void BuildNotificationPanel(SceneObject& canvas, AppSceneObjects& o) {
    const float cardWidth = T::screenWidth - T::grid * 6;
    const float cardHeight = T::grid * 32;
    Panel panel = MakePanel(canvas, "NotificationPanel", {T::grid * 3, T::grid * 20, cardWidth, cardHeight});
    o.notificationPanel = panel.root;
    SceneObject& card = *panel.card;
    Text& title = MakePanelTitle(card, "NotificationTitle", "", TextAlign::start);
    Text& body = AddChildLabel(card, "NotificationBody", "", T::bodyText, T::textSecondary, TextAlign::start);
    body.Object().Rect().StretchWidth(T::grid * 8, 104, T::grid * 2, T::grid * 2);
    body.SetWrap(true, 5);
    body.SetVerticalAlign(TextVerticalAlign::top);
    o.notificationTitle = &title;
    o.notificationBody = &body;
    SceneObject& close = MakeButton(card, "NotificationCloseButton",
                                    {T::grid * 2, cardHeight - panelPadding - T::touchTarget, cardWidth - T::grid * 4,
                                     T::touchTarget},
                                    Texts::closeLabel, T::accent, T::onAccent);
    Ref<SceneObject> panelRef(panel.root);
    OnTap(close, [panelRef] {
        if (SceneObject* p = panelRef.Get()) UIManager::Instance().ClosePanel(*p);
    });
    o.notificationCloseButton = &close;
}

void BuildAlertPanel(SceneObject& canvas, AppSceneObjects& o) {
    const float cardWidth = T::screenWidth - T::grid * 6;
    const float cardHeight = T::grid * 23;
    Panel panel = MakePanel(canvas, "AlertPanel", {T::grid * 3, T::grid * 24, cardWidth, cardHeight});
    o.alertPanel = panel.root;
    SceneObject& card = *panel.card;
    Text& text = AddChildLabel(card, "AlertPanelText", "", T::bodyText, T::textPrimary);
    text.Object().Rect().StretchWidth(T::grid * 3, 72, T::grid * 2, T::grid * 2);
    text.SetWrap(true, 3);
    o.alertPanelText = &text;
    Button& button = MakeKitButton(card, "AlertPanelButton",
                                   {T::grid * 2, cardHeight - panelPadding - T::touchTarget, cardWidth - T::grid * 4,
                                    T::touchTarget},
                                   "", T::accent,
                                   T::onAccent);
    Text* caption = button.Object().FindChild("Label")->GetComponent<Text>();
    caption->Object().SetName("AlertPanelButtonText");
    o.alertPanelButton = &button.Object();
    o.alertPanelButtonWidget = &button;
    o.alertPanelButtonText = caption;
}

void BuildVideoContainer(SceneObject& canvas, AppSceneObjects& o, AppServices& services) {
    SceneObject& container = canvas.CreateChild("VideoContainer");
    container.Rect().Stretch();
    AddImage(container, "", T::videoBackground, true);
    o.videoContainer = &container;

    SceneObject& playerObject = container.CreateChild("YoutubePlayer");
    playerObject.Rect().Stretch();
    VideoPlayerComponent& player = playerObject.AddComponent<VideoPlayerComponent>();
    if (services.video)
        player.SetBackend(services.video);
    else
        player.SetOwnedBackend(std::make_unique<SimulatedVideoPlayer>(services.trace));
    SceneObject& surface = playerObject.CreateChild("VideoSurface");
    surface.Rect().Stretch();
    SceneObject& icon = surface.CreateChild("VideoPlayingIcon");
    icon.Rect().SetAnchors({0.5f, 0.5f}, {0.5f, 0.5f});
    icon.Rect().SetPivot({0.5f, 0.5f});
    icon.Rect().SetAnchoredPosition({0, -T::grid * 3});
    icon.Rect().SetSizeDelta({T::touchTarget, T::touchTarget});
    AddImage(icon, "icon_play", T::onAccent, false);
    SceneObject& address = surface.CreateChild("VideoAddress");
    address.Rect().SetAnchors({0, 0.5f}, {1, 0.5f});
    address.Rect().SetPivot({0, 0});
    address.Rect().SetAnchoredPosition({T::grid * 2, T::grid * 2});
    address.Rect().SetSizeDelta({-T::grid * 4, 48});
    Text& addressText = AddLabel(address, "", T::bodyText, T::onAccent, false, TextAlign::center);
    addressText.SetWrap(true, 2);
    surface.SetActive(false);
    player.surface = &surface;
    player.addressLabel = &addressText;
    o.youtubePlayerContainer = &playerObject;
    o.youtubePlayer = &player;

    SceneObject& loading = container.CreateChild("VideoLoadingScreen");
    loading.Rect().Stretch();
    AddImage(loading, "", T::videoBackground, false);
    SceneObject& spinner = loading.CreateChild("VideoLoadingSpinner");
    spinner.Rect().SetAnchors({0.5f, 0.5f}, {0.5f, 0.5f});
    spinner.Rect().SetPivot({0.5f, 0.5f});
    spinner.Rect().SetSizeDelta({T::touchTarget, T::touchTarget});
    AddImage(spinner, "spinner", T::onAccent, false);
    loading.SetActive(false);
    o.videoLoadingScreen = &loading;

    SceneObject& close = MakeIconButton(container, "VideoCloseButton", {T::grid, T::grid, T::touchTarget, T::touchTarget},
                                        "icon_close", T::onAccent);
    OnTap(close, [] { UIManager::Instance().CloseYoutubeVideo(); });
    o.videoCloseButton = &close;
    container.SetActive(false);
}

void BuildLoaderAndBlocker(SceneObject& canvas, AppSceneObjects& o) {
    // The loader lets taps through; the blocker is a separate layer that swallows them.
    SceneObject& loader = canvas.CreateChild("Loader");
    loader.Rect().Stretch();
    SceneObject& dim = loader.CreateChild("LoaderDim");
    dim.Rect().Stretch();
    AddImage(dim, "", T::loaderDim, false);
    SceneObject& card = loader.CreateChild("LoaderCard");
    card.Rect().SetAnchors({0.5f, 0.5f}, {0.5f, 0.5f});
    card.Rect().SetPivot({0.5f, 0.5f});
    card.Rect().SetSizeDelta({T::grid * 9, T::grid * 9});
    AddPanelImage(card, T::surface, false);
    SceneObject& spinner = card.CreateChild("LoaderSpinner");
    spinner.Rect().Stretch(T::grid * 2, T::grid * 2, T::grid * 2, T::grid * 2);
    AddImage(spinner, "spinner", T::accent, false);
    loader.SetActive(false);
    o.loader = &loader;

    SceneObject& blocker = canvas.CreateChild("InputBlocker");
    blocker.Rect().Stretch();
    AddImage(blocker, "", T::transparent, true);
    blocker.SetActive(false);
    o.inputBlocker = &blocker;
}

void BindCore(AppSceneObjects& o, AppServices& services) {
    const AppConfig& config = services.config;

    ClientManager& client = *o.clientManager;
    client.baseApiPath = config.baseApiPath;
    client.testApiPath = config.testApiPath;

    NotificationsManager& notifications = *o.notificationsManager;
    notifications.alertPanel = o.alertPanel;
    notifications.alertPanelButton = o.alertPanelButtonWidget;
    notifications.alertPanelText = o.alertPanelText;
    notifications.alertPanelButtonText = o.alertPanelButtonText;

    NavigationController& navigation = *o.navigationController;
    navigation.homeScreen = o.homeScreen;
    navigation.topicsScreen = o.topicsScreen;
    navigation.coursesScreen = o.coursesScreen;
    navigation.courseScreen = o.courseScreen;
    navigation.offersScreen = o.offersScreen;
    navigation.profileScreen = o.profileScreen;
    navigation.loginScreen = o.loginScreen;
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

void BuildObjects(Scene& scene, AppSceneObjects& o, AppServices& services) {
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
    AddImage(canvas, "", T::background, false);
    o.canvas = &canvas;

    // Later children draw over earlier ones and take taps first.
    BuildScreens(canvas, o);
    BuildSearchForm(canvas, o);
    BuildHeader(canvas, o);
    BuildNavigationBar(canvas, o);
    BuildChatPanel(canvas, o);
    BuildExitPanel(canvas, o);
    BuildWhatsAppPanel(canvas, o);
    BuildNotificationPanel(canvas, o);
    BuildAlertPanel(canvas, o);
    BuildVideoContainer(canvas, o, services);
    BuildLoaderAndBlocker(canvas, o);
}

}

void BuildAppScene(Scene& scene, const std::function<void(AppServices&)>& wireServices) {
    scene.SetScreenSize({T::screenWidth, T::screenHeight});
    scene.Load([&](Scene& s) {
        AppSceneObjects objects;
        AppServices& services = s.CreateObject("Services").AddComponent<AppServices>();
        if (wireServices) wireServices(services);
        objects.services = &services;

        BuildObjects(s, objects, services);
        BindCore(objects, services);
        BindAccount(objects);
        BindCatalogue(objects);

        ItemPool& pool = *objects.itemPool;
        pool.RegisterTemplate(AppSceneObjects::topicItemName,
                              WithExtras(objects.topicItemTemplate, objects.topicItemExtras));
        pool.RegisterTemplate(AppSceneObjects::courseItemName,
                              WithExtras(objects.courseItemTemplate, objects.courseItemExtras));
        pool.RegisterTemplate(AppSceneObjects::lessonItemName,
                              WithExtras(objects.lessonItemTemplate, objects.lessonItemExtras));
    });
}
