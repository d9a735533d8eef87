#include <algorithm>

#include "app/core/Texts.h"
#include "app/scene/AccessibleLabels.h"
#include "app/scene/AppSceneObjects.h"
#include "app/scene/SceneBuilders.h"
#include "app/scene/SceneParts.h"
#include "app/scene/TapHandler.h"
#include "engine/SceneObject.h"
#include "engine/ui/FitWidthToWords.h"
#include "engine/ui/Image.h"
#include "engine/ui/TextInput.h"
#include "engine/ui/TextureImage.h"

using namespace SceneBuilders;
using T = AppTheme;

namespace {

constexpr float avatarSize = 80;
constexpr float rowX = T::grid * 2;
// Shared by the rows, the form and the buttons, so their left and right edges line up.
constexpr float rowWidth = T::screenWidth - 2 * rowX;
constexpr float editButtonWidth = 80;

// The avatar and its spinner share a parent of their own: the image loader hides the first
// picture it finds beside the avatar, and that must be the spinner.
void BuildAvatar(SceneObject& screen, AppSceneObjects& o) {
    SceneObject& avatar = screen.CreateChild("UserAvatar");
    avatar.Rect().SetFrame((T::screenWidth - avatarSize) / 2, T::grid * 2, avatarSize, avatarSize);
    // The coloured circle is a backdrop on the parent object; the user's picture is a separate
    // child stretched over it.
    AddImage(avatar, "", T::secondarySurface, false).SetShape(ImageShape::circle);
    Describe(avatar, SemanticRole::image, AccessibleLabels::avatar);
    SceneObject& picture = avatar.CreateChild("UserImage");
    picture.Rect().Stretch();
    TextureImage& image = picture.AddComponent<TextureImage>();
    image.SetRaycastTarget(false);
    image.SetShape(ImageShape::circle);
    SceneObject& spinner = avatar.CreateChild("ImageSpinner");
    spinner.SetTag("Spinner");
    // Centred in the avatar: (80 - 32) / 2 puts it 24 from the left and top.
    spinner.Rect().SetFrame((avatarSize - 32) / 2, (avatarSize - 32) / 2, 32, 32);
    AddImage(spinner, "spinner", T::accent, false);
    o.userImage = &image;
    o.imageSpinner = &spinner;
}

// A card row: a small caption above its value, both at the start (right) of the row.
Text& BuildRow(SceneObject& screen, const std::string& name, const char* caption, float y, bool valueRightToLeft,
               float endInset) {
    // The returned text sits in an object directly under this row. The screen builder relies on
    // that when it takes the text's parent to reach the number row, so an extra level between them
    // would make it resize the wrong object.
    SceneObject& row = screen.CreateChild(name + "Row");
    row.Rect().SetFrame(rowX, y, rowWidth, T::touchTarget + T::grid);
    AddPanelImage(row, T::surface, false);
    FlowAsColumn(row);
    SceneObject& captionObject = row.CreateChild(name + "Caption");
    // The caption covers grid units 1 to 3.5 of the row and the value 3.5 to 6.5, so they meet
    // without overlapping. The end inset is the left one, which a caller widens to keep the text
    // clear of a button.
    captionObject.Rect().StretchWidth(T::grid, T::grid * 2 + T::grid / 2, endInset, T::grid * 2);
    AddLabel(captionObject, caption, T::captionText, T::textSecondary, true);
    SceneObject& value = row.CreateChild(name);
    value.Rect().StretchWidth(T::grid * 3 + T::grid / 2, T::grid * 3, endInset, T::grid * 2);
    // Left-to-right values (digits) end at the right, under the caption.
    Text& valueText = AddLabel(value, "", T::bodyText, T::textPrimary, valueRightToLeft,
                               valueRightToLeft ? TextAlign::start : TextAlign::end);
    valueText.SetBold(true);
    return valueText;
}

void BuildMobileForm(SceneObject& screen, AppSceneObjects& o, float y) {
    SceneObject& form = screen.CreateChild("MobileForm");
    form.Rect().SetFrame(rowX, y, rowWidth, T::touchTarget);
    SceneObject& submit = MakeButton(form, "MobileSubmitButton", {0, 0, editButtonWidth, T::touchTarget}, Texts::saveLabel,
                                     T::accent, T::onAccent);
    // With larger text the button is as wide as its word, and the field takes the rest.
    const float buttonWidth =
        WidthForWords(*submit.FindChild("Label")->GetComponent<Text>(), editButtonWidth, T::grid * 2);
    submit.Rect().SetFrame(0, 0, buttonWidth, T::touchTarget);
    submit.FindChild("Label")->Rect().Stretch(T::grid, 0, T::grid, 0);
    // Phone digits read left to right.
    TextInput& input = MakeTextField(form, "MobileInput",
                                     {buttonWidth + T::grid, 0, rowWidth - buttonWidth - T::grid, T::touchTarget},
                                     {Texts::newNumberPlaceholder, false, InputContentType::phoneNumber, 20});
    // With larger text the form grows with its field and its button.
    FlowAsColumn(form);
    form.SetActive(false);
    o.mobileForm = &form;
    o.mobileInput = &input;
    o.mobileSubmitTap = submit.GetComponent<TapHandler>();
}

}  // namespace

