/*
 * Connects the app to push messages, dynamic links and pausing, and keeps the share text. Start
 * sets a default share text, subscribes to the events and asks the server for a text to replace
 * the default. A push token goes to the settings and the offerwall; a message can open the
 * notification panel and is written to the log. A dynamic link is reduced to its query, parsed
 * into a QueryCollection, and its referrer is stored if it passes the checks. Services may be
 * absent and are tested before use, and callbacks hold a Ref, so events after the manager's end do
 * nothing.
 */
#include "app/messaging/AppManager.h"

#include <exception>
#include <map>
#include <optional>

#include "app/core/AppServices.h"
#include "app/core/NotificationData.h"
#include "app/core/ServerRequest.h"
#include "app/core/Texts.h"
#include "app/core/UIManager.h"
#include "app/messaging/QueryCollection.h"
#include "platform/json/JsonReader.h"
#include "platform/services/AdService.h"
#include "platform/services/DynamicLinks.h"
#include "platform/services/Offerwall.h"
#include "platform/services/PushMessaging.h"
#include "platform/settings/SettingsStore.h"
#include "platform/system/Log.h"
#include "platform/system/System.h"

namespace {

// A map runs in key order, so the keys and the values logged for one message come in the same
// order.
std::string Joined(const std::map<std::string, std::string>& data, bool keys) {
    std::string out;
    for (const auto& [key, value] : data) {
        if (!out.empty()) out += ", ";
        out += keys ? key : value;
    }
    return out;
}

// Takes both letter cases, so "b" and "B" give 11. The -1 for any other character lets the caller
// tell a broken escape from a digit 0.
int HexValue(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// "+" is a space and "%" with two hexadecimal digits the byte they give; a "%"
// without them stays as it stands.
std::string DecodeQueryText(std::string_view text, QueryEncoding encoding) {
    std::string out;
    // Enough for the whole result: each step reads at least one byte and writes exactly one.
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        unsigned char byte = static_cast<unsigned char>(text[i]);
        if (byte == '+') {
            byte = ' ';
        } else if (byte == '%' && i + 2 < text.size()) {
            // The bound above keeps both digits inside the text. "%2B" gives 2 * 16 + 11 = 43, a
            // "+" that stays a plus, since the test for "+" saw only the "%". In "%zz" both values
            // are -1 and the "%" is copied alone.
            const int high = HexValue(text[i + 1]), low = HexValue(text[i + 2]);
            if (high >= 0 && low >= 0) {
                byte = static_cast<unsigned char>(high * 16 + low);
                i += 2;
            }
        }
        if (encoding == QueryEncoding::ascii && byte > 0x7F) byte = '?';
        out += static_cast<char>(byte);
    }
    return out;
}

bool HasControlCharacter(std::string_view text) {
    for (char ch : text) {
        // Where char is signed, bytes above 0x7F would be negative and pass for control characters
        // without this cast.
        const auto c = static_cast<unsigned char>(ch);
        if (c < 0x20 || c == 0x7F) return true;
    }
    return false;
}

// The query text of an address: from its first "?" on, "?" included, up to a "#".
std::string_view QueryTextOf(std::string_view address) {
    // The fragment is cut off first, so a "?" after the "#" does not count. With no "#", find
    // gives npos and the minimum keeps the whole address. "a?iby=1#b" gives "?iby=1".
    address = address.substr(0, std::min(address.find('#'), address.size()));
    const std::size_t question = address.find('?');
    return question == std::string_view::npos ? std::string_view() : address.substr(question);
}

}  // namespace

void AppManager::Start() {
    // Set before anything is requested, so there is a text to share while the reply is awaited and
    // if none comes.
    ShareText = Texts::defaultShareText;
    ISystem* system = AppServices::Get().system;
    // A missing system service counts as not mobile. Pausing is subscribed on every platform that
    // has the service.
    if (system && system->IsMobilePlatform())
        Subscribe();
    else
        LogInfo("Not on a mobile platform: push messages and dynamic links are not subscribed");
    if (system) {
        Ref<AppManager> self(this);
        system->Pausing().Subscribe([self](bool paused) {
            if (AppManager* manager = self.Get()) manager->OnApplicationPause(paused);
        });
    }
    GetShareText();
}

