/*
 * Raises alerts through the NotificationsManager singleton and checks what reaches the user. Each
 * test first loads a scene holding the manager, then calls ShowAlert and reads either the recorded
 * toasts or the log.
 */
#include "tests/app/core/CoreFixture.h"

#include "app/core/NotificationsManager.h"
#include "app/core/Texts.h"

namespace {

using NotificationsManagerTest = CoreFixture;

TEST_F(NotificationsManagerTest, ShowAlertToastsOnlyTheText) {
    Load([](Scene& scene) { scene.CreateObject("NotificationsManager").AddComponent<NotificationsManager>(); });
    struct Case {
        std::string text;
        std::string title;
    };
    const Case cases[] = {
        {Texts::genericFailure, Texts::warningTitle},
        {Texts::purchaseSucceeded, Texts::congratulationsTitle},
        {"", Texts::warningTitle},
        {"server says no", ""},
    };
    for (const Case& c : cases) {
        // Emptied for each case, so the comparison demands exactly one toast holding the text; a
        // title or button label in it would fail, even where the text is empty.
        system.toasts.clear();
        NotificationsManager::Instance().ShowAlert(c.text, c.title, Texts::okButton);
        EXPECT_EQ(system.toasts, std::vector<std::string>{c.text});
    }
}

TEST_F(NotificationsManagerTest, ShowAlertWithoutSystemServicesOnlyLogs) {
    Load([](Scene& scene) { scene.CreateObject("NotificationsManager").AddComponent<NotificationsManager>(); });
    engine.GetScene().FindObjectOfType<AppServices>(true)->system = nullptr;
    NotificationsManager::Instance().ShowAlert("x", Texts::warningTitle, Texts::okButton);
    EXPECT_TRUE(log.Contains("Toast not shown"));
}

}
