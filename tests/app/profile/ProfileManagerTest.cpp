/*
 * Drives the profile screen, its two number forms and the invitation links through the whole
 * scene, with scripted HTTP replies in place of a server. A test opens a screen or taps a button,
 * looks at the request waiting in the fake client, answers it, runs a frame and then checks the
 * labels, the stored user, the toasts and the current screen. ProfileTest settles the start of the
 * app first, and InvitationTest builds on the same set-up. The user data and managers are shared,
 * so tests with several cases settle each one before the next.
 */
#include "tests/app/messaging/MessagingFixture.h"

#include <optional>
#include <string>
#include <vector>

#include "app/core/NavigationController.h"
#include "app/core/Texts.h"
#include "app/core/UIManager.h"
#include "app/profile/ProfileManager.h"
#include "engine/ui/Dropdown.h"
#include "engine/ui/TextInput.h"

namespace {

// The uid is a number here and is expected as the text "42"; ProfileRecordEdgeCases sends it as a
// text.
const std::string profileReply =
    R"({"uid":42,"name":"منى علي","email":"mona@example.com","mobile":"+201001234567","avatar":"https://college.test/media/avatar/42.png","points":150})";

// OpenProfile carries most tests to a filled screen for user 42. The remaining helpers shorten
// access to shared state and to the toasts.
class ProfileTest : public MessagingFixture {
protected:
    void SetUp() override {
        // The base set-up comes first, since the requests and the loader settled below belong to
        // the started scene.
        MessagingFixture::SetUp();
        // Settle the start: the loader of the sign-in and the share text.
        http.Respond("/api/college/sharttext", 200, R"({"message":"نص المشاركة"})");
        UIManager::Instance().DisableLoader();
        Frame();
        // Gives the requests a known token, which the tests expect back as "Bearer session-1".
        ClientManager::Session = "session-1";
        system.toasts.clear();
    }
    ProfileManager& Profile() { return ProfileManager::Instance(); }
    std::string Screen() { return NavigationController::Instance().CurrentScreenName(); }
    UserData& User() { return Shared().userData; }

