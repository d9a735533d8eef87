/*
 * Fetches the signed-in user's profile and shows it, changes the phone number on the server and
 * produces the personal invitation link. InitializeProfileScreen starts the request through
 * GetUserData; SetUserData takes the reply, fills the shared UserData and ends in DisplayUserData.
 * Both number forms meet in ChangeNumber, which puts the typed number in the label before sending,
 * and OnMobileUpdateComplete later reads it back from that label, so the label carries the pending
 * number between the two. Reply callbacks hold a Ref, so a reply that arrives after the manager is
 * gone does nothing.
 */
#include "app/profile/ProfileManager.h"

#include <cstdint>
#include <exception>

#include "app/account/CountryCodeHelper.h"
#include "app/catalogue/CoursesManager.h"
#include "app/catalogue/ImageLoader.h"
#include "app/core/AppServices.h"
#include "app/core/BooleanVariable.h"
#include "app/core/NavigationController.h"
#include "app/core/NotificationsManager.h"
#include "app/core/ProfileRecord.h"
#include "app/core/ServerRequest.h"
#include "app/core/Texts.h"
#include "app/core/UIManager.h"
#include "app/core/UserData.h"
#include "app/messaging/AppManager.h"
#include "engine/SceneObject.h"
#include "engine/ui/Text.h"
#include "engine/ui/TextInput.h"
#include "engine/ui/TextureImage.h"
#include "platform/http/Url.h"
#include "platform/json/JsonReader.h"
#include "platform/system/Log.h"
#include "platform/system/System.h"

namespace {

const char* const profileScreen = "Profile";

void Alert(const char* text, const char* title = Texts::warningTitle) {
    NotificationsManager::Instance().ShowAlert(text, title, Texts::okButton);
}

// A reference with no live object behind it is skipped, here and in SetLabel, so callers need no
// null checks.
void Show(const Ref<SceneObject>& object, bool shown) {
    if (SceneObject* o = object.Get()) o->SetActive(shown);
}

void SetLabel(const Ref<Text>& label, const std::string& text) {
    if (Text* t = label.Get()) t->SetText(text);
}

}  // namespace

void ProfileManager::Start() {
    isInviteLinkReady = false;
    invitationLink = Texts::linkLoading;
    SetLabel(invitationText, invitationLink);
}

void ProfileManager::InitializeProfileScreen() {
    UIManager::Instance().EnableLoader(false);
    ResetUserImage();
    GetUserData();
}

void ProfileManager::ResetUserImage() { Show(imageSpinner, true); }

// The callback holds a Ref instead of a plain pointer because the request can outlive the manager.
// A request that could not be sent is handled on the spot: the loader comes down and the failure
// is shown.
void ProfileManager::GetUserData() {
    Ref<ProfileManager> self(this);
    const bool sent = SendServerGet("/api/profile", Authorization::bearer, [self](const ServerReply& reply) {
        if (ProfileManager* manager = self.Get()) manager->SetUserData(reply.request, reply.response);
    });
    if (!sent) {
        UIManager::Instance().DisableLoader();
        Alert(Texts::genericFailure);
    }
}

void ProfileManager::SetUserData(const HttpRequest* request, const HttpResponse* response) {
    // A reply for a screen the user has left fills nothing and changes nothing.
    if (NavigationController::Instance().CurrentScreenName() != profileScreen) {
        LogInfo("Profile reply dropped: the profile screen is no longer shown");
        return;
    }
    auto fail = [](const std::string& why) {
        LogWarning("Profile screen: " + why);
        UIManager::Instance().DisableLoader();
        Alert(Texts::signInFailure);
    };
    try {
        const std::optional<nlohmann::json> profile = ReadReplyObject(ServerReply{request, response});
        if (!profile) return fail(response ? "the profile reply is no JSON object" : "the profile request got no reply");
        // With no shared user data bound, the reply is still read into a throwaway object, so a
        // malformed profile is reported either way.
        UserData scratch;
        UserData& user = userData ? *userData : scratch;
        if (auto wrong = FillUserDataFromProfile(*profile, user)) return fail("the profile " + *wrong);
    } catch (const std::exception& e) {
        return fail(std::string("the profile reply could not be read: ") + e.what());
    }
    DisplayUserData();
}

void ProfileManager::DisplayUserData() {
    // A signed-out user or missing user data leaves the labels as they were. Absent texts show as
    // empty, and an absent or empty avatar address starts no image load; the loader comes down
    // either way.
    const bool signedIn = userAuthenticated && userAuthenticated->BoolVar();
    if (signedIn && userData) {
        SetLabel(userName, userData->Name().value_or(""));
        SetLabel(userNumber, userData->WatsAppNumber().value_or(""));
        SetLabel(userBalance, std::to_string(userData->CurrencyBalance()));
        const std::string avatar = userData->AvatarUrl().value_or("");
        if (!avatar.empty()) ImageLoader::Instance().LoadImageFromURL(userImage.Get(), avatar);
    }
    UIManager::Instance().DisableLoader();
    if (!userData || userData->WatsAppNumber().value_or("").empty()) UIManager::Instance().GoToScreen(profileScreen);
}

void ProfileManager::OpenMyCourses() {
    UIManager::Instance().GoToScreen("Courses");
    CoursesManager::Instance().LoadUserCourses();
}

void ProfileManager::OpenMobileForm() {
    Show(mobileEditButton, false);
    Show(mobileForm, true);
}

