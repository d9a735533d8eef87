#include "tests/app/core/CoreFixture.h"

#include "app/core/NavigationController.h"
#include "app/core/UIManager.h"

namespace {

using SingletonTest = CoreFixture;

TEST_F(SingletonTest, TheFirstOfTwoComesAliveAndTheSecondRemovesItsObjectAtTheEndOfTheFrame) {
    NavigationController* first = nullptr;
    NavigationController* second = nullptr;
    Load([&](Scene& scene) {
        first = &scene.CreateObject("First").AddComponent<NavigationController>();
        second = &scene.CreateObject("Second").AddComponent<NavigationController>();
    });
    EXPECT_EQ(NavigationController::LiveInstance(), first);
    // Its own come-alive step ran: it recorded the login screen as current.
    EXPECT_TRUE(second->HasAwoken());
    EXPECT_EQ(second->currentScreenName, "Login");
    Ref<SceneObject> duplicate(&second->Object());
    EXPECT_TRUE(duplicate);  // removed only at the end of the frame
    Frame();
    EXPECT_FALSE(duplicate);
    EXPECT_EQ(&NavigationController::Instance(), first);
}

TEST_F(SingletonTest, LookupAfterTheKnownObjectWasRemovedFindsAnotherActiveOne) {
    UIManager* first = nullptr;
    Load([&](Scene& scene) { first = &scene.CreateObject("First").AddComponent<UIManager>(); });
    ASSERT_EQ(&UIManager::Instance(), first);
    engine.GetScene().Destroy(first->Object());
    Frame();
    // Added after the known one went: it comes alive as the known one.
    UIManager& other = engine.GetScene().CreateObject("Other").AddComponent<UIManager>();
    EXPECT_EQ(&UIManager::Instance(), &other);
}

TEST_F(SingletonTest, LookupWithNoneLeftCreatesAnObjectNamedAfterTheKind) {
    UIManager* first = nullptr;
    Load([&](Scene& scene) { first = &scene.CreateObject("First").AddComponent<UIManager>(); });
    Ref<UIManager> removed(first);
    engine.GetScene().Destroy(first->Object());
    Frame();
    ASSERT_FALSE(removed);
    UIManager& created = UIManager::Instance();
    EXPECT_EQ(created.Object().Name(), "UIManager");
    EXPECT_TRUE(created.HasAwoken());
    EXPECT_EQ(&UIManager::Instance(), &created);
    EXPECT_EQ(engine.GetScene().FindAll("UIManager").size(), 1u);
}

TEST_F(SingletonTest, LookupWithALiveKnownInstanceDoesNotSearch) {
    NavigationController* known = nullptr;
    Load([&](Scene& scene) { known = &scene.CreateObject("Known").AddComponent<NavigationController>(); });
    // A search would skip an inactive object and create a new manager.
    known->Object().SetActive(false);
    EXPECT_EQ(&NavigationController::Instance(), known);
    EXPECT_EQ(engine.GetScene().FindAll("NavigationController", true).size(), 0u);
}

TEST_F(SingletonTest, ALookupBeforeTheManagerCameAliveKeepsItInPlace) {
    NavigationController* early = nullptr;
    UIManager* ui = nullptr;
    Load([&](Scene& scene) {
        ui = &scene.CreateObject("UI").AddComponent<UIManager>();
        early = &scene.CreateObject("Nav").AddComponent<NavigationController>();
        // Looked up while the scene is still being built, before its come-alive step.
        EXPECT_EQ(&NavigationController::Instance(), early);
    });
    EXPECT_TRUE(early->HasAwoken());
    Frame();
    EXPECT_NE(engine.GetScene().Find("Nav"), nullptr);
    EXPECT_EQ(&NavigationController::Instance(), early);
}

}
