#pragma once
// What a purchase reply says, read once for the course's own purchases and the lesson
// purchases: "message" exactly "Success", any other text (the server's explanation),
// no "message" at all, or a reply that could not be read.

#include <string>

struct ServerReply;

struct PurchaseReply {
    enum class Answer { success, refused, silent, unreadable };

    Answer answer = Answer::unreadable;
    std::string message;  // the server's text when refused

    static PurchaseReply Read(const ServerReply& reply);
};

// Shows the toast a purchase reply calls for: `successText` on success, the server's
// text on a refusal, the generic failure text when unreadable, nothing when silent.
void ShowPurchaseAlert(const PurchaseReply& reply, const char* successText);