// The mobile form passes nullopt, which keeps the cc field out of the request; the WhatsApp form's
// country is sent even when it is an empty string.
void ProfileManager::SubmitMobileForm() {
    ChangeNumber(mobileInput ? mobileInput->GetText() : std::string(), std::nullopt);
}

void ProfileManager::SubmitWhatsAppForm() {
    // The country is read first, before anything else of the form.
    std::string country = CountryCodeHelper::Instance().GetCountryValue();
    ChangeNumber(whatsAppInput ? whatsAppInput->GetText() : std::string(), std::move(country));
}

// An empty entry returns before the loader or the label is touched, so nothing has to be undone.
// Other text goes to the server as typed.
void ProfileManager::ChangeNumber(const std::string& typed, std::optional<std::string> country) {
    if (typed.empty()) {
        Alert(Texts::writeNumberFirst);
        return;
    }
    UIManager::Instance().EnableLoader(true);
    // The label shows the new number while the change is on its way.
    SetLabel(userNumber, typed);
    ServerFormFields fields{{"m", typed}};
    if (country) fields.emplace_back("cc", std::move(*country));
    Ref<ProfileManager> self(this);
    const bool sent = SendServerPost(
        "/api/profile/change", Authorization::bearer, fields,
        [self](const ServerReply& reply) {
            if (ProfileManager* manager = self.Get()) manager->OnMobileUpdateComplete(reply.request, reply.response);
        },
        // The form's own content type replaces this one when the body is attached.
        {{"Content-Type", "application/json; charset=UTF-8"}});
    if (!sent) {
        RestoreNumberLabel();
        CloseMobileForm();
        UIManager::Instance().DisableLoader();
        Alert(Texts::genericFailure);
    }
}

// Success needs the member status to read as "1". A missing reply, a body that is no object, an
// absent status or a parse error leaves status empty and is treated like a refusal.
void ProfileManager::OnMobileUpdateComplete(const HttpRequest* request, const HttpResponse* response) {
    std::optional<std::string> status;
    try {
        if (const std::optional<nlohmann::json> reply = ReadReplyObject(ServerReply{request, response}))
            status = ReadMemberText(*reply, "status");
    } catch (const std::exception& e) {
        LogWarning(std::string("Number change reply could not be read: ") + e.what());
    }
    if (status == std::optional<std::string>("1")) {
        // The accepted number is read back from the label that ChangeNumber filled. The user data
        // is not changed before this point, which is what lets RestoreNumberLabel bring back the
        // old number after a refusal.
        if (userData) userData->WatsAppNumber(userNumber ? userNumber->GetText() : std::string());
        Alert(Texts::numberChanged, Texts::doneTitle);
    } else {
        LogWarning(response ? "Number change refused" : "Number change got no reply");
        RestoreNumberLabel();
        Alert(Texts::genericFailure);
    }
    CloseMobileForm();
    UIManager& ui = UIManager::Instance();
    ui.DisableLoader();
    ui.CloseWhatsAppPanel();
    ui.GoToScreen(profileScreen);
}

void ProfileManager::RestoreNumberLabel() {
    SetLabel(userNumber, userData ? userData->WatsAppNumber().value_or("") : std::string());
}

void ProfileManager::CloseMobileForm() {
    Show(mobileEditButton, true);
    Show(mobileForm, false);
}

void ProfileManager::OpenInvitationPanel() {
    Show(invitationPanel, true);
    invitationLink = GetInviteLink();
    SetLabel(invitationText, invitationLink);
}

// Readiness follows the sign-in state at the moment of the call, so callers check
// isInviteLinkReady before using the text: for a signed-out user the returned string is the
// waiting text, not a link.
std::string ProfileManager::GetInviteLink() {
    if (userAuthenticated && userAuthenticated->BoolVar()) {
        std::string link = GenerateDynamicLink();
        isInviteLinkReady = true;
        return link;
    }
    isInviteLinkReady = false;
    return Texts::linkLoading;
}

std::string ProfileManager::GenerateDynamicLink() {
    // The id is percent-encoded (plain ids stay as they are), so it cannot add
    // parameters to the deep link or to the link around it.
    const std::string id = userData ? userData->Id().value_or("") : std::string();
    // With id 42 the deep link ends in ?iby=42, and the package id follows as apn.
    return "https://" + dynamicLinkDomain + "/?link=" + "http://" + deepLinkHost + "?iby=" + PercentEncodePathSegment(id) +
           "&apn=" + androidPackageId;
}

// The link is made anew instead of reusing invitationLink, so a sign-in or sign-out since the
// panel opened is taken into account.
void ProfileManager::CopyInvitationLink() {
    invitationLink = GetInviteLink();
    if (!isInviteLinkReady) {
        Alert(Texts::waitForLink);
        return;
    }
    ISystem* system = AppServices::Get().system;
    // A missing system service and a refused clipboard write are handled alike: the success alert
    // appears only when SetClipboard returned true.
    if (!system || !system->SetClipboard(invitationLink)) {
        LogWarning("The invitation link did not reach the clipboard");
        Alert(Texts::genericFailure);
        return;
    }
    Alert(Texts::linkCopied, Texts::doneTitle);
}

void ProfileManager::ShareInvitationLink() {
    invitationLink = GetInviteLink();
    if (!isInviteLinkReady) {
        Alert(Texts::waitForLink);
        return;
    }
    ISystem* system = AppServices::Get().system;
    if (!system) {
        LogWarning("The invitation link could not be shared: no system services");
        return;
    }
    system->Share(AppManager::Instance().ShareText + "   " + invitationLink, "");
}
