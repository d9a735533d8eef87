// Script commands for push messages, dynamic links, the clipboard and stored settings.
#include <gtest/gtest.h>

#include <string>

#include "shell/headless/PushMessageScript.h"
#include "shell/headless/ScriptParser.h"
#include "shell/trace/TracingSettingsStore.h"
#include "tests/support/MemorySettingsStore.h"
#include "tests/support/RecordingTrace.h"

namespace {

// Eleven lines give eleven commands, so c[n] comes from script line n + 1. The pairs to watch are
// bare words against quoted ones: for a setting, none sets the flag, while "none" and "" are
// ordinary texts.
TEST(MessagingScript, ReadsTheCommandsWithTheirArguments) {
    auto result = ScriptParser::Parse(
        "push-token tok-1\n"
        "push-message {\"notification\":{\"title\":\"T\",\"body\":\"B\"},\"data\":{\"k\":\"v\"}}\n"
        "deep-link http://college.test?iby=5\n"
        "deep-link none\n"
        "open-link https://x.page.link/?link=http://h?iby=1&apn=a\n"
        "clipboard fail\n"
        "expect-clipboard  https://link \n"
        "expect-setting rfb 42\n"
        "expect-setting rfb none\n"
        "expect-setting rfb \"none\"\n"
        "expect-setting rfb \"\"\n");
    ASSERT_FALSE(result.error) << *result.error;
    const auto& c = result.commands;
    ASSERT_EQ(c.size(), 11u);
    EXPECT_EQ(c[0].op, ScriptOp::pushToken);
    EXPECT_EQ(c[0].text, "tok-1");
    EXPECT_EQ(c[1].op, ScriptOp::pushMessage);
    EXPECT_EQ(c[2].op, ScriptOp::deepLink);
    EXPECT_FALSE(c[2].none);
    EXPECT_EQ(c[2].text, "http://college.test?iby=5");
    EXPECT_TRUE(c[3].none);
    EXPECT_EQ(c[4].op, ScriptOp::openLink);
    // The address carries a second ? and = and a & inside it, and it must come through whole.
    EXPECT_EQ(c[4].text, "https://x.page.link/?link=http://h?iby=1&apn=a");
    EXPECT_EQ(c[5].text, "fail");
    // The script line has two spaces before the address and one after it; both ends are trimmed.
    EXPECT_EQ(c[6].text, "https://link");
    EXPECT_EQ(c[7].key, "rfb");
    EXPECT_EQ(c[7].text, "42");
    EXPECT_TRUE(c[8].none);
    EXPECT_FALSE(c[9].none) << "quoted: the text none";
    EXPECT_EQ(c[9].text, "none");
    EXPECT_FALSE(c[10].none);
    EXPECT_EQ(c[10].text, "");
}

TEST(MessagingScript, RefusesBadLines) {
    struct Case {
        std::string line;
        const char* mention;
    };
    // Each row pairs a bad line with a piece of the message it must produce. The rawData row
    // builds 4100 letters, so that one value is over the 4096 byte limit by itself.
    const Case cases[] = {
        {"push-token", "needs a token"},
        {"push-message", "needs a JSON object"},
        {"push-message [1]", "one JSON object"},
        {"push-message {\"data\":{\"n\":1}}", "data value \"n\" must be a text"},
        {"push-message {\"data\":[\"x\"]}", "\"data\" must be an object"},
        {"push-message {\"title\":\"T\"}", "unknown member \"title\""},
        {"push-message {\"notification\":{\"image\":\"x\"}}", "unknown member \"notification.image\""},
        {"push-message {\"notification\":\"T\"}", "\"notification\" must be an object"},
        {"push-message {\"timeToLive\":-1}", "timeToLive"},
        {"push-message {\"notificationOpened\":\"yes\"}", "notificationOpened"},
        {"push-message {\"from\":3}", "\"from\" must be a text"},
        {"push-message {\"rawData\":\"" + std::string(4100, 'x') + "\"}", "at most 4096 bytes"},
        {"deep-link", "one address or none"},
        {"deep-link a b", "one address or none"},
        {"open-link", "one address"},
        {"clipboard maybe", "ok|fail"},
        {"expect-clipboard", "needs a text"},
        {"expect-setting rfb", "KEY TEXT or KEY none"},
        {"expect-setting", "KEY TEXT or KEY none"},
    };
    for (const Case& c : cases) {
        // Cutting the line to 80 characters keeps the 4100 letter row from flooding the failure
        // output.
        SCOPED_TRACE(c.line.substr(0, 80));
        auto result = ScriptParser::Parse("back\n" + c.line + "\n");
        ASSERT_TRUE(result.error);
        EXPECT_NE(result.error->find("line 2:"), std::string::npos) << *result.error;
        EXPECT_NE(result.error->find(c.mention), std::string::npos) << *result.error;
        EXPECT_TRUE(result.commands.empty());
    }
}

TEST(MessagingScript, PushMessageJsonBecomesTheMessage) {
    std::string error;
    auto message = PushMessageScript::Parse(
        R"({"notification":{"title":"T","body":"B","tag":"g","clickAction":"OPEN","sound":"s"},"data":{"a":"1","b":""},)"
        R"("from":"f","to":"t","messageId":"m","messageType":"mt","priority":"high","collapseKey":"c","error":"e",)"
        R"("errorDescription":"ed","timeToLive":30,"rawData":"r","notificationOpened":true})",
        &error);
    ASSERT_TRUE(message) << error;
    ASSERT_TRUE(message->notification);
    EXPECT_EQ(message->notification->title, "T");
    EXPECT_EQ(message->notification->clickAction, "OPEN");
    // Comparing the whole map also checks that b, whose value is empty, is kept.
    EXPECT_EQ(message->data, (std::map<std::string, std::string>{{"a", "1"}, {"b", ""}}));
    EXPECT_EQ(message->priority, "high");
    EXPECT_EQ(message->timeToLive, 30);
    EXPECT_TRUE(message->notificationOpened);
    auto dataOnly = PushMessageScript::Parse(R"({"data":{}})", &error);
    ASSERT_TRUE(dataOnly);
    // A message without the notification member leaves the field empty, not filled with blank
    // texts.
    EXPECT_FALSE(dataOnly->notification);
}

TEST(TracingSettingsStore, NotesEveryWriteButNeverThePushToken) {
    MemorySettingsStore inner;
    RecordingTrace trace;
    TracingSettingsStore store(inner, trace);
    EXPECT_TRUE(store.SetString("rfb", "42"));
    EXPECT_TRUE(store.SetString("firebase.token", "secret-token"));
    // From here on the inner store refuses writes. The wrapper must hand the false back to its
    // caller and still record the attempt.
    inner.FailWrites(true);
    EXPECT_FALSE(store.SetString("country", "EG"));
    EXPECT_EQ(store.GetString("rfb"), "42");
    EXPECT_TRUE(store.HasKey("firebase.token"));
    // Three writes give three records; the two reads just above add none.
    auto records = trace.OfKind("setting");
    ASSERT_EQ(records.size(), 3u);
    EXPECT_EQ(records[0].fields, (nlohmann::json{{"key", "rfb"}, {"value", "42"}, {"stored", true}}));
    // The fields are compared as a whole, so a value member next to the token's key would fail the
    // test.
    EXPECT_EQ(records[1].fields, (nlohmann::json{{"key", "firebase.token"}, {"stored", true}}));
    // The default is true, so a record that lacks stored fails here just like one that says true.
    EXPECT_EQ(records[2].fields.value("stored", true), false);
}

}  // namespace
