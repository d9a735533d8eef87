#pragma once
// The profile screen: the signed-in user's name, WhatsApp number, point balance and
// avatar, fetched afresh each time the screen opens; the mobile form here and the
// WhatsApp form of the WhatsApp-number panel, which change the number on the server;
// the way to the user's own courses; and the invitation panel with the user's
// personal invitation link, copied or shared with the app's share text.

#include <optional>
#include <string>

#include "engine/Ref.h"
#include "engine/Singleton.h"

class BooleanVariable;
class SceneObject;
class Text;
class TextInput;
class TextureImage;
class UserData;
struct HttpRequest;
struct HttpResponse;

class ProfileManager final : public Singleton<ProfileManager> {
public:
    static constexpr const char* androidPackageId = "college.velmora.app";

    // User Data
    UserData* userData = nullptr;
    BooleanVariable* userAuthenticated = nullptr;
    // Display Fields
    Ref<Text> userName;
    Ref<Text> userNumber;
    Ref<Text> userBalance;
    Ref<TextureImage> userImage;
    Ref<SceneObject> imageSpinner;
    // Form Fields
    Ref<SceneObject> mobileForm;
    Ref<TextInput> mobileInput;
    Ref<SceneObject> mobileEditButton;
    Ref<TextInput> whatsAppInput;
    // Invite Fields
    Ref<SceneObject> invitationPanel;
    Ref<Text> invitationText;

    // Settings of the build: plain host names.
    std::string dynamicLinkDomain;
    std::string deepLinkHost;

    // The last link (or waiting text) produced, and whether it is a real link.
    std::string invitationLink;
    bool isInviteLinkReady = false;

    void Start() override;

    void InitializeProfileScreen();
    void ResetUserImage();
    void GetUserData();
    void SetUserData(const HttpRequest* request, const HttpResponse* response);
    void DisplayUserData();
    void OpenMyCourses();
    void OpenMobileForm();
    void SubmitMobileForm();
    void SubmitWhatsAppForm();
    void OnMobileUpdateComplete(const HttpRequest* request, const HttpResponse* response);

    void OpenInvitationPanel();
    std::string GetInviteLink();
    std::string GenerateDynamicLink();
    void CopyInvitationLink();
    void ShareInvitationLink();

private:
    // Both forms: the typed number, with the country for the WhatsApp form.
    void ChangeNumber(const std::string& typed, std::optional<std::string> country);
    void RestoreNumberLabel();
    void CloseMobileForm();
};
