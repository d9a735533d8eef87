/*
 * Fetches the user's points for the screen and starts the two earning services once the points
 * have arrived. InitializeOffersScreen turns the loader on and sends the request; SetUserPoints
 * handles the reply, stores the balance and refreshes the label. A failed send, an unusable reply
 * and an exception each show the failure alert and turn the loader off.
 */
#include "app/offers/OffersScreenManager.h"

#include <exception>
#include <optional>
#include <string>

#include "app/core/NotificationsManager.h"
#include "app/core/ServerRequest.h"
#include "app/core/Texts.h"
#include "app/core/UIManager.h"
#include "app/core/UserData.h"
#include "app/offers/IronSourceManager.h"
#include "app/offers/TapJoyManager.h"
#include "engine/ui/Text.h"
#include "platform/json/JsonReader.h"
#include "platform/system/Log.h"

namespace {

void ShowFailure() {
    NotificationsManager::Instance().ShowAlert(Texts::genericFailure, Texts::warningTitle, Texts::okButton);
}

}  // namespace

void OffersScreenManager::InitializeOffersScreen() {
    UIManager::Instance().EnableLoader(false);
    GetUserPoints();
}

void OffersScreenManager::GetUserPoints() {
    // The reply may come after this manager is gone; the Ref then yields null and the reply is
    // dropped.
    const bool sent = SendServerGet("/api/profile", Authorization::bearer, [ref = Ref<OffersScreenManager>(this)](const ServerReply& reply) {
        if (auto* manager = ref.Get()) manager->SetUserPoints(reply.request, reply.response);
    });
    if (!sent) {
        LogError("Offers: profile request could not be sent");
        ShowFailure();
        UIManager::Instance().DisableLoader();
    }
}

void OffersScreenManager::SetUserPoints(const HttpRequest* request, const HttpResponse* response) {
    try {
        const std::optional<nlohmann::json> profile = ReadReplyObject(ServerReply{request, response});
        const std::optional<std::int32_t> points = profile ? ReadMemberInt32(*profile, "points") : std::nullopt;
        if (!points) {
            // The tests run from the earliest cause to the latest. Without a response the profile
            // is empty too, so asking for the profile first would log the wrong reason.
            LogError(!response  ? "Offers: profile request got no reply"
                     : !profile ? "Offers: profile reply is no JSON object"
                                : "Offers: profile \"points\" is missing or no 32-bit integer");
            ShowFailure();
            UIManager::Instance().DisableLoader();
            return;
        }
        // Stored before UpdatePoints, which reads the balance back from userData and shows 0 when
        // there is none.
        if (userData) userData->CurrencyBalance(*points);
        UpdatePoints();
        TapJoyManager::Instance().InitTapjoy();
        IronSourceManager::Instance().InitIronSource();
        UIManager::Instance().DisableLoader();
    } catch (const std::exception& e) {
        // The try block also covers the label update and both service starts, so an exception from
        // those ends here as well.
        LogError(std::string("Offers: profile reply could not be handled: ") + e.what());
        ShowFailure();
        UIManager::Instance().DisableLoader();
    }
}

void OffersScreenManager::UpdatePoints() {
    if (Text* label = userPoints.Get()) label->SetText(std::to_string(userData ? userData->CurrencyBalance() : 0));
}
