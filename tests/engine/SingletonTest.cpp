/*
 * Checks which SampleManager Instance() returns as managers come alive, are duplicated, removed or
 * looked up early. Each test builds its own Engine and Scene, while the lookups are static calls
 * that take neither. Removal waits for the end of a frame, so tests run one before checking what
 * is left.
 */
#include <gtest/gtest.h>

#include "engine/Engine.h"
#include "engine/Singleton.h"

namespace {

class SampleManager final : public Singleton<SampleManager> {
public:
    // The base step runs first and control comes back here even for a duplicate, which is why
    // ownStepsRan is set on it too.
    void Awake() override {
        Singleton::Awake();
        ownStepsRan = true;
    }
    bool ownStepsRan = false;
};

TEST(SingletonTest, FirstToComeAliveStaysDuplicateRemovesItselfAtEndOfFrame) {
    Engine engine;
    Scene& scene = engine.GetScene();
    auto& first = scene.CreateObject("First").AddComponent<SampleManager>();
    auto& second = scene.CreateObject("Second").AddComponent<SampleManager>();
    EXPECT_TRUE(second.ownStepsRan) << "a duplicate's own come-alive steps still run";
    EXPECT_EQ(&SampleManager::Instance(), &first);
    // A Ref can be asked after the removal, when the plain reference second would dangle.
    Ref<SceneObject> duplicate(&second.Object());
    EXPECT_TRUE(duplicate) << "still there until the end of the frame";
    engine.RunFrame(0.016);
    EXPECT_FALSE(duplicate);
    EXPECT_EQ(&SampleManager::Instance(), &first);
}

TEST(SingletonTest, LookupAfterRemovalFindsAnotherOrCreatesOneNamedAfterTheKind) {
    Engine engine;
    Scene& scene = engine.GetScene();
    auto& first = scene.CreateObject("First").AddComponent<SampleManager>();
    EXPECT_EQ(&SampleManager::Instance(), &first);
    scene.Destroy(first.Object());
    engine.RunFrame(0.016);
    // No manager is left in the scene, so the lookup has to create an object for one.
    SampleManager& created = SampleManager::Instance();
    EXPECT_EQ(created.Object().Name(), "SampleManager");
    EXPECT_TRUE(created.ownStepsRan) << "a created manager comes alive at once";
    EXPECT_EQ(&SampleManager::Instance(), &created);
}

TEST(SingletonTest, LookupDuringLoadKeepsTheFoundManagerWhenItComesAlive) {
    Engine engine;
    SampleManager* placed = nullptr;
    SampleManager* looked = nullptr;
    engine.GetScene().Load([&](Scene& scene) {
        placed = &scene.CreateObject("Placed").AddComponent<SampleManager>();
        // Awake is still held back during Load, so this lookup has to find the placed manager in
        // the scene. When its Awake runs later, it meets itself as the known instance and must not
        // count as a duplicate.
        looked = &SampleManager::Instance();
    });
    EXPECT_EQ(placed, looked);
    engine.RunFrame(0.016);
    EXPECT_NE(engine.GetScene().Find("Placed"), nullptr) << "it must not remove itself";
    EXPECT_EQ(&SampleManager::Instance(), placed);
}

TEST(SingletonTest, LiveInstanceDoesNotSearchOrCreate) {
    Engine engine;
    // Unlike Instance(), this gives null when there is no manager and leaves the scene empty.
    EXPECT_EQ(SampleManager::LiveInstance(), nullptr);
    EXPECT_EQ(engine.GetScene().RootCount(), 0u);
}

}  // namespace
