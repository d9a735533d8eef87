#pragma once
// Title and body of the last push notification not yet shown.

#include <string>

class NotificationData {
public:
    const std::string& Title() const { return title; }
    void Title(std::string v) { title = std::move(v); }
    const std::string& Body() const { return body; }
    void Body(std::string v) { body = std::move(v); }
    void EmptyNotificationData() {
        title.clear();
        body.clear();
    }

private:
    std::string title;
    std::string body;
};