    // Signed in, on the profile screen with the reply given.
    void OpenProfile(const std::string& reply = profileReply) {
        SignIn("+201001234567");
        UIManager::Instance().GoToScreen("Profile");
        Frame();
        ASSERT_EQ(Screen(), "Profile");
        ASSERT_TRUE(http.Respond("/api/profile", 200, reply));
        Frame();
    }
    void SetInput(const std::string& name, const std::string& text) {
        // As it stands, past the field's own filter: the manager must send it unchanged.
        Named(name).GetComponent<TextInput>()->SetText(text);
    }
    // Counts equal texts, for tests that care about one message whatever else was shown.
    std::size_t Toasts(const std::string& text) {
        return static_cast<std::size_t>(std::count(system.toasts.begin(), system.toasts.end(), text));
    }
};

// Follows one opening in two steps: while the request waits, loader and spinner show but input is
// free; the reply then fills labels and user data and hides the loader, while the spinner waits
// for the avatar.
TEST_F(ProfileTest, OpeningFetchesAndFillsTheScreen) {
    SignIn();
    UIManager::Instance().GoToScreen("Profile");
    Frame();
    EXPECT_TRUE(Shown("Loader"));
    EXPECT_FALSE(Shown("InputBlocker")) << "input stays enabled while the profile loads";
    EXPECT_TRUE(Shown("ImageSpinner"));
    const HttpRequest* request = http.FindLast("/api/profile");
    ASSERT_NE(request, nullptr);
    EXPECT_EQ(request->method, "GET");
    EXPECT_EQ(ScriptedHttpClient::HeaderValue(*request, "Authorization"), "Bearer session-1");

    ASSERT_TRUE(http.Respond("/api/profile", 200, profileReply));
    Frame();
    EXPECT_EQ(TextOf("UserName"), "منى علي");
    EXPECT_EQ(TextOf("UserNumber"), "+201001234567");
    EXPECT_EQ(TextOf("UserBalance"), "150");
    EXPECT_EQ(User().Id(), "42");
    EXPECT_EQ(User().Email(), "mona@example.com");
    EXPECT_FALSE(Shown("Loader"));
    EXPECT_EQ(http.Count("/media/avatar/42.png"), 1u) << "the avatar goes to the image loader";
    // A 404 is enough here: the spinner goes when the image loader is done, even without a
    // picture.
    ASSERT_TRUE(http.Respond("/media/avatar/42.png", 404, ""));
    Frame();
    EXPECT_FALSE(Shown("ImageSpinner")) << "the image loader hides the spinner beside the picture";
}

// Nothing is sent, so no reply will come to hide the loader; the failure path has to do it and
// show one toast.
TEST_F(ProfileTest, AProfileRequestThatCannotBeSentHidesTheLoader) {
    SignIn();
    ClientManager::apiPath = "http";  // no usable address: the request cannot be built
    system.toasts.clear();
    UIManager::Instance().GoToScreen("Profile");
    Frame();
    EXPECT_EQ(Screen(), "Profile");
    EXPECT_EQ(http.Count("/api/profile"), 0u);
    EXPECT_FALSE(Shown("Loader"));
    EXPECT_FALSE(Shown("InputBlocker"));
    EXPECT_EQ(Toasts(Texts::genericFailure), 1u);
}

// Every opening shows the spinner again until the avatar is there.
TEST_F(ProfileTest, TheSpinnerShowsAgainOnEachOpening) {
    OpenProfile();
    ASSERT_TRUE(http.Respond("/media/avatar/42.png", 404, ""));
    Frame();
    // Makes sure the first opening ended with the spinner hidden, or the second could not prove
    // that it shows again.
    ASSERT_FALSE(Shown("ImageSpinner"));
    UIManager::Instance().GoToScreen("Home");
    Frame();
    UIManager::Instance().GoToScreen("Profile");
    Frame();
    EXPECT_TRUE(Shown("ImageSpinner")) << "the second opening";
    ASSERT_TRUE(http.Respond("/api/profile", 200, profileReply));
    Frame();
    EXPECT_TRUE(Shown("ImageSpinner")) << "until the image loader is done";
    ASSERT_TRUE(http.Respond("/media/avatar/42.png", 404, ""));
    Frame();
    EXPECT_FALSE(Shown("ImageSpinner"));
}

// Gaps in a valid profile: an empty name shows a prompt in its place, an empty avatar starts no
// image request, and a null number sends the user to the number panel on the login screen. Points
// are read as a number or a text.
TEST_F(ProfileTest, ProfileRecordEdgeCases) {
    struct Case {
        const char* name;
        std::string reply;
        std::string shownName;
        bool avatarRequested;
        std::string screen;  // where the user ends up
    };
    const Case cases[] = {
        {"empty name", R"({"uid":"7","name":"","email":"e","mobile":"+2010","avatar":"https://college.test/a.png","points":1})",
         "اكتب اسمك", true, "Profile"},
        {"empty avatar", R"({"uid":"7","name":"n","email":"e","mobile":"+2010","avatar":"","points":"3"})", "n", false, "Profile"},
        {"no number: the WhatsApp-number panel", R"({"uid":"7","name":"n","email":"e","mobile":null,"avatar":"","points":0})", "n",
         false, "Login"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Forgets the requests of the case before, so that the avatar count below starts from
        // zero.
        http.Clear();
        OpenProfile(c.reply);
        EXPECT_EQ(TextOf("UserName"), c.shownName);
        EXPECT_EQ(http.Count("/a.png"), c.avatarRequested ? 1u : 0u);
        if (!c.avatarRequested) {
            // Reads the object's own flag, because in the last case the user is no longer on the
            // profile screen.
            EXPECT_TRUE(Named("ImageSpinner").ActiveSelf()) << "only the image loader hides the spinner";
        }
        EXPECT_EQ(Screen(), c.screen);
        EXPECT_EQ(Shown("WhatsAppPanel"), c.screen == "Login");
        // The last case ends with the panel open; closing it leaves the scene ready for what
        // follows.
        UIManager::Instance().CloseWhatsAppPanel();
    }
}

// The record is read key by key into the user data. This reply lacks the email, so uid and name
// are already stored when reading stops, while the old email stays and the labels are not
// refreshed.
TEST_F(ProfileTest, AnUnreadableProfileKeepsTheKeysBeforeTheFaultyOne) {
    OpenProfile();
    system.toasts.clear();
    UIManager::Instance().GoToScreen("Profile");
    Frame();
    ASSERT_TRUE(http.Respond("/api/profile", 200, R"({"uid":"9","name":"سارة","mobile":"+1"})"));
    Frame();
    EXPECT_EQ(User().Id(), "9");
    EXPECT_EQ(User().Name(), "سارة");
    EXPECT_EQ(User().Email(), "mona@example.com") << "from the faulty key on, nothing changes";
    EXPECT_EQ(TextOf("UserName"), "منى علي") << "the screen is not filled";
    EXPECT_EQ(system.toasts, std::vector<std::string>{Texts::signInFailure});
    EXPECT_FALSE(Shown("Loader"));
}

// Once the user has left the screen, neither a good nor a bad reply may touch the user data, the
// toasts or the current screen.
TEST_F(ProfileTest, AReplyForAScreenLeftIsDroppedWhole) {
    OpenProfile();
    UIManager::Instance().GoToScreen("Profile");
    Frame();
    UIManager::Instance().GoToScreen("Topics");
    Frame();
    system.toasts.clear();
    // A complete record, so only the screen change can be the reason that user 42 stays.
    ASSERT_TRUE(http.Respond("/api/profile", 200, R"({"uid":"9","name":"late","email":"x","mobile":"+9","avatar":"","points":1})"));
    Frame();
    EXPECT_EQ(User().Id(), "42");
    EXPECT_EQ(User().Name(), "منى علي");
    EXPECT_TRUE(system.toasts.empty());
    UIManager::Instance().GoToScreen("Profile");
    // Here the screen is left in the same frame it was opened; its request is still waiting and
    // can be answered.
    UIManager::Instance().GoToScreen("Topics");
    Frame();
    system.toasts.clear();
    ASSERT_TRUE(http.Respond("/api/profile", 200, "not json"));
    Frame();
    EXPECT_TRUE(system.toasts.empty()) << "not even its failure shows";
    EXPECT_EQ(Screen(), "Topics");
}

TEST_F(ProfileTest, MyCoursesOpensTheUsersOwnCourses) {
    OpenProfile();
    Tap("MyCoursesButton");
    EXPECT_EQ(Screen(), "Courses");
    EXPECT_EQ(http.Count("/api/college/user_courses"), 1u);
}

// The form opens in place of its edit button. Submitting without typing gives one toast and ends
// before the loader or any request.
TEST_F(ProfileTest, EmptyNumberIsRefusedAndNothingIsSent) {
    OpenProfile();
    Tap("MobileEditButton");
    EXPECT_TRUE(Shown("MobileForm"));
    EXPECT_FALSE(Shown("MobileEditButton"));
    system.toasts.clear();
    // Counts requests to all addresses, so a request sent anywhere would show.
    const std::size_t sent = http.Count();
    Tap("MobileSubmitButton");
    EXPECT_EQ(system.toasts, std::vector<std::string>{Texts::writeNumberFirst});
    EXPECT_EQ(http.Count(), sent);
    EXPECT_FALSE(Shown("Loader"));
    EXPECT_TRUE(Shown("MobileForm")) << "the form stays open";
}

// The new number is shown before the server answers. Acceptance stores it, refusal puts the old
// label back, and both ways end with the same clean-up and a fresh profile request.
TEST_F(ProfileTest, NumberChangeReplies) {
    struct Case {
        const char* name;
        std::optional<std::string> body;  // none: no reply
        bool changed;
    };
    // Acceptance needs the status 1, as a number or a text. The value true does not count, nor
    // does a message "Success" without a status.
    const Case cases[] = {
        {"status 1", R"({"status":1})", true},
        {"status \"1\"", R"({"status":"1","message":"Success"})", true},
        {"status 0", R"({"status":0,"message":"رقم غير صحيح"})", false},
        {"status \"0\"", R"({"status":"0"})", false},
        {"no status", R"({"message":"Success"})", false},
        {"status true", R"({"status":true})", false},
        {"not JSON", "<html>500</html>", false},
        {"no reply", std::nullopt, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case opens the screen anew, and the profile reply puts the number back to the one a
        // refusal must restore.
        OpenProfile();
        Tap("MobileEditButton");
        // The outer spaces would be lost if the manager trimmed the text, so they prove that it is
        // sent unchanged.
        SetInput("MobileInput", " 0101 ");
        system.toasts.clear();
        Tap("MobileSubmitButton");
        EXPECT_TRUE(Shown("InputBlocker")) << "a change blocks input while it is on its way";
        EXPECT_EQ(TextOf("UserNumber"), " 0101 ") << "the label shows the new number at once";
        const HttpRequest* request = http.FindLast("/api/profile/change");
        ASSERT_NE(request, nullptr);
        EXPECT_EQ(request->method, "POST");
        EXPECT_EQ(request->contentType, "application/x-www-form-urlencoded") << "the form's type replaces the JSON one";
        for (const auto& [name, value] : request->headers) EXPECT_NE(name, "Content-Type") << "no second content type";
        EXPECT_EQ(ScriptedHttpClient::HeaderValue(*request, "Authorization"), "Bearer session-1");
        const auto fields = ScriptedHttpClient::FormFields(*request);
        ASSERT_EQ(fields.size(), 1u) << "the mobile form sends no country";
        EXPECT_EQ(fields[0].name, "m");
        EXPECT_EQ(fields[0].value, " 0101 ") << "sent as typed";

        // The count for "/api/profile" takes in "/api/profile/change" as well, so those are
        // subtracted to leave the plain fetches.
        const std::size_t profileRequests = http.Count("/api/profile") - http.Count("/api/profile/change");
        // Opened by hand so that closing it in the reply step can be seen.
        UIManager::Instance().OpenWhatsAppPanel();
        if (c.body)
            ASSERT_TRUE(http.Respond("/api/profile/change", 200, *c.body));
        else
            ASSERT_TRUE(http.Fail("/api/profile/change"));
        Frame();
        // The stored number follows the reply, unlike the label, which had already changed when
        // the form was submitted.
        EXPECT_EQ(User().WatsAppNumber(), c.changed ? " 0101 " : "+201001234567");
        EXPECT_EQ(TextOf("UserNumber"), c.changed ? " 0101 " : "+201001234567") << "a refused change restores the label";
        EXPECT_EQ(system.toasts, std::vector<std::string>{c.changed ? Texts::numberChanged : Texts::genericFailure});
        // After either branch: form closed, loader and panel hidden, the profile fetched afresh.
        EXPECT_FALSE(Shown("MobileForm"));
        EXPECT_TRUE(Shown("MobileEditButton"));
        EXPECT_FALSE(Shown("InputBlocker"));
        EXPECT_FALSE(Shown("WhatsAppPanel"));
        EXPECT_EQ(Screen(), "Profile");
        EXPECT_EQ(http.Count("/api/profile") - http.Count("/api/profile/change"), profileRequests + 1);
        // Answers the fetch that followed the change, so that it is not left waiting when the next
        // case opens the profile.
        http.Respond("/api/profile", 200, profileReply);
        Frame();
    }
}

// This form sends two fields, the number as "m" and the picked country as "cc", where the mobile
// form sends the number alone.
TEST_F(ProfileTest, TheWhatsAppFormSendsTheNumberWithThePickersCountry) {
    Dropdown& picker = *Named("CountryDropdown").GetComponent<Dropdown>();
    picker.ClearOptions();
    picker.AddOptions({DropdownOption{"EG", ""}, DropdownOption{"SA", ""}});
    // Options count from zero, so 1 picks "SA". Picking the second one shows that the selection is
    // read and not just the first entry.
    picker.SetValue(1);
    // A signed-in user without a number lands on the panel.
    OpenProfile(R"({"uid":"7","name":"n","email":"e","mobile":"","avatar":"","points":0})");
    ASSERT_TRUE(Shown("WhatsAppPanel"));
    SetInput("WhatsAppInput", "+966501234567");
    Tap("WhatsAppSubmitButton");
    const HttpRequest* request = http.FindLast("/api/profile/change");
    ASSERT_NE(request, nullptr);
    const auto fields = ScriptedHttpClient::FormFields(*request);
    ASSERT_EQ(fields.size(), 2u);
    EXPECT_EQ(fields[0].name, "m");
    EXPECT_EQ(fields[0].value, "+966501234567");
    EXPECT_EQ(fields[1].name, "cc");
    EXPECT_EQ(fields[1].value, "SA");
    ASSERT_TRUE(http.Respond("/api/profile/change", 200, R"({"status":1})"));
    Frame();
    EXPECT_FALSE(Shown("WhatsAppPanel"));
    EXPECT_EQ(Screen(), "Profile");
    EXPECT_EQ(User().WatsAppNumber(), "+966501234567");
}

// TypeText goes through the field's filter, which SetText in the other tests passes by. What the
// filter lets through must reach the server unchanged, in both forms.
TEST_F(ProfileTest, NumbersTypedIntoEitherFormAreSentAsTyped) {
    struct Case {
        const char* typed;
        const char* sent;
    };
    // Digits of three scripts, spaces, hyphens, brackets and the plus sign are kept as typed, with
    // no conversion to Latin digits. In the last case x, the decimal mark, a and b fall out of
    // "01x0٫9ab", which leaves "0109".
    const Case cases[] = {
        {"٠١٠٩٨٧٦٥٤٣٢", "٠١٠٩٨٧٦٥٤٣٢"},           // Arabic-Indic digits
        {"۰۱۰۹۸۷۶۵۴۳۲", "۰۱۰۹۸۷۶۵۴۳۲"},           // Eastern Arabic-Indic digits
        {"010-9876 5432", "010-9876 5432"},
        {"+20 (10) 9876-5432", "+20 (10) 9876-5432"},
        {"+٢٠ ١٠٩٨٧٦٥٤٣٢", "+٢٠ ١٠٩٨٧٦٥٤٣٢"},
        {"01x0٫9ab", "0109"},                     // letters and other marks are not typed
    };
    struct Form {
        const char* input;
        const char* submit;
    };
    const Form forms[] = {{"MobileInput", "MobileSubmitButton"}, {"WhatsAppInput", "WhatsAppSubmitButton"}};
    for (const Form& form : forms) {
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(form.input) + " " + c.typed);
            // The two forms are reached differently: the mobile form by its edit button, the
            // number panel by a profile whose mobile is empty.
            if (std::string(form.input) == "MobileInput") {
                OpenProfile();
                Tap("MobileEditButton");
            } else {
                OpenProfile(R"({"uid":"7","name":"n","email":"e","mobile":"","avatar":"","points":0})");
                ASSERT_TRUE(Shown("WhatsAppPanel"));
            }
            TextInput& input = *Named(form.input).GetComponent<TextInput>();
            // Typing adds to what is there, so text left by the case before has to go first.
            input.SetText("");
            input.TypeText(c.typed);
            EXPECT_EQ(input.GetText(), c.sent);
            system.toasts.clear();
            // The requests pile up over all the cases, so one more than before is expected instead
            // of a fixed total.
            const std::size_t sent = http.Count("/api/profile/change");
            Tap(form.submit);
            EXPECT_EQ(system.toasts, std::vector<std::string>{}) << "no \"write a number first\"";
            ASSERT_EQ(http.Count("/api/profile/change"), sent + 1);
            const auto fields = ScriptedHttpClient::FormFields(*http.FindLast("/api/profile/change"));
            ASSERT_FALSE(fields.empty());
            EXPECT_EQ(fields[0].name, "m");
            EXPECT_EQ(fields[0].value, c.sent);
            // The change and the profile fetch after it are both answered, so that no request is
            // left over for the next round.
            ASSERT_TRUE(http.Respond("/api/profile/change", 200, R"({"status":1})"));
            Frame();
            http.Respond("/api/profile", 200, profileReply);
            Frame();
        }
    }
}

// The request fails before it is sent, so the clean-up runs without a reply: label restored, form
// closed, loader and blocker hidden, one toast, no new fetch.
TEST_F(ProfileTest, AChangeThatCannotBeSentClosesTheFormButStaysPut) {
    OpenProfile();
    Tap("MobileEditButton");
    SetInput("MobileInput", "+201112223334");
    // Serves as a marker: a reply would close this panel, so its staying open shows that the reply
    // step did not run.
    UIManager::Instance().OpenWhatsAppPanel();
    ClientManager::apiPath = "http";  // no usable address: the request cannot be built
    system.toasts.clear();
    const std::size_t sent = http.Count();
    Profile().SubmitMobileForm();
    Frame();
    EXPECT_EQ(http.Count(), sent);
    EXPECT_EQ(TextOf("UserNumber"), "+201001234567");
    EXPECT_FALSE(Shown("MobileForm"));
    EXPECT_TRUE(Shown("MobileEditButton"));
    EXPECT_FALSE(Shown("Loader"));
    EXPECT_FALSE(Shown("InputBlocker"));
    EXPECT_EQ(system.toasts, std::vector<std::string>{Texts::genericFailure});
    EXPECT_TRUE(Shown("WhatsAppPanel")) << "no reply step: the panel is not closed";
    EXPECT_EQ(Screen(), "Profile");
}

// Invitation links.

class InvitationTest : public ProfileTest {};

// The link is put together anew from the stored id, so changing the id between calls is enough to
// change it.
TEST_F(InvitationTest, TheLinkIsBuiltFromTheCurrentIdAtEveryCall) {
    struct Case {
        std::optional<std::string> id;
        std::string link;
    };
    // A missing id gives the same link as an empty one. Letters, digits and the marks - . _ ~ stay
    // as they are; other characters are percent-encoded, so "7&apn=evil x" becomes
    // "7%26apn%3Devil%20x" and remains one value.
    const Case cases[] = {
        {"42", "https://invite.college.test/?link=http://college.test?iby=42&apn=college.velmora.app"},
        {"", "https://invite.college.test/?link=http://college.test?iby=&apn=college.velmora.app"},
        {std::nullopt, "https://invite.college.test/?link=http://college.test?iby=&apn=college.velmora.app"},
        {"a-b_c.d~e", "https://invite.college.test/?link=http://college.test?iby=a-b_c.d~e&apn=college.velmora.app"},
        // An id cannot add parameters to either link.
        {"7&apn=evil x", "https://invite.college.test/?link=http://college.test?iby=7%26apn%3Devil%20x&apn=college.velmora.app"},
    };
    SignIn();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.id.value_or("(no id)"));
        User().Id(c.id);
        EXPECT_EQ(Profile().GetInviteLink(), c.link);
        EXPECT_TRUE(Profile().isInviteLinkReady);
    }
}

