/*
 * Checks how ClientManager sets up the API address, keeps the session token and sends the device
 * token to the server. Most tests load a small scene through CoreFixture, change the settings or
 * the session, and then run frames, since both sending and receiving happen inside a frame. An
 * owed update is a flag that waits until the stored push token is no longer empty; the next frame
 * then posts it once and clears the flag. The session and the API path are static and outlive a
 * scene, which is why the fixture resets them before each test.
 */
#include "tests/app/core/CoreFixture.h"

#include "app/core/NotificationsManager.h"
#include "app/core/Texts.h"

namespace {

using ClientManagerTest = CoreFixture;

TEST_F(ClientManagerTest, ComeAliveCopiesTheBasePathAndCreatesTheEmptyPushToken) {
    ClientManager& client = LoadClient("https://college.test");
    EXPECT_EQ(ClientManager::apiPath, "https://college.test");
    EXPECT_FALSE(client.updateFirebaseTokenLater);
    // HasKey tells a stored empty token from a missing one; the fallback "x" on the next line
    // would show up if the key were not there.
    ASSERT_TRUE(settings.HasKey("firebase.token"));
    EXPECT_EQ(settings.GetString("firebase.token", "x"), "");
    EXPECT_FALSE(ClientManager::Session.has_value());
}

TEST_F(ClientManagerTest, ComeAliveKeepsAStoredPushToken) {
    // Stored before the scene loads, so the come-alive step finds it and must not overwrite it
    // with the empty token.
    settings.SetString("firebase.token", "push-1");
    ClientManager& client = LoadClient();
    EXPECT_EQ(client.GetFirebaseToken(), "push-1");
}

TEST_F(ClientManagerTest, SaveSessionTokenKeepsOnNoneAndClearsOnEmpty) {
    ClientManager& client = LoadClient();
    // No value and an empty string mean different things: the first leaves the session as it is,
    // the second replaces it with an empty one.
    struct Case {
        std::optional<std::string> given;
        std::optional<std::string> expected;
    };
    // The steps build on each other and must stay in this order. For example, "abc" is still
    // expected after the third step only because the second step saved it.
    const Case steps[] = {
        {std::nullopt, std::nullopt},  // none at start stays none
        {"abc", "abc"},
        {std::nullopt, "abc"},
        {"", ""},
        {std::nullopt, ""},
        {"def", "def"},
    };
    for (const Case& c : steps) {
        client.SaveSessionToken(c.given);
        EXPECT_EQ(ClientManager::Session, c.expected) << c.given.value_or("<none>");
    }
}

TEST_F(ClientManagerTest, OwedDeviceTokenUpdateGoesOutOnceWhenTheTokenArrives) {
    ClientManager& client = LoadClient();
    ClientManager::Session = "s-1";
    client.UpdateFirebaseTokenLater();
    // With the token still empty these frames send nothing, and the flag has to survive them.
    for (int i = 0; i < 3; ++i) Frame();
    EXPECT_EQ(http.Count(), 0u);
    EXPECT_TRUE(client.updateFirebaseTokenLater);

    settings.SetString("firebase.token", "push-abc");
    Frame();
    ASSERT_EQ(http.Count("/api/auth/updateDeviceToken"), 1u);
    const HttpRequest& sent = http.Last();
    EXPECT_EQ(sent.method, "POST");
    EXPECT_EQ(sent.url, "https://college.test/api/auth/updateDeviceToken");
    EXPECT_EQ(ScriptedHttpClient::HeaderValue(sent, "Authorization"), "Bearer s-1");
    EXPECT_EQ(ScriptedHttpClient::FormValue(sent, "did"), "push-abc");
    // The flag drops when the request goes out, not when it is answered: no reply has been given
    // at this point.
    EXPECT_FALSE(client.updateFirebaseTokenLater);

    // The request is still unanswered, yet further frames must not send it again.
    for (int i = 0; i < 5; ++i) Frame();
    EXPECT_EQ(http.Count("/api/auth/updateDeviceToken"), 1u);
}

TEST_F(ClientManagerTest, OwedUpdateAfterAFailedSignInCarriesAnEmptyBearer) {
    settings.SetString("firebase.token", "push-abc");
    ClientManager& client = LoadClient();
    // No session was saved, so the header ends after "Bearer" and its space. A missing session
    // does not hold the update back.
    client.UpdateFirebaseTokenLater();
    Frame();
    ASSERT_EQ(http.Count(), 1u);
    EXPECT_EQ(ScriptedHttpClient::HeaderValue(http.Last(), "Authorization"), "Bearer ");
}

TEST_F(ClientManagerTest, UpdateThatCannotBeBuiltToastsAndClearsTheFlag) {
    settings.SetString("firebase.token", "push-abc");
    NotificationsManager* notifications = nullptr;
    ClientManager* client = nullptr;
    // Uses Load directly because LoadClient would fill in a base path, and this test needs the
    // request to fail while it is being built.
    Load([&](Scene& scene) {
        notifications = &scene.CreateObject("NotificationsManager").AddComponent<NotificationsManager>();
        client = &scene.CreateObject("ClientManager").AddComponent<ClientManager>();  // base path left unset
    });
    client->UpdateFirebaseTokenLater();
    Frame();
    EXPECT_EQ(http.Count(), 0u);
    EXPECT_FALSE(client->updateFirebaseTokenLater);
    EXPECT_EQ(system.toasts, std::vector<std::string>{Texts::genericFailure});
    // A second frame shows that the failed update is not tried again, which would add another
    // toast.
    Frame();
    EXPECT_EQ(system.toasts.size(), 1u);
}

TEST_F(ClientManagerTest, DeviceTokenReplyIsJudgedByItsMessageOnly) {
    struct Case {
        const char* name;
        bool fail;
        // Not used in the row that fails the request, where no response exists.
        long status;
        const char* body;
        const char* logLine;  // null: no log line expected, a toast instead
    };
    // The HTTP status plays no part: a 500 with "Success" counts as updated. The message must
    // match in letter case, so "success" counts as refused. Only a reply that cannot be parsed, or
    // none at all, leads to the toast.
    const Case cases[] = {
        {"200 Success", false, 200, R"({"message":"Success"})", "Device Token Updated"},
        {"500 Success", false, 500, R"({"message":"Success"})", "Device Token Updated"},
        {"refused", false, 200, R"({"message":"invalid token"})", "Device Failed to Update"},
        {"no message", false, 200, R"({"status":"1"})", "Device Failed to Update"},
        {"success in another case", false, 200, R"({"message":"success"})", "Device Failed to Update"},
        {"not JSON", false, 502, "<html>Bad gateway</html>", nullptr},
        {"no reply", true, 0, "", nullptr},
    };
    settings.SetString("firebase.token", "push-abc");
    ClientManager& client = LoadClient();
    for (const Case& c : cases) {
        // One client and one log serve all rows, so what an earlier row left behind is cleared
        // first.
        log.Clear();
        system.toasts.clear();
        client.UpdateFirebaseTokenLater();
        Frame();
        // Looks for an unanswered request, since the answered ones of earlier rows have the same
        // path.
        ASSERT_TRUE(http.FindUnanswered("updateDeviceToken").has_value()) << c.name;
        if (c.fail)
            http.Fail("updateDeviceToken");
        else
            http.Respond("updateDeviceToken", c.status, c.body);
        // The reply is only queued until a frame runs the completion pump that the fixture
        // registered, so the result shows after this frame.
        Frame();
        if (c.logLine) {
            EXPECT_TRUE(log.Contains(c.logLine)) << c.name;
            EXPECT_TRUE(system.toasts.empty()) << c.name;
        } else {
            EXPECT_FALSE(log.Contains("Device Token Updated")) << c.name;
            EXPECT_EQ(system.toasts, std::vector<std::string>{Texts::genericFailure}) << c.name;
        }
    }
}

TEST_F(ClientManagerTest, DuplicateClientManagerStillRunsItsOwnComeAliveStepsThenGoes) {
    ClientManager* first = nullptr;
    ClientManager* second = nullptr;
    Load([&](Scene& scene) {
        first = &scene.CreateObject("ClientManager").AddComponent<ClientManager>();
        // Set after the component is added but still inside the build callback; the come-alive
        // step runs later and reads it then.
        first->baseApiPath = "https://first.test";
        second = &scene.CreateObject("ClientManager").AddComponent<ClientManager>();
        second->baseApiPath = "https://second.test";
    });
    // The duplicate's own step ran in the same come-alive call.
    EXPECT_EQ(ClientManager::apiPath, "https://second.test");
    EXPECT_EQ(&ClientManager::Instance(), first);
    // The handle turns false once the object is removed, so it can be tested after the frame, when
    // the raw pointer may no longer be used.
    Ref<SceneObject> duplicate(&second->Object());
    EXPECT_TRUE(duplicate);  // removed only at the end of the frame
    Frame();
    EXPECT_FALSE(duplicate);
    EXPECT_EQ(engine.GetScene().FindAll("ClientManager").size(), 1u);
    EXPECT_EQ(&ClientManager::Instance(), first);
}

}