void BuildProfileScreen(SceneObject& screens, AppSceneObjects& o) {
    SceneObject& screen = MakeScreen(screens, "ProfileScreen", false);
    o.profileScreen = &screen;
    SceneObject& body = MakeScreenBody(screen, "Profile");
    BuildAvatar(body, o);

    float y = T::grid * 2 + avatarSize + T::grid;
    SceneObject& nameObject = body.CreateChild("UserName");
    nameObject.Rect().StretchWidth(y, T::grid * 4, rowX, rowX);
    Text& name = AddLabel(nameObject, "", T::titleText, T::textPrimary, true, TextAlign::center);
    name.SetBold(true);
    o.userName = &name;
    y += T::grid * 4 + T::grid;

    o.userBalance = &BuildRow(body, "UserBalance", Texts::balanceCaption, y, true, T::grid * 2);
    y += T::touchTarget + T::grid * 2;
    // Phone digits read left to right; the edit button sits at the row's end (left). With
    // larger text the number takes the row's width and the button goes under it, at the end.
    const bool stacked = ForLargerText(body);
    Text& number = BuildRow(body, "UserNumber", Texts::whatsAppNumberPlaceholder, y, false,
                            stacked ? T::grid * 2 : editButtonWidth + T::grid * 2);
    o.userNumber = &number;
    SceneObject& numberRow = *number.Object().Parent();
    const float editY = stacked ? T::touchTarget + T::grid : T::grid / 2;
    SceneObject& edit = MakeButton(numberRow, "MobileEditButton", {T::grid / 2, editY, editButtonWidth, T::touchTarget},
                                   Texts::editLabel, T::secondarySurface, T::accentText);
    if (stacked) {
        numberRow.Rect().SetSizeDelta({rowWidth, editY + T::touchTarget + T::grid / 2});
        edit.AddComponent<FitWidthToWords>();
        y += editY + T::grid / 2;
    }
    o.mobileEditButton = &edit;
    o.mobileEditTap = edit.GetComponent<TapHandler>();
    y += T::touchTarget + T::grid * 2;
    BuildMobileForm(body, o, y);

    // The buttons keep to the foot of the screen, but never over the number form: with
    // larger text the rows above push them down, and the body scrolls to hold them.
    const float buttonY = std::max(screenAreaHeight - T::grid * 3 - T::touchTarget * 3 - T::grid * 2,
                                   y + T::touchTarget + T::grid * 2);
    const float logoutY = buttonY + (T::touchTarget + T::grid) * 2;
    if (stacked && logoutY + T::touchTarget + T::grid * 3 > screenAreaHeight) {
        body.Rect().StretchWidth(0, logoutY + T::touchTarget + T::grid * 3);
    }
    SceneObject& myCourses = MakeButton(body, "MyCoursesButton", {rowX, buttonY, rowWidth, T::touchTarget},
                                        Texts::myCoursesLabel, T::accent, T::onAccent, "icon_courses");
    o.myCoursesTap = myCourses.GetComponent<TapHandler>();
    SceneObject& invite = MakeButton(body, "InviteButton", {rowX, buttonY + T::touchTarget + T::grid, rowWidth, T::touchTarget},
                                     Texts::inviteLabel, T::secondarySurface, T::textPrimary, "icon_share");
    o.inviteTap = invite.GetComponent<TapHandler>();
    SceneObject& logout =
        MakeButton(body, "LogoutButton", {rowX, logoutY, rowWidth, T::touchTarget},
                   Texts::logoutLabel, T::secondarySurface, T::textPrimary, "icon_logout");
    o.logoutButton = &logout;
    o.logoutTap = logout.GetComponent<TapHandler>();
}