// The two services are handled apart: the absence of one is logged and does not keep the other
// from being subscribed.
void AppManager::Subscribe() {
    AppServices& services = AppServices::Get();
    Ref<AppManager> self(this);
    if (IPushMessaging* push = services.push) {
        push->tokenReceived.Subscribe([self](IPushMessaging& sender, const std::string& token) {
            if (AppManager* manager = self.Get()) manager->OnTokenReceived(sender, token);
        });
        push->messageReceived.Subscribe([self](IPushMessaging& sender, const PushMessage& message) {
            if (AppManager* manager = self.Get()) manager->OnMessageReceived(sender, message);
        });
    } else {
        LogWarning("No push messaging service: push tokens and messages will not arrive");
    }
    if (IDynamicLinks* links = services.dynamicLinks) {
        links->dynamicLinkReceived.Subscribe([self](IDynamicLinks& sender, const ReceivedDynamicLink& link) {
            if (AppManager* manager = self.Get()) manager->OnDynamicLink(sender, link);
        });
    } else {
        LogWarning("No dynamic links service: invitation links will not arrive");
    }
}

void AppManager::OnTokenReceived(IPushMessaging&, const std::string& token) {
    // The token itself never reaches the log.
    ISettingsStore* settings = AppServices::Get().settings;
    if (!settings || !settings->SetString(firebaseTokenKey, token))
        LogError("Push token received but not stored");
    else
        LogInfo("Push token received and stored");
    // The offerwall gets the token even when it could not be stored.
    if (IOfferwallService* offerwall = AppServices::Get().offerwall) offerwall->SetDeviceToken(token);
}

void AppManager::OnMessageReceived(IPushMessaging&, const PushMessage& e) {
    // The notification's own title comes first. The data entries are used when there is no
    // notification or its title is empty, and a title without a body opens the panel with an empty
    // body.
    if (e.notification && !e.notification->title.empty()) {
        SetupNotificationPanel(e.notification->title, e.notification->body);
    } else if (auto title = e.data.find("notification_title"); title != e.data.end()) {
        auto body = e.data.find("notification_body");
        SetupNotificationPanel(title->second, body != e.data.end() ? body->second : std::string());
    }

    LogInfo("Received a new message from: " + LogEscape(e.from));
    auto dataString = e.data.find("dataString");
    LogInfo("Data Text String: " + (dataString != e.data.end() ? LogEscape(dataString->second) : std::string("No Data Text!")));
    if (e.notification) LogInfo("Received a new message with content: " + LogEscape(e.notification->body));
    LogInfo("The E Message Keys Count: " + std::to_string(e.data.size()));
    LogInfo("The E Message Values Count: " + std::to_string(e.data.size()));
    for (const auto& [key, value] : e.data)
        LogInfo("Message Data Key: " + LogEscape(key) + ", Message Data Value: " + LogEscape(value));
    LogInfo("The E Message Keys: " + LogEscape(Joined(e.data, true)));
    LogInfo("The E Message Values: " + LogEscape(Joined(e.data, false)));
    std::string map;
    // Each pair adds at least ": ", so the text is empty only before the first one. Entries a=1
    // and b=2 give "{a: 1, b: 2}".
    for (const auto& [key, value] : e.data) map += (map.empty() ? "" : ", ") + key + ": " + value;
    LogInfo("The E Message To String: " + LogEscape("{" + map + "}"));
    // Not escaped as a whole, since the text has line breaks of its own; its values are escaped
    // one by one.
    LogInfo(GetFirebaseMessageString(e));

    if (IOfferwallService* offerwall = AppServices::Get().offerwall) offerwall->PushNotificationReceived(e.data);

    // A message with data alone leaves the title and body of the last notification in place.
    if (e.notification && clickedNotificationDate) {
        clickedNotificationDate->Title(e.notification->title);
        clickedNotificationDate->Body(e.notification->body);
    }
}

void AppManager::SetupNotificationPanel(const std::string& title, const std::string& body) {
    UIManager::Instance().OpenNotificationPanel(title, body);
}

std::string AppManager::GetFirebaseMessageString(const PushMessage& msg) const {
    // A message addressed to this device names its push token: that never reaches the log.
    std::string to = msg.to;
    if (ISettingsStore* settings = AppServices::Get().settings) {
        const std::string token = settings->GetString(firebaseTokenKey);
        // Only an exact match with the stored token is masked; other addresses stay readable. An
        // empty token is not compared, so an empty address is not masked.
        if (!token.empty() && to == token) to = "[redacted]";
    }
    std::string out = "############# Firebase Message #############\n";
    // Only the value is escaped, so the line break that ends each entry survives.
    auto line = [&out](const char* label, const std::string& value) { out += label + LogEscape(value) + "\n"; };
    line("Message Id: ", msg.messageId);
    line("Message Type: ", msg.messageType);
    line("Priority: ", msg.priority);
    line("From: ", msg.from);
    line("To: ", to);
    line("Collapse Key: ", msg.collapseKey);
    line("Error: ", msg.error);
    line("Error Description: ", msg.errorDescription);
    line("Time To Live: ", std::to_string(msg.timeToLive));
    line("Raw Data: ", msg.rawData);
    line("Notification Opened: ", msg.notificationOpened ? "True" : "False");
    if (msg.notification) {
        line(".Notification Title: ", msg.notification->title);
        line(".Notification Tag: ", msg.notification->tag);
        line(".Notification Body: ", msg.notification->body);
        line(".Notification ClickAction: ", msg.notification->clickAction);
        line(".Notification Sound: ", msg.notification->sound);
    }
    out += "############# End #############";
    return out;
}