// No sign-in happens here, so the link is not ready: the panel opens with the waiting text, while
// copying and sharing each give one alert and pass nothing to the system.
TEST_F(InvitationTest, SignedOutTheWaitingTextAndTheWaitingAlert) {
    EXPECT_EQ(TextOf("InvitationText"), Texts::linkLoading) << "set when the manager starts";
    EXPECT_FALSE(Profile().isInviteLinkReady);
    Profile().OpenInvitationPanel();
    EXPECT_TRUE(Shown("InvitationPanel"));
    EXPECT_EQ(TextOf("InvitationText"), Texts::linkLoading);
    Profile().CopyInvitationLink();
    Profile().ShareInvitationLink();
    EXPECT_EQ(system.toasts, (std::vector<std::string>{Texts::waitForLink, Texts::waitForLink}));
    EXPECT_TRUE(system.clipboardWrites.empty());
    EXPECT_TRUE(system.shares.empty());
}

// The id 42 comes from the profile reply, and the text before the link is the message answered in
// SetUp.
TEST_F(InvitationTest, CopyAndShareTheLinkWithTheShareText) {
    OpenProfile();
    Tap("InviteButton");
    const std::string link = "https://invite.college.test/?link=http://college.test?iby=42&apn=college.velmora.app";
    ASSERT_TRUE(Shown("InvitationPanel"));
    EXPECT_EQ(TextOf("InvitationText"), link);
    system.toasts.clear();
    Tap("CopyLinkButton");
    EXPECT_EQ(system.clipboard, link);
    EXPECT_EQ(system.toasts, std::vector<std::string>{Texts::linkCopied});
    Tap("ShareLinkButton");
    ASSERT_EQ(system.shares.size(), 1u);
    EXPECT_EQ(system.shares[0].text, "نص المشاركة   " + link) << "share text, three spaces, link";
    EXPECT_EQ(system.shares[0].subject, "");
    Tap("InvitationCloseButton");
    EXPECT_FALSE(Shown("InvitationPanel"));
}

