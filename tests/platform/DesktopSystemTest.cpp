#include "platform/system/DesktopSystem.h"
#include "tests/support/CapturedLog.h"
#include "tests/support/RecordingTrace.h"

#include <gtest/gtest.h>

namespace {

TEST(DesktopSystem, OpensOnlyAllowedSchemes)
{
    // A scheme matches in any letter case, but must match whole: whatsapp-evil is refused although
    // it begins like an allowed one. For https the host is checked strictly: user info, encoded
    // control characters such as %0A, %00 and %7f, and broken escapes such as %zz are refused
    // there. The same %0A or an @ after the host is accepted, while a raw newline is not.
    const struct {
        const char* url;
        bool opened;
    } cases[] = {
        { "https://example.com/invite?u=1", true },
        { "HTTPS://example.com/", true },
        { "whatsapp://send?phone=201000000000", true },
        { "WhatsApp://send?phone=1", true },
        { "fb-messenger://user-thread/12345", true },
        { "http://example.com/", false },
        { "https:no-host", false },
        { "file:///etc/passwd", false },
        { "javascript:alert(1)", false },
        { "intent://x#Intent;end", false },
        { "whatsapp-evil://x", false },
        { "/usr/bin/xterm", false },
        { "https://example.com/\n; rm -rf /", false },
        { "https://user:pw@example.com/", false },
        { "https://example.com@evil.example/", false },
        { "https://exa%0Ample.com/", false },
        { "https://example.com%00.evil/", false },
        { "https://example.com%7f/", false },
        { "https://exa%zzmple.com/", false },
        { "https://example.com/a@b?c=%0A", true },
        { "https://xn--mgbh0fb.example/%D8%A7", true },
        { "", false },
    };
    for (const auto& c : cases) {
        RecordingTrace trace;
        CapturedLog log;
        // A new trace and system for each case make the record count exactly one and leave no
        // earlier link behind, so a refused case must report an empty last link.
        DesktopSystem system(&trace);
        EXPECT_EQ(system.OpenURL(c.url), c.opened) << c.url;
        const auto records = trace.OfKind("open_url");
        ASSERT_EQ(records.size(), 1u) << c.url;
        // Refused links are traced too, with the text as it was passed in.
        EXPECT_EQ(records[0].fields["url"], c.url);
        EXPECT_EQ(records[0].fields["opened"], c.opened);
        EXPECT_EQ(system.LastOpenedUrl(), c.opened ? c.url : "") << c.url;
        if (!c.opened) {
            EXPECT_TRUE(log.Contains(LogLevel::warning, "Refused")) << c.url;
        }
    }
}

TEST(DesktopSystem, KeepsAndTracesWhatTheAppAskedFor)
{
    RecordingTrace trace;
    CapturedLog log;
    double now = 10;
    // The clock reads the local variable by reference, so assigning it moves time: the second
    // toast must carry 12, not 10.
    DesktopSystem system(&trace, [&] { return now; });

    EXPECT_FALSE(system.CurrentToast());
    system.ShowToast("\xd8\xaa\xd9\x85 \xd9\x86\xd8\xb3\xd8\xae \xd8\xa7\xd9\x84\xd8\xb1\xd8\xa7\xd8\xa8\xd8\xb7");
    now = 12;
    // An empty text still counts as a toast: it replaces the one before and is traced.
    system.ShowToast("");
    ASSERT_TRUE(system.CurrentToast());
    EXPECT_EQ(system.CurrentToast()->text, "");
    EXPECT_EQ(system.CurrentToast()->shownAt, 12);
    EXPECT_EQ(trace.Count("toast"), 2u);

    EXPECT_TRUE(system.SetClipboard("https://link/1"));
    EXPECT_EQ(system.GetClipboard(), "https://link/1");
    system.SetClipboardWorks(false);
    EXPECT_FALSE(system.SetClipboard("https://link/2"));
    EXPECT_EQ(system.GetClipboard(), "https://link/1") << "a refused write keeps what the clipboard held";
    system.SetClipboardWorks(true);
    system.Share("join me", "College");
    system.SetOrientation(ScreenOrientation::landscapeLeft);
    EXPECT_EQ(system.Orientation(), ScreenOrientation::landscapeLeft);
    EXPECT_FALSE(system.QuitRequested());
    system.Quit();
    EXPECT_TRUE(system.QuitRequested());
    EXPECT_TRUE(system.IsMobilePlatform()) << "the desktop stands in for the phone";
    system.SetMobilePlatform(false);
    EXPECT_FALSE(system.IsMobilePlatform());

    const auto shares = trace.OfKind("share");
    ASSERT_EQ(shares.size(), 1u);
    EXPECT_EQ(shares[0].fields["subject"], "College");
    EXPECT_EQ(trace.OfKind("orientation").at(0).fields["orientation"], "landscapeLeft");
    EXPECT_EQ(trace.Count("quit"), 1u);
    // Reads are traced as well as writes: write, read, refused write, read make four, which puts
    // the refused write at index 2.
    EXPECT_EQ(trace.Count("clipboard"), 4u);
    EXPECT_EQ(trace.OfKind("clipboard").at(2).fields["ok"], false) << "the refused write";
    EXPECT_TRUE(log.Contains("Quit"));
}

TEST(DesktopSystem, WorksWithoutATrace)
{
    // The trace is optional, so calls that would record something must work with a null pointer.
    DesktopSystem system(nullptr);
    system.ShowToast("x");
    EXPECT_TRUE(system.OpenURL("https://example.com"));
}

} // namespace
