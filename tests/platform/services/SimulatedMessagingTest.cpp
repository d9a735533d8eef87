/*
 * Tests for the simulated push messages and dynamic links. In both, arrivals are queued and reach
 * subscribers only inside DeliverCompletions; while nobody is subscribed they are kept, but the
 * object reports nothing pending. Each test reads the recorded trace as well as the delivered
 * values, because the trace has its own rules about what is written down.
 */
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "platform/services/SimulatedDynamicLinks.h"
#include "platform/services/SimulatedPushMessaging.h"
#include "tests/support/RecordingTrace.h"

namespace {

TEST(SimulatedPushMessaging, HoldsArrivalsUntilSubscribedAndIsIdleWithoutSubscribers) {
    RecordingTrace trace;
    SimulatedPushMessaging push(&trace);
    push.ReceiveToken("tok-abc");
    PushMessage message;
    message.notification = PushNotification{"T", "B", "", "", ""};
    message.data = {{"k1", "v"}, {"k2", "w"}};
    push.ReceiveMessage(message);
    EXPECT_FALSE(push.HasPendingCompletions()) << "nobody to deliver to: not busy";
    push.DeliverCompletions();
    // Delivering without subscribers must neither drop the queue nor trace anything; the token and
    // message are recorded once they are really handed over.
    EXPECT_EQ(trace.Count("push"), 0u);

    std::vector<std::string> seen;
    push.tokenReceived.Subscribe([&](IPushMessaging&, const std::string& token) { seen.push_back("token " + token); });
    push.messageReceived.Subscribe([&](IPushMessaging&, const PushMessage& m) { seen.push_back("message " + m.notification->title); });
    EXPECT_TRUE(push.HasPendingCompletions());
    push.DeliverCompletions();
    EXPECT_EQ(seen, (std::vector<std::string>{"token tok-abc", "message T"}));
    EXPECT_FALSE(push.HasPendingCompletions());

    auto records = trace.OfKind("push");
    ASSERT_EQ(records.size(), 2u);
    EXPECT_EQ(records[0].fields, (nlohmann::json{{"event", "token"}})) << "never the token itself";
    EXPECT_EQ(records[1].fields.value("title", ""), "T");
    EXPECT_EQ(records[1].fields.value("body", ""), "B");
    // Only the names of the data entries are traced; their values "v" and "w" stay out of the
    // record.
    EXPECT_EQ(records[1].fields["dataKeys"], (nlohmann::json{"k1", "k2"}));
}

TEST(SimulatedDynamicLinks, ResolvesOnlyLinksOfTheAppsDomain) {
    struct Case {
        std::string link;
        bool resolved;
        // Has no value in two situations: the link was refused, or it was accepted but carries no
        // `link` parameter. `resolved` tells them apart.
        std::optional<std::string> deepLink;
    };
    const Case cases[] = {
        {"https://invite.test/?link=http://college.test?iby=42&apn=college.velmora.app", true, "http://college.test?iby=42"},
        {"https://INVITE.test?link=http://h?iby=1", true, "http://h?iby=1"},
        {"http://invite.test/?apn=a&link=http://h?iby=%2541", true, "http://h?iby=%2541"},
        {"https://invite.test/?apn=college.velmora.app", true, std::nullopt},
        {"https://invite.test/", true, std::nullopt},
        {"https://invite.test/?link=http://h?iby=1#frag", true, "http://h?iby=1"},
        {"https://other.test/?link=http://h?iby=1", false, std::nullopt},
        {"https://invite.test.evil/?link=http://h?iby=1", false, std::nullopt},
        {"https://invite.test/path?link=http://h?iby=1", false, std::nullopt},
        {"ftp://invite.test/?link=http://h?iby=1", false, std::nullopt},
        {"invite.test/?link=x", false, std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.link);
        std::string why;
        auto resolved = SimulatedDynamicLinks::Resolve(c.link, "invite.test", &why);
        ASSERT_EQ(resolved.has_value(), c.resolved) << why;
        if (resolved) EXPECT_EQ(resolved->url, c.deepLink);
        else EXPECT_FALSE(why.empty());
    }
}

TEST(SimulatedDynamicLinks, DeliversToSubscribersAndTracesEachLink) {
    RecordingTrace trace;
    SimulatedDynamicLinks links("invite.test", &trace);
    std::string why;
    EXPECT_FALSE(links.OpenLink("https://elsewhere.test/?link=http://h?iby=1", &why));
    EXPECT_TRUE(links.OpenLink("https://invite.test/?link=http://h?iby=7", &why));
    // A link without a URL is still an arrival, and subscribers receive it as an empty value.
    links.ReceiveDeepLink(std::nullopt);
    EXPECT_FALSE(links.HasPendingCompletions());
    std::vector<std::optional<std::string>> seen;
    links.dynamicLinkReceived.Subscribe([&](IDynamicLinks&, const ReceivedDynamicLink& link) { seen.push_back(link.url); });
    links.DeliverCompletions();
    EXPECT_EQ(seen, (std::vector<std::optional<std::string>>{"http://h?iby=7", std::nullopt}));
    auto records = trace.OfKind("dynamic_link");
    // Three records for two deliveries: the refused link is traced as well, although no subscriber
    // sees it.
    ASSERT_EQ(records.size(), 3u);
    // The default is true, so a record lacking the field fails the check.
    EXPECT_EQ(records[0].fields.value("resolved", true), false);
    EXPECT_EQ(records[1].fields.value("url", ""), "http://h?iby=7");
    EXPECT_TRUE(records[2].fields["url"].is_null());
}

}  // namespace