// The panel lies over the profile screen, so going back has to close it along with the screen.
TEST_F(InvitationTest, ThePanelClosesWhenItsScreenIsLeft) {
    OpenProfile();
    Tap("InviteButton");
    ASSERT_TRUE(Shown("InvitationPanel"));
    Back();
    Frame();
    EXPECT_EQ(Screen(), "Home");
    EXPECT_FALSE(Shown("InvitationPanel")) << "not left open over the home screen";
}

TEST_F(InvitationTest, WithoutTheServersTextTheDefaultGoesFirst) {
    SignIn();
    User().Id("5");
    // Replaces the text fetched in SetUp, to bring back the state in which the server has sent
    // none.
    App().ShareText = Texts::defaultShareText;
    Profile().ShareInvitationLink();
    ASSERT_EQ(system.shares.size(), 1u);
    // The rfind at position 0 tests the beginning: default text, three spaces and the start of the
    // link. The rest of the link has its own test.
    EXPECT_EQ(system.shares[0].text.rfind(std::string(Texts::defaultShareText) + "   https://", 0), 0u);
}

// The list holds the failure alone, so a refused write must not also report the link as copied.
TEST_F(InvitationTest, AFailedClipboardWriteSaysSo) {
    SignIn();
    system.clipboardWorks = false;
    Profile().CopyInvitationLink();
    EXPECT_EQ(system.toasts, std::vector<std::string>{Texts::genericFailure});
}

