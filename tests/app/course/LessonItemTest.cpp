/*
 * Loads a course, taps its lesson items and checks what a tap leads to and what the reply to a
 * purchase changes. A tap is decided from the sign-in flag, the item's state, the balance and
 * whether an offerwall placement is ready; a successful purchase alters the bought item and its
 * next sibling. The app's managers keep their state between table rows, so a row closes what it
 * opened, signs in again and calls Forget. Later tests cover replies that find their item gone and
 * a request that cannot be built.
 */
#include "tests/app/course/CourseFixture.h"

namespace {

// The lesson's id is appended to this prefix, and the tests use the prefix itself to count, find
// and answer purchase requests.
constexpr const char* purchasePath = "/api/college/purchase_lesson/";

class LessonItemTest : public CourseFixture {
protected:
    // Clears the placement that the tap table sets on the manager, while the fixture is still up.
    // LiveInstance can give null, hence the test; the base teardown must still run, and last.
    void TearDown() override {
        if (auto* tapjoy = TapJoyManager::LiveInstance()) tapjoy->placementNoCurrency.Clear();
        CourseFixture::TearDown();
    }
};

TEST_F(LessonItemTest, EachStateHasItsLook) {
    // One owned lesson out of three yields one item in each state, in the same order as the looks
    // below.
    Load("1", 1, Lessons(3));
    auto items = Items();
    ASSERT_EQ(States(), (std::vector<LessonState>{W, B, L}));
    struct Look {
        bool icon;
        std::string sprite;
        bool price;
        Color color;
    };
    const LessonItemController& any = *items[0];
    const Look looks[] = {
        {true, any.playIcon, false, any.watchColor},
        {false, "", true, any.buyColor},
        {false, "", true, any.lockedColor},
    };
    ASSERT_NE(any.buyColor, any.watchColor);
    ASSERT_NE(any.buyColor, any.lockedColor);
    for (std::size_t i = 0; i < 3; ++i) {
        SCOPED_TRACE(i);
        const LessonItemController& item = *items[i];
        EXPECT_EQ(item.buttonIcon->Object().ActiveSelf(), looks[i].icon);
        EXPECT_EQ(item.buttonIcon->Sprite(), looks[i].sprite);
        EXPECT_EQ(item.lessonPrice->Object().ActiveSelf(), looks[i].price);
        EXPECT_EQ(item.lessonButton->color, looks[i].color);
        if (!looks[i].icon) {
            EXPECT_EQ(item.buttonIcon->GetColor(), Color::FromBytes(255, 255, 255, 255));
        }
    }
    // UpdateColors pushed the colour to the button's own receivers.
    Frames(30);
    // The thirty frames before this give the change of colour time to reach the image; the parts
    // are compared within 0.001, not for equality.
    const Color painted = items[0]->lessonButton->Object().GetComponent<Image>()->GetColor();
    EXPECT_NEAR(painted.r, any.watchColor.r, 1e-3);
    EXPECT_NEAR(painted.g, any.watchColor.g, 1e-3);
    EXPECT_NEAR(painted.b, any.watchColor.b, 1e-3);
    // A watch item turned back to buy loses its icon again.
    items[0]->UpdateState(B);
    EXPECT_FALSE(items[0]->buttonIcon->Object().ActiveSelf());
    EXPECT_EQ(items[0]->buttonIcon->Sprite(), "");
    EXPECT_EQ(items[0]->lessonButton->color, any.buyColor);
}

// The first row whose condition holds decides; the balance is compared with "≥".
TEST_F(LessonItemTest, TheTapTableByStateBalanceAndPlacement) {
    enum class Outcome { profile, previousFirst, video, purchase, tapjoy, panel };
    struct Case {
        const char* name;
        bool signedIn;
        std::size_t lesson;  // 0 watch, 1 buy, 2 locked; the buy lesson costs 10
        int balance;
        bool placement;
        Outcome outcome;
    };
    // Sign-in is tested first, so even a locked lesson leads to "Login". Then the state: a locked
    // item refuses with 1000 points as with 0, and a watchable one plays at balance 0. Only for
    // the buyable item, at price 10, does the balance count: 11 and 10 buy, while 9 opens the
    // offerwall if its placement is ready and the alert panel if not.
    const std::vector<Case> cases = {
        {"signed out, watch", false, 0, 100, false, Outcome::profile},
        {"signed out, buy", false, 1, 100, false, Outcome::profile},
        {"signed out, locked", false, 2, 100, true, Outcome::profile},
        {"locked, rich", true, 2, 1000, false, Outcome::previousFirst},
        {"locked, poor", true, 2, 0, true, Outcome::previousFirst},
        {"watch, poor", true, 0, 0, true, Outcome::video},
        {"buy, above", true, 1, 11, true, Outcome::purchase},
        {"buy, equal", true, 1, 10, false, Outcome::purchase},
        {"buy, below with placement", true, 1, 9, true, Outcome::tapjoy},
        {"buy, below without placement", true, 1, 9, false, Outcome::panel},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Load("1", 1, Lessons(3), c.balance);
        // The offerwall made its placements, the "NoCurrency" one loaded; or it never did.
        TapJoyManager::Instance().placementNoCurrency.Clear();
        if (c.placement) {
            // The order matters: InitTapjoy makes the placements while the offerwall counts as
            // connected, and only then is there a "NoCurrency" one to mark as ready.
            offerwall.connected = true;
            TapJoyManager::Instance().InitTapjoy();
            offerwall.Latest("NoCurrency")->ready = true;
        }
        // Switched after the load, because a signed-out load skips the user's lessons and item 0
        // would then not be watchable.
        SignedIn().BoolVar(c.signedIn);
        const std::size_t tapjoyBefore = offerwall.Count("show NoCurrency");
        TapLesson(c.lesson);

        // Each of the six outcomes is checked in each row, so a tap that does two things at once
        // fails too.
        EXPECT_EQ(Screen(), c.outcome == Outcome::profile ? "Login" : "Course");
        EXPECT_EQ(Toasts(Texts::signInFirst), c.outcome == Outcome::profile ? 1u : 0u);
        EXPECT_EQ(Toasts(Texts::buyPreviousLessonFirst), c.outcome == Outcome::previousFirst ? 1u : 0u);
        EXPECT_EQ(UIManager::Instance().IsYoutubeActive(), c.outcome == Outcome::video);
        EXPECT_EQ(Requests(purchasePath), c.outcome == Outcome::purchase ? 1u : 0u);
        EXPECT_EQ(offerwall.Count("show NoCurrency") - tapjoyBefore, c.outcome == Outcome::tapjoy ? 1u : 0u);
        EXPECT_EQ(PanelShown(), c.outcome == Outcome::panel);
        if (c.outcome == Outcome::purchase) {
            const HttpRequest* sent = http.FindLast(purchasePath);
            ASSERT_NE(sent, nullptr);
            EXPECT_EQ(sent->url, std::string(apiBase) + purchasePath + "L2");
            EXPECT_EQ(sent->method, "GET");
            EXPECT_TRUE(sent->body.empty());
            EXPECT_EQ(ScriptedHttpClient::HeaderValue(*sent, "Authorization"), "Bearer session-token");
            EXPECT_TRUE(LoaderShown());
            EXPECT_FALSE(InputBlocked());
        }
        if (c.outcome == Outcome::video) {
            EXPECT_TRUE(log.Contains("Lesson Video URL: https://www.youtube.com/watch?v=L1"));
            UIManager::Instance().CloseYoutubeVideo();
        }
        if (c.outcome == Outcome::panel) {
            EXPECT_EQ(NotificationsManager::Instance().alertPanelText->GetText(), Texts::notEnoughPoints);
            EXPECT_EQ(NotificationsManager::Instance().alertPanelButtonText->GetText(), Texts::goToPlatformsButton);
            UIManager::Instance().ClosePanel(*NotificationsManager::Instance().alertPanel);
        }
        SignedIn().BoolVar(true);
        GoTo("Home");
        Forget();
    }
}

TEST_F(LessonItemTest, TheNotEnoughPointsPanelLeadsToThePointsScreenAndIsHiddenByTheScene) {
    Load("1", 0, Lessons(2), 0);
    TapLesson(0);
    TapLesson(0);
    ASSERT_TRUE(PanelShown());
    Button& button = *NotificationsManager::Instance().alertPanelButton;
    EXPECT_EQ(button.clickedEvent.ListenerCount(), 1u) << "a second tap leaves one action";
    button.clickedEvent.Invoke();
    Frame();
    EXPECT_EQ(Screen(), "Offers");
    EXPECT_FALSE(PanelShown()) << "the scene binds the button to hide the panel too";
}

// After a purchase request: what each reply does to the states, the toasts and the loader.
TEST_F(LessonItemTest, PurchaseRepliesTable) {
    struct Case {
        const char* name;
        std::optional<std::string> body;  // none: no reply
        std::vector<LessonState> states;
        std::string toast;  // empty: none
    };
    // Bought means the message is exactly "Success": with status 500 it still counts, while
    // "success" is shown like any other text of the server. A reply without a message changes no
    // state and shows no toast. Buying the second of four lessons makes it watchable and the third
    // buyable; the fourth stays locked, since a purchase moves the chain on by one item.
    const std::vector<Case> cases = {
        {"Success", R"({"message":"Success"})", {W, W, B, L}, Texts::lessonBought},
        {"Success with status 500", R"({"message":"Success","status":0})", {W, W, B, L}, Texts::lessonBought},
        {"success in other case", R"({"message":"success"})", {W, B, L, L}, "success"},
        {"server's refusal", R"({"message":"نقاطك غير كافية"})", {W, B, L, L}, "نقاطك غير كافية"},
        {"no message", R"({"status":1})", {W, B, L, L}, ""},
        {"not JSON", std::string("Success"), {W, B, L, L}, genericFailureText},
        {"no reply", std::nullopt, {W, B, L, L}, genericFailureText},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Load("1", 1, Lessons(4), 50);
        TapLesson(1);
        ASSERT_TRUE(LoaderShown());
        if (c.body)
            Reply(purchasePath, *c.body, c.name == std::string("Success with status 500") ? 500 : 200);
        else
            NoReply(purchasePath);
        EXPECT_EQ(States(), c.states);
        EXPECT_EQ(system.toasts.size(), c.toast.empty() ? 0u : 1u);
        if (!c.toast.empty()) {
            EXPECT_EQ(Toasts(c.toast), 1u);
        }
        EXPECT_FALSE(LoaderShown());
        EXPECT_EQ(User().CurrencyBalance(), 50) << "the balance is the server's to change";
        GoTo("Home");
        Forget();
    }
}

TEST_F(LessonItemTest, BuyingTheLastLessonTurnsItToWatchWithNoNextItem) {
    // With two of three owned, the item at index 2 is both the buyable one and the last child, so
    // the reply finds no sibling to unlock.
    Load("1", 2, Lessons(3));
    TapLesson(2);
    Reply(purchasePath, R"({"message":"Success"})");
    EXPECT_EQ(States(), (std::vector<LessonState>{W, W, W}));
    EXPECT_EQ(Toasts(Texts::lessonBought), 1u);
    // The next purchase is tested against the balance as it was.
    TapLesson(2);
    EXPECT_TRUE(UIManager::Instance().IsYoutubeActive());
}

// The next item is the next sibling, whatever its order says.
TEST_F(LessonItemTest, APurchaseMakesTheNextSiblingBuyableNotTheNextOrder) {
    // Orders 1, 3, 2, 4 make the two readings differ: the next sibling has order 3, while the next
    // order sits at index 2. Index 1 becomes buyable and index 2 stays locked.
    nlohmann::json lessons = nlohmann::json::array({LessonJson(1), LessonJson(3), LessonJson(2), LessonJson(4)});
    Load("1", 0, lessons);
    ASSERT_EQ(States(), (std::vector<LessonState>{B, L, L, L}));
    TapLesson(0);
    Reply(purchasePath, R"({"message":"Success"})");
    EXPECT_EQ(States(), (std::vector<LessonState>{W, B, L, L}));
    EXPECT_EQ(Items()[1]->lesson.order, 3);
}

TEST_F(LessonItemTest, ItemsBeingDestroyedAreNobodysNextItem) {
    Load("1", 0, Lessons(2));
    LessonItemController* first = Items()[0];
    // The list is cleared and filled again within one frame: the old items are still
    // children until the frame ends.
    CourseScreen().ClearLessonsList();
    CourseScreen().DisplayLessons();
    ASSERT_EQ(CourseScreen().lessonsListUI->ChildCount(), 4u);
    // The old first item's sibling is being destroyed as well, so it does not count, and the
    // search does not run on to the new items either. Items() gives the two live ones of the four
    // children.
    EXPECT_EQ(first->NextItem(), nullptr);
    EXPECT_EQ(Items()[0]->NextItem(), Items()[1]);
}

// The user left before the reply came: the lesson was bought (or not) all the same.
TEST_F(LessonItemTest, APurchaseReplyWhoseItemIsGoneStillShowsItsToast) {
    for (const char* body : {R"({"message":"Success"})", R"({"message":"تم شراء الدرس من قبل"})"}) {
        SCOPED_TRACE(body);
        Load("1", 0, Lessons(2));
        TapLesson(0);
        GoTo("Home");
        Frame();
        ASSERT_TRUE(Items().empty());
        // Leaves the reply as the only source of the toast; the loader is then turned on so that
        // the reply can be seen to hide it.
        ForgetToasts();
        UIManager::Instance().EnableLoader(false);
        Reply(purchasePath, body);
        EXPECT_EQ(system.toasts.size(), 1u);
        EXPECT_EQ(system.toasts.back(), body == std::string(R"({"message":"Success"})") ? Texts::lessonBought
                                                                                       : "تم شراء الدرس من قبل");
        EXPECT_FALSE(LoaderShown());
        Forget();
    }
}

TEST_F(LessonItemTest, ARequestThatCannotBeBuiltShowsTheGenericToastAndHidesTheLoader) {
    Load("1", 0, Lessons(2));
    // Without a scheme separator and host no usable address comes out, so the tap fails before a
    // request is sent. The path is static and outlives this test, so it is put back right after
    // the tap.
    ClientManager::apiPath = "http";
    TapLesson(0);
    ClientManager::apiPath = apiBase;
    EXPECT_EQ(Requests(purchasePath), 0u);
    EXPECT_EQ(Toasts(), 1u);
    EXPECT_FALSE(LoaderShown());
    EXPECT_EQ(States(), (std::vector<LessonState>{B, L}));
}

TEST_F(LessonItemTest, TheLessonButtonTakesATapThroughThePointer) {
    Load("1", 0, Lessons(2), 0);
    SceneObject& button = Items()[1]->lessonButton->Object();
    // Scroll the lesson into view, as a user would.
    auto* scroll = engine.GetScene().Find("CourseScroll");
    ASSERT_NE(scroll, nullptr);
    engine.UpdateLayout();
    const Rect area = scroll->Rect().WorldRect();
    // One drag moves the pointer up in 8 steps of 20, 160 units in all, and the drags repeat until
    // the button's lower edge is inside the scroll area; y grows downwards. The limit of 20 drags
    // ends the loop if the list does not move.
    for (int i = 0; i < 20 && button.Rect().WorldRect().y + button.Rect().WorldRect().height > area.y + area.height; ++i) {
        const Vec2 from = area.Center();
        engine.QueuePointerDown(from);
        Frame();
        for (int step = 1; step <= 8; ++step) {
            engine.QueuePointerMove({from.x, from.y - 20.f * step});
            Frame();
        }
        engine.QueuePointerUp({from.x, from.y - 160});
        // Lets the list come to rest before the layout is measured again for the loop's condition.
        Frames(60);
        engine.UpdateLayout();
    }
    Tap(button);
    EXPECT_EQ(Toasts(Texts::buyPreviousLessonFirst), 1u);
}

}  // namespace
