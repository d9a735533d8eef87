/*
 * Sorts a purchase reply into one of four answers and shows the alert that fits, so that course
 * and lesson purchases are reported in the same way.
 */
#include "app/course/PurchaseReply.h"

#include "app/core/NotificationsManager.h"
#include "app/core/ServerRequest.h"
#include "app/core/Texts.h"
#include "platform/json/JsonReader.h"

PurchaseReply PurchaseReply::Read(const ServerReply& reply) {
    std::optional<nlohmann::json> body = ReadReplyObject(reply);
    if (!body) return {Answer::unreadable, {}};
    std::optional<std::string> message = ReadMemberText(*body, "message");
    if (!message) return {Answer::silent, {}};
    // Case-sensitive on purpose: "success" is a refusal and is shown as the server wrote it.
    if (*message == "Success") return {Answer::success, {}};
    // The only answer that carries text; the others leave message empty, and ShowPurchaseAlert
    // reads it only here.
    return {Answer::refused, std::move(*message)};
}

void ShowPurchaseAlert(const PurchaseReply& reply, const char* successText) {
    NotificationsManager& notifications = NotificationsManager::Instance();
    switch (reply.answer) {
    case PurchaseReply::Answer::success:
        notifications.ShowAlert(successText, Texts::congratulationsTitle, Texts::okButton);
        break;
    case PurchaseReply::Answer::refused:
        notifications.ShowAlert(reply.message, Texts::warningTitle, Texts::okButton);
        break;
    case PurchaseReply::Answer::unreadable:
        notifications.ShowAlert(Texts::genericFailure, Texts::warningTitle, Texts::okButton);
        break;
    // The server answered but did not say how the purchase went, so neither success nor failure is
    // announced.
    case PurchaseReply::Answer::silent:
        break;
    }
}