void AppManager::OnApplicationPause(bool paused) {
    // Passed on for pausing and for resuming, as the flag tells which.
    if (IAdService* ads = AppServices::Get().ads) ads->OnApplicationPause(paused);
}

void AppManager::GetShareText() {
    Ref<AppManager> self(this);
    const bool sent = SendServerGet("/api/college/sharttext", Authorization::none, [self](const ServerReply& reply) {
        if (AppManager* manager = self.Get()) manager->OnShareTextRetrieved(reply.request, reply.response);
    });
    if (!sent) LogWarning("Couldn't Get Share Text");
}

void AppManager::OnShareTextRetrieved(const HttpRequest* request, const HttpResponse* response) {
    const std::optional<nlohmann::json> reply = ReadReplyObject(ServerReply{request, response});
    // A reply that can't be read and one without a usable "message" end the same way: ShareText
    // keeps what it had.
    std::optional<std::string> text = reply ? ReadMemberText(*reply, "message") : std::nullopt;
    if (!text) {
        LogWarning("Couldn't Get Share Text");
        return;
    }
    ShareText = std::move(*text);
    LogInfo(LogEscape(ShareText));
}

void AppManager::OnDynamicLink(IDynamicLinks&, const ReceivedDynamicLink& args) {
    LogInfo("Received dynamic link " + LogEscape(args.url.value_or("")));
    if (!args.url) return;
    const std::string_view query = QueryTextOf(*args.url);
    // A quick test on the raw text. It also passes for "?x=iby", where the letters are only a
    // value, so the parsed name is looked up below. An escaped name such as "%69by" is not found
    // here, and the link is then ignored.
    if (query.find("iby") == std::string_view::npos) return;
    QueryCollection collection;
    ParseQueryString(query, QueryEncoding::ascii, collection);
    std::optional<std::string> referrer = collection.Get("iby");
    if (!referrer) {
        LogInfo("Dynamic link names no referrer; the stored one stays");
        return;
    }
    // Checked after decoding, so a line break written as "%0A" is caught too. The ascii encoding
    // has made each character one byte, so the size is a count of characters.
    if (referrer->size() > maxReferrerLength || HasControlCharacter(*referrer)) {
        LogWarning("Dynamic link referrer not stored: longer than " + std::to_string(maxReferrerLength) +
                   " characters or holding a control character");
        return;
    }
    ISettingsStore* settings = AppServices::Get().settings;
    if (!settings || !settings->SetString(referrerKey, *referrer)) LogError("Dynamic link referrer could not be stored");
}

// Adds one entry per pair to the result, which is not emptied first. "?iby=abc&x" gives the name
// "iby" with "abc", then "x" as a value without a name.
void AppManager::ParseQueryString(std::string_view query, QueryEncoding encoding, QueryCollection& result) {
    const std::size_t n = query.size();
    if (n == 0) return;
    std::size_t p = 0;
    bool first = true;
    // Equality is let through for a text that ends in "&": p then equals n, and one last entry
    // without a name and with an empty value is added.
    while (p <= n) {
        // The first "=" separates name and value (later ones belong to the value);
        // the first "&" ends the pair.
        std::size_t separator = std::string_view::npos, end = std::string_view::npos;
        for (std::size_t i = p; i < n; ++i) {
            if (query[i] == '&') {
                end = i;
                break;
            }
            if (query[i] == '=' && separator == std::string_view::npos) separator = i;
        }
        // Only the "?" that opens the query is dropped; in later pairs it belongs to the name or
        // value.
        if (first && p < n && query[p] == '?') ++p;
        std::optional<std::string> name;
        std::size_t valueStart = p;
        if (separator != std::string_view::npos) {
            // Decoded only after the split, so an escaped "&" or "=" stays part of its name or
            // value.
            name = DecodeQueryText(query.substr(p, separator - p), encoding);
            valueStart = separator + 1;
        }
        const bool last = end == std::string_view::npos;
        const std::size_t valueEnd = last ? n : end;
        result.Add(std::move(name), DecodeQueryText(query.substr(valueStart, valueEnd - valueStart), encoding));
        if (last) break;
        p = end + 1;
        first = false;
    }
}