// Readiness is worked out from the signed-in flag at each call and not remembered from the last
// one, and the link likewise follows the current id.
TEST_F(InvitationTest, ReadinessFollowsTheSignedInFlagAtEveryCall) {
    OpenProfile();
    Profile().OpenInvitationPanel();
    // Holds the link for id 42, to show that a later copy for id 43 leaves the label alone.
    const std::string shown = TextOf("InvitationText");
    User().Id("43");
    Profile().CopyInvitationLink();
    EXPECT_EQ(system.clipboard, "https://invite.college.test/?link=http://college.test?iby=43&apn=college.velmora.app")
        << "the user changed between calls";
    EXPECT_EQ(TextOf("InvitationText"), shown) << "copying does not change the shown text";
    // Clears just the flag and leaves the id 43 in place, so the flag alone must turn the link
    // back into the waiting text.
    Shared().userAuthenticated.BoolVar(false);
    system.toasts.clear();
    Profile().ShareInvitationLink();
    EXPECT_FALSE(Profile().isInviteLinkReady);
    EXPECT_EQ(Profile().invitationLink, Texts::linkLoading);
    EXPECT_EQ(system.toasts, std::vector<std::string>{Texts::waitForLink});
    EXPECT_TRUE(system.shares.empty());
}

}  // namespace
