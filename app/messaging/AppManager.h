#pragma once
// Push tokens and messages, incoming dynamic links and the share text. The newest push
// token goes into the stored setting "firebase.token" (from which sign-in and the
// deferred device-token update send it) and to the offerwall service; a message with a
// title opens the notification panel. A dynamic link's "iby" parameter becomes the
// stored referrer "rfb" that the next sign-in sends. The app's pause state goes to the
// ad service.

#include <cstddef>
#include <string>
#include <string_view>

#include "engine/Singleton.h"

class IDynamicLinks;
class IPushMessaging;
class NotificationData;
class QueryCollection;
struct HttpRequest;
struct HttpResponse;
struct PushMessage;
struct ReceivedDynamicLink;

// How ParseQueryString reads the decoded bytes.
enum class QueryEncoding {
    ascii,  // bytes above 0x7F read as "?"
    utf8,   // bytes kept as they are
};

class AppManager final : public Singleton<AppManager> {
public:
    static constexpr const char* firebaseTokenKey = "firebase.token";
    static constexpr const char* referrerKey = "rfb";
    // A longer referrer, or one holding a control character, is not stored.
    static constexpr std::size_t maxReferrerLength = 256;

    std::string ShareText;
    // Receives the title and body of the last message that had a notification part.
    NotificationData* clickedNotificationDate = nullptr;

    void Start() override;

    void OnTokenReceived(IPushMessaging& sender, const std::string& token);
    void OnMessageReceived(IPushMessaging& sender, const PushMessage& e);
    void SetupNotificationPanel(const std::string& title, const std::string& body);
    std::string GetFirebaseMessageString(const PushMessage& msg) const;
    // The pause notice: true when the app is paused, false when it resumes.
    void OnApplicationPause(bool paused);

    void GetShareText();
    void OnShareTextRetrieved(const HttpRequest* request, const HttpResponse* response);

    void OnDynamicLink(IDynamicLinks& sender, const ReceivedDynamicLink& args);
    static void ParseQueryString(std::string_view query, QueryEncoding encoding, QueryCollection& result);

private:
    void Subscribe();
};
