/*
 * Checks how the course screen buys an exam, a certificate or both, from the request sent to the
 * toast, form and loader after the reply. A test fills the name form where needed, calls Purchase
 * with a type name, looks at what the scripted HTTP client recorded, then feeds in a reply. The
 * tables run many rows on one loaded screen, so each row ends by clearing what it recorded; the
 * exact counts of 0 or 1 depend on that.
 */
#include "tests/app/course/CourseFixture.h"

#include "app/scene/TapHandler.h"

namespace {

class CoursePurchaseTest : public CourseFixture {
protected:
    // Course 6 opens with no lesson owned and a balance of 100, Load's default. Load also drops
    // the toasts of its own replies, so a test counts from zero.
    void SetUp() override {
        CourseFixture::SetUp();
        Load("6", 0, Lessons(2));
    }
    // Opens the form before typing, so a row can follow one whose reply hid it.
    void Fill(const std::string& name, const std::string& email) {
        CourseScreen().OpenNameForm();
        CourseScreen().nameInput->SetTextFromUser(name);
        CourseScreen().emailInput->SetTextFromUser(email);
    }
    bool FormShown() { return CourseScreen().nameForm->ActiveSelf(); }
    std::size_t Purchases() { return Requests("/api/college/purchase_"); }
};

TEST_F(CoursePurchaseTest, EachTypeSendsItsRequestWithTheBearerAndOnlyTheCertificateSendsTheForm) {
    struct Case {
        const char* type;
        const char* path;
        const char* method;
        std::vector<FormField> fields;
    };
    const std::vector<Case> cases = {
        {"Exam", "/api/college/purchase_exam/6", "GET", {}},
        {"Certificate", "/api/college/purchase_certificate/6", "POST",
         {{"name", "  سارة محمود "}, {"email", "not an address"}}},
        {"Both", "/api/college/purchase_exam_and_certificate/6", "GET", {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.type);
        // The form holds a name and an address for every type: only the certificate sends them.
        Fill("  سارة محمود ", "not an address");
        CourseScreen().Purchase(c.type);
        // Fails on a second request as well as on none. ASSERT stops the test here because Last()
        // below needs a request to look at.
        ASSERT_EQ(Purchases(), 1u);
        const HttpRequest& sent = http.Last();
        EXPECT_EQ(sent.url, std::string(apiBase) + c.path);
        EXPECT_EQ(sent.method, c.method);
        EXPECT_EQ(ScriptedHttpClient::HeaderValue(sent, "Authorization"), "Bearer session-token");
        auto fields = ScriptedHttpClient::FormFields(sent);
        ASSERT_EQ(fields.size(), c.fields.size());
        for (std::size_t i = 0; i < fields.size(); ++i) {
            EXPECT_EQ(fields[i].name, c.fields[i].name);
            EXPECT_EQ(fields[i].value, c.fields[i].value);
        }
        if (!c.fields.empty())
            EXPECT_EQ(ScriptedHttpClient::HeaderValue(sent, "Content-Type"), "application/x-www-form-urlencoded");
        else
            EXPECT_TRUE(sent.body.empty());
        EXPECT_TRUE(LoaderShown());
        // The loader shows progress without blocking input, so the user can tap again while a
        // reply is pending.
        EXPECT_FALSE(InputBlocked());
        http.Clear();
    }
}

TEST_F(CoursePurchaseTest, TheCertificateFormChecksTheNameFirstThenTheAddress) {
    struct Case {
        const char* name;
        const char* email;
        const char* alert;  // none: sent
    };
    // Only a truly empty string is refused: a single space in both fields passes and is sent. With
    // both empty, the name's alert comes alone, so the first failed check ends the purchase.
    const std::vector<Case> cases = {
        {"", "", Texts::nameEmpty},
        {"", "a@b.example", Texts::nameEmpty},
        {"سارة", "", Texts::emailEmpty},
        {" ", " ", nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.name) + "|" + c.email);
        Fill(c.name, c.email);
        CourseScreen().Purchase("Certificate");
        EXPECT_EQ(Purchases(), c.alert ? 0u : 1u);
        EXPECT_EQ(system.toasts.size(), c.alert ? 1u : 0u);
        if (c.alert) {
            EXPECT_EQ(system.toasts.back(), c.alert);
            EXPECT_FALSE(LoaderShown());
            EXPECT_TRUE(FormShown()) << "kept open with what was entered";
            EXPECT_EQ(CourseScreen().emailInput->GetText(), c.email);
        }
        http.Clear();
        ForgetToasts();
    }
}

TEST_F(CoursePurchaseTest, RepliesTable) {
    struct Case {
        const char* name;
        std::optional<std::string> body;
        std::string toast;
        bool formHidden;
    };
    // The toast repeats the server's message, except that the exact word "Success" gets the app's
    // own text; "SUCCESS" is shown as it came. A reply that parses hides the form, even without a
    // message, while a failed one leaves it open for another try.
    const std::vector<Case> cases = {
        {"Success", R"({"message":"Success"})", Texts::purchaseSucceeded, true},
        {"other case", R"({"message":"SUCCESS"})", "SUCCESS", true},
        {"refusal", R"({"message":"لقد اشتريت الشهادة من قبل"})", "لقد اشتريت الشهادة من قبل", true},
        {"no message", R"({"data":[]})", "", true},
        {"not JSON", std::string("<html>"), genericFailureText, false},
        {"no reply", std::nullopt, genericFailureText, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Fill("سارة", "sara@example.com");
        CourseScreen().Purchase("Certificate");
        // Every body goes out with status 409, even the success, so the rows show that the message
        // decides and not the status.
        if (c.body)
            Reply("/api/college/purchase_certificate/6", *c.body, 409);
        else
            NoReply("/api/college/purchase_certificate/6");
        EXPECT_EQ(system.toasts.size(), c.toast.empty() ? 0u : 1u);
        if (!c.toast.empty()) {
            EXPECT_EQ(system.toasts.back(), c.toast);
        }
        EXPECT_EQ(FormShown(), !c.formHidden);
        EXPECT_FALSE(LoaderShown());
        // The options and prices stay, the balance is not touched.
        EXPECT_EQ(CourseScreen().courseCertificatePrice->GetText(), "30");
        EXPECT_TRUE(CourseScreen().courseCertificatePrice->Object().Parent()->ActiveSelf());
        // Still Load's 100 after a success: the client takes off no price itself.
        EXPECT_EQ(User().CurrencyBalance(), 100);
        Forget();
    }
}

TEST_F(CoursePurchaseTest, ASecondTapSendsAgainAndTheServerDecides) {
    CourseScreen().Purchase("Exam");
    Reply("/api/college/purchase_exam/6", R"({"message":"Success"})");
    CourseScreen().Purchase("Exam");
    EXPECT_EQ(Requests("/api/college/purchase_exam/6"), 2u);
}

TEST_F(CoursePurchaseTest, SignedOutOrAnUnknownTypeSendsNothing) {
    // Type names match by case: "exam" is not "Exam", so no request goes out, yet the loader is
    // already up.
    CourseScreen().Purchase("exam");
    EXPECT_EQ(Purchases(), 0u);
    EXPECT_TRUE(LoaderShown()) << "until the next screen change or load hides it";
    UIManager::Instance().DisableLoader();

    // Signed out with a filled form, so the missing request comes from the sign-in check and not
    // from the form's.
    SignedIn().BoolVar(false);
    Fill("سارة", "sara@example.com");
    CourseScreen().Purchase("Certificate");
    EXPECT_EQ(Purchases(), 0u);
    EXPECT_EQ(Screen(), "Login");
    EXPECT_EQ(Toasts(Texts::signInFirst), 1u);
}

TEST_F(CoursePurchaseTest, TheSceneBindsTheOptionsAndTheForm) {
    engine.UpdateLayout();
    // ASSERT_NE inside the lambda returns from the lambda only: a missing object fails the test,
    // but the taps after it still run.
    auto tapNamed = [this](const char* name) {
        SceneObject* object = engine.GetScene().Find(name);
        ASSERT_NE(object, nullptr) << name;
        object->GetComponent<TapHandler>()->onTap.Invoke();
        Frame();
    };
    tapNamed("BuyExamButton");
    EXPECT_EQ(Requests("/api/college/purchase_exam/6"), 1u);
    tapNamed("BuyBothButton");
    EXPECT_EQ(Requests("/api/college/purchase_exam_and_certificate/6"), 1u);
    tapNamed("OpenCertificateFormButton");
    EXPECT_TRUE(FormShown());
    CourseScreen().nameInput->SetTextFromUser("سارة");
    CourseScreen().emailInput->SetTextFromUser("sara@example.com");
    tapNamed("CertificateSubmitButton");
    EXPECT_EQ(Requests("/api/college/purchase_certificate/6"), 1u);
}

}  // namespace
