/*
 * Checks how the app's manager reacts to push tokens, push messages, dynamic links, pausing and
 * the share text fetched from the server. The scripted push and link services hold what a test
 * hands them until the next frame, so a test delivers, runs a frame and then reads the settings,
 * the panel, the shared notification record or the captured log. Several tests make sure that text
 * from outside cannot break a log line and that a push token does not show up in the log. The last
 * class repeats the start off a phone, where nothing is subscribed.
 */
#include "tests/app/messaging/MessagingFixture.h"

#include <optional>
#include <string>
#include <vector>

#include "app/core/NavigationController.h"
#include "app/core/Texts.h"
#include "app/core/UIManager.h"
#include "tests/support/CapturedLog.h"

namespace {

class MessagingTest : public MessagingFixture {
protected:
    void BeforeStart() override {
        // A referrer from an earlier run, to see what a link keeps and what it replaces.
        settings.SetString("rfb", "old");
    }
    // Keeps an absent key apart from an empty value, which a link ending in "?iby=" stores.
    std::optional<std::string> Referrer() {
        if (!settings.HasKey("rfb")) return std::nullopt;
        return settings.GetString("rfb");
    }
    // The link waits in the service until the frame that follows; nullopt is a link that came
    // without an address.
    void Deliver(std::optional<std::string> url) {
        links.ReceiveDeepLink(std::move(url));
        Frame();
    }
    void Deliver(PushMessage message) {
        push.ReceiveMessage(std::move(message));
        Frame();
    }
    NotificationData& Clicked() { return Shared().clickedNotificationData; }
};

// The tag, click action and sound are fixed, and the test of the log's lines expects them back in
// its dump.
PushMessage Notified(const std::string& title, const std::string& body, std::map<std::string, std::string> data = {}) {
    PushMessage m;
    m.notification = PushNotification{title, body, "tag-1", "OPEN", "default"};
    m.data = std::move(data);
    return m;
}

PushMessage DataOnly(std::map<std::string, std::string> data) {
    PushMessage m;
    m.data = std::move(data);
    return m;
}

TEST_F(MessagingTest, StartSubscribesOnAPhoneAndFetchesTheShareText) {
    EXPECT_EQ(App().ShareText, Texts::defaultShareText);
    EXPECT_EQ(push.tokenReceived.Count(), 1u);
    EXPECT_EQ(push.messageReceived.Count(), 1u);
    EXPECT_EQ(links.dynamicLinkReceived.Count(), 1u);
    ASSERT_EQ(http.Count("/api/college/sharttext"), 1u);
    const HttpRequest& request = *http.Find("/api/college/sharttext");
    EXPECT_EQ(request.method, "GET");
    EXPECT_EQ(request.url, "https://college.test/api/college/sharttext");
    EXPECT_FALSE(ScriptedHttpClient::HeaderValue(request, "Authorization")) << "the share text is public";
}

TEST_F(MessagingTest, ShareTextReplies) {
    struct Case {
        const char* name;
        std::optional<std::string> body;  // none: no reply
        long status;
        std::string shareText;
        bool failureLogged;
    };
    const std::string fallback = Texts::defaultShareText;
    // The start's own request first, so each case answers its own.
    ASSERT_TRUE(http.Respond("/api/college/sharttext", 200, R"({"message":"start"})"));
    Frame();
    // The "message" field decides, not the status: a 500 with a message replaces the text, a 200
    // without one does not. A number is taken as its digits, and an empty text counts as given.
    // When nothing usable comes, the text stays and a line is logged.
    const Case cases[] = {
        {"the server's text", R"({"message":"انضم إلينا"})", 200, "انضم إلينا", false},
        {"an error text replaces it too", R"({"message":"Server Error"})", 500, "Server Error", false},
        {"a number as its digits", R"({"message":12})", 200, "12", false},
        {"an empty message replaces it too", R"({"message":""})", 200, "", false},
        {"no message", R"({"text":"x"})", 200, fallback, true},
        {"not JSON", "<html>", 200, fallback, true},
        {"no reply", std::nullopt, 0, fallback, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A new capture per row keeps the failure line of an earlier row out of this row's check,
        // as resetting ShareText does for the text.
        CapturedLog log;
        App().ShareText = fallback;
        App().GetShareText();
        if (c.body)
            ASSERT_TRUE(http.Respond("/api/college/sharttext", c.status, *c.body));
        else
            ASSERT_TRUE(http.Fail("/api/college/sharttext"));
        Frame();
        EXPECT_EQ(App().ShareText, c.shareText);
        EXPECT_EQ(log.Contains("Couldn't Get Share Text"), c.failureLogged);
    }
}

TEST_F(MessagingTest, AShareTextCannotForgeLogLines) {
    CapturedLog log;
    // In the raw string the backslash and n are a JSON escape, so the parsed text holds a real
    // line break. The log writes it as two characters again, which keeps the message on one line.
    ASSERT_TRUE(http.Respond("/api/college/sharttext", 200, R"({"message":"hello\nerror: forged"})"));
    Frame();
    EXPECT_EQ(App().ShareText, "hello\nerror: forged") << "the text itself is kept";
    for (const LogLine& line : log.Lines()) EXPECT_EQ(line.text.find('\n'), std::string::npos) << line.text;
    EXPECT_TRUE(log.Contains("hello\\nerror: forged"));
}

TEST_F(MessagingTest, DynamicLinksStoreTheReferrer) {
    struct Case {
        std::optional<std::string> url;
        std::optional<std::string> referrer;  // "rfb" afterwards; it starts as "old"
    };
    // 256 characters is the longest value that is stored; the row with one more leaves "old" in
    // place.
    const std::string longest(256, '7');
    const Case cases[] = {
        {"http://college.test?iby=42", "42"},
        {"http://college.test/?a=1&iby=42&b=2", "42"},
        {"http://college.test?IBY=5", "old"},      // "iby" is looked for case-sensitively
        {"http://college.test?xiby=3", "old"},     // ... and then no pair is named iby
        {"http://college.test?iby", "old"},        // a pair without "=" has no name
        {"http://college.test?iby=1&IBY=2", "1,2"},
        {"http://college.test?IBY=2&iby=1", "2,1"},
        {"http://college.test?iby=4%32", "42"},
        {"http://college.test?iby=", ""},
        {"http://college.test?iby=7#top", "7"},
        {"http://college.test#?iby=9", "old"},     // the query ends before "#"
        {"http://college.test/iby?x=1", "old"},    // "iby" outside the query
        {"http://college.test?iby=%D8%A7", "??"},
        {"http://college.test?iby=a%0Ab", "old"},  // a control character is not stored
        {"http://college.test?iby=" + longest, longest},
        {"http://college.test?iby=" + longest + "7", "old"},
        {std::nullopt, "old"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.url.value_or("(no address)"));
        settings.SetString("rfb", "old");
        Deliver(c.url);
        EXPECT_EQ(Referrer(), c.referrer);
    }
}

TEST_F(MessagingTest, DynamicLinkLogLineIsEscaped) {
    CapturedLog log;
    // The line breaks are real characters in the address here, unlike the percent-encoded one in
    // the table above, and the log must show them escaped.
    Deliver(std::string("http://college.test?iby=5\r\ninfo: forged"));
    Deliver(std::nullopt);
    EXPECT_TRUE(log.Contains("Received dynamic link http://college.test?iby=5\\r\\ninfo: forged"));
    EXPECT_TRUE(log.Contains("Received dynamic link "));
    for (const LogLine& line : log.Lines()) EXPECT_EQ(line.text.find_first_of("\r\n"), std::string::npos) << line.text;
}

TEST_F(MessagingTest, PushTokensAreStoredHandedOnAndNeverLogged) {
    CapturedLog log;
    push.ReceiveToken("tok-first-123456");
    Frame();
    EXPECT_EQ(settings.GetString("firebase.token"), "tok-first-123456");
    EXPECT_EQ(offerwall.DeviceToken(), "tok-first-123456");
    push.ReceiveToken("tok-second-654321");
    Frame();
    EXPECT_EQ(settings.GetString("firebase.token"), "tok-second-654321") << "the newest token replaces the old one";
    EXPECT_EQ(offerwall.DeviceToken(), "tok-second-654321");
    EXPECT_EQ(ServiceCalls("set_device_token").size(), 2u);
    EXPECT_EQ(http.Count("updateDeviceToken"), 0u) << "nothing owed: the token is only stored";
    // Both tokens start with "tok-", so a search for that prefix finds either of them, even cut
    // short. The trace records are searched as well as the log.
    for (const LogLine& line : log.Lines()) EXPECT_EQ(line.text.find("tok-"), std::string::npos) << line.text;
    for (const TraceRecord& r : trace.Records()) EXPECT_EQ(r.fields.dump().find("tok-"), std::string::npos) << r.fields.dump();
}

TEST_F(MessagingTest, AMessageAddressedToThisDeviceDoesNotLogItsToken) {
    push.ReceiveToken("device-token-abcdef");
    Frame();
    PushMessage m = Notified("t", "b");
    // The address is replaced when it equals the stored token, which is why the token is received
    // first; a topic's address is printed as it is.
    m.to = "device-token-abcdef";
    EXPECT_NE(App().GetFirebaseMessageString(m).find("\nTo: [redacted]\n"), std::string::npos);
    m.to = "/topics/news";
    EXPECT_NE(App().GetFirebaseMessageString(m).find("\nTo: /topics/news\n"), std::string::npos);
    CapturedLog log;
    m.to = "device-token-abcdef";
    Deliver(m);
    EXPECT_FALSE(log.Contains("device-token-abcdef"));
}

TEST_F(MessagingTest, MessagesOpenThePanelAndFillTheClickedRecord) {
    struct Case {
        const char* name;
        PushMessage message;
        bool panel;
        std::string panelTitle, panelBody;
        std::string recordTitle, recordBody;  // it starts as "earlier" / "text"
    };
    // The notification's title decides where the panel's text comes from. If it is not empty,
    // title and body are the notification's; if it is, both come from the data and are not mixed:
    // the second row shows "DT" with an empty body, not "B". With no title in either there is no
    // panel. The record follows the notification part alone, so that same row leaves an empty
    // title and "B" in it.
    const Case cases[] = {
        {"notification title wins over the data's", Notified("T", "B", {{"notification_title", "DT"}, {"notification_body", "DB"}}),
         true, "T", "B", "T", "B"},
        {"empty title: the data's title and an empty body", Notified("", "B", {{"notification_title", "DT"}}), true, "DT", "",
         "", "B"},
        // The panel empties the record; without a notification part nothing fills it again.
        {"data only, with title and body", DataOnly({{"notification_title", "DT"}, {"notification_body", "DB"}}), true, "DT",
         "DB", "", ""},
        {"data only, no title", DataOnly({{"dataString", "x"}}), false, "", "", "earlier", "text"},
        {"empty title, no data", Notified("", "B"), false, "", "", "", "B"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A panel or text left from the row before could pass for this row's result.
        UIManager::Instance().ClosePanel(Named("NotificationPanel"));
        Named("NotificationTitle").GetComponent<Text>()->SetText("");
        Named("NotificationBody").GetComponent<Text>()->SetText("");
        Clicked().Title("earlier");
        Clicked().Body("text");
        const std::size_t reports = ServiceCalls("push_notification_received").size();
        Deliver(c.message);
        EXPECT_EQ(Shown("NotificationPanel"), c.panel);
        if (c.panel) {
            EXPECT_EQ(TextOf("NotificationTitle"), c.panelTitle);
            EXPECT_EQ(TextOf("NotificationBody"), c.panelBody);
        }
        // The panel empties the record when it opens; a notification part fills it again after.
        EXPECT_EQ(Clicked().Title(), c.recordTitle);
        EXPECT_EQ(Clicked().Body(), c.recordBody);
        ASSERT_EQ(ServiceCalls("push_notification_received").size(), reports + 1) << "every message goes to the offerwall";
    }
}

TEST_F(MessagingTest, TwoMessagesInARowTheSecondReplacesTheFirst) {
    // Both messages are waiting when the one frame runs, so the order of arrival decides which
    // text is left.
    push.ReceiveMessage(Notified("first", "1"));
    push.ReceiveMessage(Notified("second", "2"));
    Frame();
    EXPECT_TRUE(Shown("NotificationPanel"));
    EXPECT_EQ(TextOf("NotificationTitle"), "second");
    EXPECT_EQ(Clicked().Title(), "second");
}

TEST_F(MessagingTest, OneMessageLogsItsLinesInOrder) {
    PushMessage m = Notified("Title", "Body", {{"dataString", "payload"}, {"k", "line\nbreak"}});
    m.from = "sender-1";
    m.messageId = "id-9";
    m.timeToLive = 60;
    CapturedLog log;
    Deliver(m);
    std::vector<std::string> lines;
    for (const LogLine& line : log.Lines())
        if (line.level == LogLevel::info) lines.push_back(line.text);
    // The dump is a single log entry with real line breaks of its own, while breaks inside the
    // data's values are escaped in the lines before it. Text fields that the message leaves unset
    // still get their line, with nothing after the colon.
    const std::string dump =
        "############# Firebase Message #############\n"
        "Message Id: id-9\nMessage Type: \nPriority: \nFrom: sender-1\nTo: \nCollapse Key: \nError: \n"
        "Error Description: \nTime To Live: 60\nRaw Data: \nNotification Opened: False\n"
        ".Notification Title: Title\n.Notification Tag: tag-1\n.Notification Body: Body\n"
        ".Notification ClickAction: OPEN\n.Notification Sound: default\n"
        "############# End #############";
    // The data is a std::map, so keys and values are listed in key order, "dataString" before "k",
    // whatever order they were given in.
    const std::vector<std::string> expected = {
        "Received a new message from: sender-1",
        "Data Text String: payload",
        "Received a new message with content: Body",
        "The E Message Keys Count: 2",
        "The E Message Values Count: 2",
        "Message Data Key: dataString, Message Data Value: payload",
        "Message Data Key: k, Message Data Value: line\\nbreak",
        "The E Message Keys: dataString, k",
        "The E Message Values: payload, line\\nbreak",
        "The E Message To String: {dataString: payload, k: line\\nbreak}",
        dump,
    };
    EXPECT_EQ(lines, expected);
}

TEST_F(MessagingTest, ADataOnlyMessageLogsNoDataTextAndNoContent) {
    CapturedLog log;
    // There is neither data nor a notification part here: the data line falls back to a fixed
    // text, while the lines about the notification are left out.
    Deliver(DataOnly({}));
    EXPECT_TRUE(log.Contains("Data Text String: No Data Text!"));
    EXPECT_FALSE(log.Contains("Received a new message with content"));
    EXPECT_FALSE(log.Contains(".Notification Title"));
}

TEST_F(MessagingTest, PauseAndResumeReachTheAdServiceFromBothManagers) {
    system.Pausing().SetPaused(true);
    system.Pausing().SetPaused(false);
    // The ad manager passes each change on, and so does this one: the service hears it twice.
    std::vector<bool> flags;
    for (const TraceRecord& r : ServiceCalls("application_pause")) flags.push_back(r.fields.value("flag", false));
    // Both calls for the pause come before either for the resume, and no frame is run in between:
    // the managers pass a change on at once.
    EXPECT_EQ(flags, (std::vector<bool>{true, true, false, false}));
}

class OffMobileTest : public MessagingFixture {
protected:
    bool OnMobile() const override { return false; }
};

TEST_F(OffMobileTest, NothingIsSubscribedAndTheShareTextIsStillFetched) {
    EXPECT_EQ(push.tokenReceived.Count(), 0u);
    EXPECT_EQ(push.messageReceived.Count(), 0u);
    EXPECT_EQ(links.dynamicLinkReceived.Count(), 0u);
    EXPECT_EQ(http.Count("/api/college/sharttext"), 1u);
    push.ReceiveToken("never-arrives");
    links.ReceiveDeepLink("http://college.test?iby=3");
    // Without a listener the services hold nothing back for later, so the frame that follows has
    // nothing to hand over.
    EXPECT_FALSE(push.HasPendingCompletions()) << "unsubscribed: not busy";
    EXPECT_FALSE(links.HasPendingCompletions());
    Frame();
    EXPECT_EQ(settings.GetString("firebase.token"), "");
    // This fixture does not seed "rfb" the way MessagingTest does, so a missing key shows that the
    // link was not handled.
    EXPECT_FALSE(settings.HasKey("rfb"));
}

}  // namespace
