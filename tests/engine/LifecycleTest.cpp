/*
 * Runs small scenes through an engine frame by frame and compares the component steps they log
 * with the expected sequence. Components write "label:step" strings through a file-wide pointer to
 * the fixture's log, and a test empties that log between actions, so each comparison covers only
 * what happened since the previous one. The cases cover first frames, batched loading, inactive
 * parents, tree queries, weak references and removal. Removal takes two stages: an object is
 * queued first and ends during the next frame run, so its references stay usable in between.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <string>
#include <vector>

#include "engine/Engine.h"

namespace {

// Null except while a fixture is set up. Recorders reach the log through this pointer because the
// engine calls their steps without any test context.
std::vector<std::string>* journal = nullptr;

class Recorder : public Component {
public:
    explicit Recorder(std::string label) : label(std::move(label)) {}
    void Awake() override { Note("awake"); }
    void OnEnable() override { Note("enable"); }
    void OnDisable() override { Note("disable"); }
    void Start() override { Note("start"); }
    void Update() override { Note("update"); }
    void OnDestroy() override { Note("destroy"); }
    std::string label;

private:
    void Note(const char* step) {
        // The null check matters during teardown: components that end after the fixture has let go
        // of its log must not write to it.
        if (journal) journal->push_back(label + ":" + step);
    }
};

class LifecycleTest : public ::testing::Test {
protected:
    void SetUp() override { journal = &log; }
    void TearDown() override { journal = nullptr; }
    // The log is declared after the engine, so it is destroyed first. Clearing the pointer here as
    // well as in TearDown keeps recorders that end with the engine from writing to a destroyed
    // vector.
    ~LifecycleTest() override { journal = nullptr; }
    // Hands over the steps logged so far and leaves the log empty, so the next comparison starts
    // from nothing. Calling it without using the result simply discards earlier steps.
    std::vector<std::string> Take() { return std::exchange(log, {}); }
    Engine engine;
    std::vector<std::string> log;
};

using Steps = std::vector<std::string>;

TEST_F(LifecycleTest, StepsRunInOrderAcrossFrames) {
    auto& object = engine.GetScene().CreateObject("A");
    object.AddComponent<Recorder>("a");
    EXPECT_EQ(Take(), (Steps{"a:awake", "a:enable"}));
    engine.RunFrame(0.016);
    // Start comes with the first frame and not with AddComponent, and it precedes the first update
    // within that same frame.
    EXPECT_EQ(Take(), (Steps{"a:start", "a:update"}));
    engine.RunFrame(0.016);
    EXPECT_EQ(Take(), (Steps{"a:update"}));
    engine.GetScene().Destroy(object);
    EXPECT_EQ(Take(), Steps{}) << "removal waits for the end of the frame";
    engine.RunFrame(0.016);
    // The list holds no "a:update": an object already queued when the frame begins gets only its
    // ending steps.
    EXPECT_EQ(Take(), (Steps{"a:disable", "a:destroy"})) << "no frame step once marked for removal";
}

TEST_F(LifecycleTest, LoadHoldsComeAliveStepsUntilTheSceneIsBuilt) {
    Recorder* second = nullptr;
    engine.GetScene().Load([&](Scene& scene) {
        scene.CreateObject("A").AddComponent<Recorder>("a");
        second = &scene.CreateObject("B").AddComponent<Recorder>("b");
        // The component was created as "b", yet the expected steps say "b2": Awake must wait until
        // the callback has returned, not just until AddComponent has.
        second->label = "b2";  // a field set after creation is in place when Awake runs
        EXPECT_TRUE(log.empty());
    });
    EXPECT_EQ(Take(), (Steps{"a:awake", "a:enable", "b2:awake", "b2:enable"}));
}

TEST_F(LifecycleTest, InactiveObjectsComeAliveWhenFirstShown) {
    auto& parent = engine.GetScene().CreateObject("Panel");
    parent.SetActive(false);
    // The child's own flag is never touched; its inactive parent alone holds back awake and
    // enable.
    parent.CreateChild("Child").AddComponent<Recorder>("c");
    engine.RunFrame(0.016);
    EXPECT_EQ(Take(), Steps{});
    parent.SetActive(true);
    EXPECT_EQ(Take(), (Steps{"c:awake", "c:enable"}));
    engine.RunFrame(0.016);
    EXPECT_EQ(Take(), (Steps{"c:start", "c:update"}));
    parent.SetActive(false);
    EXPECT_EQ(Take(), (Steps{"c:disable"}));
    engine.RunFrame(0.016);
    EXPECT_EQ(Take(), Steps{}) << "no per-frame step while inactive";
}

TEST_F(LifecycleTest, TreeQueriesFollowTreeOrderAndActiveFlags) {
    Scene& scene = engine.GetScene();
    auto& root = scene.CreateObject("Root");
    auto& first = root.CreateChild("First");
    auto& deep = first.CreateChild("Deep");
    auto& second = root.CreateChild("Second");
    auto* r1 = &deep.AddComponent<Recorder>("deep");
    auto* r2 = &second.AddComponent<Recorder>("second");
    auto* r0 = &root.AddComponent<Recorder>("root");
    auto all = root.GetComponentsInChildren<Recorder>();
    // Components were added in the order deep, second, root, but the result puts a parent before
    // its children and finishes First's branch before Second.
    EXPECT_EQ(all, (std::vector<Recorder*>{r0, r1, r2}));
    first.SetActive(false);
    // Deep drops out although only First was switched off: an inactive ancestor hides the whole
    // branch. Passing true brings it back, giving three again.
    EXPECT_EQ(root.GetComponentsInChildren<Recorder>(), (std::vector<Recorder*>{r0, r2}));
    EXPECT_EQ(root.GetComponentsInChildren<Recorder>(true).size(), 3u);
    EXPECT_EQ(scene.FindObjectsOfType<Recorder>(), (std::vector<Recorder*>{r0, r2}));
    EXPECT_EQ(deep.GetComponentInParent<Recorder>(), r1);
    // First has no Recorder of its own, so the search climbs to Root. Deep, checked just before,
    // finds its own component first and stops there.
    EXPECT_EQ(first.GetComponentInParent<Recorder>(), r0);
    EXPECT_EQ(scene.Find("Deep"), nullptr);
    EXPECT_EQ(scene.Find("Deep", true), &deep);
}

TEST_F(LifecycleTest, ReferencesToRemovedObjectsReadAsNone) {
    auto& object = engine.GetScene().CreateObject("Gone");
    Ref<SceneObject> ref(&object);
    Ref<Recorder> comp(&object.AddComponent<Recorder>("g"));
    engine.GetScene().Destroy(object);
    // Being queued is not being gone: the reference holds until the frame has carried out the
    // removal.
    EXPECT_TRUE(ref);
    engine.RunFrame(0.016);
    EXPECT_FALSE(ref);
    EXPECT_FALSE(comp);
}

// Removals queued in one frame, in any order and nesting: each removed component ends
// once, the kept siblings keep their order, and the kept components still update.
TEST_F(LifecycleTest, RemovalsOfOneFrameEndEachOnceAndKeepTheRest) {
    struct Case {
        const char* name;
        std::vector<std::string> removed;  // in queue order; "P/x" is x under P
        Steps ends;
        std::vector<std::string> kept;
    };
    const std::vector<Case> cases = {
        {"every other sibling", {"b", "d"}, {"b:disable", "b:destroy", "d:disable", "d:destroy"}, {"a", "c", "P"}},
        {"a child before its parent", {"P/x", "P"}, {"x:disable", "x:destroy", "P:disable", "P:destroy"}, {"a", "b", "c", "d"}},
        {"a parent before its child", {"P", "P/x"}, {"P:disable", "P:destroy", "x:disable", "x:destroy"}, {"a", "b", "c", "d"}},
        {"the same object twice", {"c", "c"}, {"c:disable", "c:destroy"}, {"a", "b", "d", "P"}},
        {"all of them", {"d", "a", "P", "c", "b"},
         {"d:disable", "d:destroy", "a:disable", "a:destroy", "P:disable", "P:destroy", "x:disable", "x:destroy",
          "c:disable", "c:destroy", "b:disable", "b:destroy"},
         {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A fresh engine per case keeps objects and queued removals from leaking into the next
        // one. The journal is still the fixture's.
        Engine local;
        Scene& scene = local.GetScene();
        SceneObject& list = scene.CreateObject("List");
        std::map<std::string, SceneObject*> objects;
        for (const char* n : {"a", "b", "c", "d", "P"}) {
            objects[n] = &list.CreateChild(n);
            objects[n]->AddComponent<Recorder>(n);
        }
        objects["P/x"] = &objects["P"]->CreateChild("x");
        objects["P/x"]->AddComponent<Recorder>("x");
        local.RunFrame(0.016);
        // Drops the awake, enable, start and update steps of the set-up, so only the removal frame
        // is compared.
        Take();
        // Every removal is queued before the frame runs, so the stored pointers are still valid
        // here, even for "c" named twice or for x after its parent P.
        for (const std::string& name : c.removed) scene.Destroy(*objects[name]);
        local.RunFrame(0.016);
        Steps ends = Take();
        // Kept components also update during the removal frame. Those steps are filtered out here,
        // since the kept ones are checked separately in the frame after.
        std::erase_if(ends, [](const std::string& step) { return step.ends_with(":update"); });
        EXPECT_EQ(ends, c.ends);
        std::vector<std::string> kept;
        for (SceneObject* child : list.Children()) kept.push_back(child->Name());
        EXPECT_EQ(kept, c.kept);
        local.RunFrame(0.016);
        Steps updates;
        for (const std::string& name : c.kept) updates.push_back(name + ":update");
        // The kept list names only direct children of List, so x is added by hand. P is the last
        // child, which puts x's update at the very end.
        if (std::find(c.kept.begin(), c.kept.end(), "P") != c.kept.end()) updates.push_back("x:update");
        EXPECT_EQ(Take(), updates);
    }
}

// Made during a frame's update step, after that frame's starts: one removed in the same
// frame is gone before the next frame's starts and never starts; the one kept starts then.
class Spawner : public Component {
public:
    void Update() override {
        // Spawning happens once; without the flag the second frame would create another pair and
        // its steps would spoil the comparison.
        if (done) return;
        done = true;
        SceneObject& gone = GetScene().CreateObject("Gone");
        gone.AddComponent<Recorder>("gone");
        GetScene().CreateObject("Kept").AddComponent<Recorder>("kept");
        GetScene().Destroy(gone);
    }
    bool done = false;
};

TEST_F(LifecycleTest, ARemovedComponentWaitingForItsStartNeverStarts) {
    engine.GetScene().CreateObject("Spawner").AddComponent<Spawner>();
    engine.RunFrame(0.016);
    // Both new components wake at once inside the update step, but neither starts or updates in
    // this frame. The removed one ends after "kept" has woken, because the queue is handled at the
    // end of the frame.
    EXPECT_EQ(Take(), (Steps{"gone:awake", "gone:enable", "kept:awake", "kept:enable", "gone:disable", "gone:destroy"}));
    EXPECT_EQ(engine.GetScene().Find("Gone"), nullptr);
    engine.RunFrame(0.016);
    EXPECT_EQ(Take(), (Steps{"kept:start", "kept:update"}));
}

}  // namespace
