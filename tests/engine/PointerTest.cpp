/*
 * Checks how queued pointer input becomes handler calls, and the geometry, pooling and row layout
 * around it. The pointer tests share a fixture with one button whose Probe logs each handler call
 * by name. Input is queued with screen positions and takes effect in the next RunFrame, so a whole
 * gesture can be played in one frame. The later tests build their own Engine and check rectangles,
 * reuse of pooled items and a right-to-left row.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/Engine.h"
#include "engine/ItemPool.h"
#include "engine/ui/Image.h"
#include "engine/ui/LayoutGroup.h"

namespace {

// Implements press, release, click and drag handlers together, so the order of calls across the
// kinds shows up in one list.
class Probe : public Component,
              public IPointerDownHandler,
              public IPointerUpHandler,
              public IPointerClickHandler,
              public IBeginDragHandler,
              public IDragHandler,
              public IEndDragHandler {
public:
    std::vector<std::string> calls;
    Vec2 lastDelta;
    void OnPointerDown(PointerEventData&) override { calls.push_back("down"); }
    void OnPointerUp(PointerEventData&) override { calls.push_back("up"); }
    void OnPointerClick(PointerEventData&) override { calls.push_back("click"); }
    void OnBeginDrag(PointerEventData& e) override {
        calls.push_back("begin");
        lastDelta = e.delta;
    }
    void OnDrag(PointerEventData& e) override {
        calls.push_back("drag");
        lastDelta = e.delta;
    }
    void OnEndDrag(PointerEventData&) override { calls.push_back("end"); }
};

// The members depend on their order: scene is taken from engine, button from scene and probe from
// button.
struct PointerFixture : ::testing::Test {
    Engine engine;
    Scene& scene = engine.GetScene();
    SceneObject& button = scene.CreateObject("Button");
    Probe& probe = button.AddComponent<Probe>();

    PointerFixture() {
        // The button covers x 10 to 110 and y 10 to 60, so {50, 30} lies inside it.
        button.Rect().SetFrame(10, 10, 100, 50);
        button.AddComponent<Image>();
    }
    // Queues press and release at one point, then handles both in a single frame.
    void Tap(Vec2 p) {
        engine.QueuePointerDown(p);
        engine.QueuePointerUp(p);
        engine.RunFrame(0.016);
    }
    using Calls = std::vector<std::string>;
};

TEST_F(PointerFixture, TapPressesReleasesAndClicks) {
    Tap({50, 30});
    EXPECT_EQ(probe.calls, (Calls{"down", "up", "click"}));
}

TEST_F(PointerFixture, ReleaseElsewhereStillGoesToThePressedObjectButIsNoClick) {
    engine.QueuePointerDown({50, 30});
    // {300, 300} is outside the button, yet the release goes to the object that took the press.
    engine.QueuePointerUp({300, 300});
    engine.RunFrame(0.016);
    EXPECT_EQ(probe.calls, (Calls{"down", "up"}));
}

TEST_F(PointerFixture, ChildWithoutHandlersPassesTheTapToItsAncestor) {
    auto& label = button.CreateChild("Label");
    label.Rect().SetFrame(0, 0, 20, 20);
    label.AddComponent<Image>();
    // The label covers 10 to 30 on both axes, on top of the button, so {15, 15} lands on it first.
    // It has no handlers and the button receives the tap.
    Tap({15, 15});
    EXPECT_EQ(probe.calls, (Calls{"down", "up", "click"}));
}

TEST_F(PointerFixture, InputBlockerOnTopSwallowsTapsAndHiddenBlockerDoesNot) {
    auto& blocker = scene.CreateObject("InputBlocker");
    blocker.Rect().Stretch();
    // A fully transparent image still takes the pointer; only deactivating the object lets taps
    // through.
    blocker.AddComponent<Image>().SetColor({0, 0, 0, 0});
    Tap({50, 30});
    EXPECT_TRUE(probe.calls.empty());
    blocker.SetActive(false);
    Tap({50, 30});
    EXPECT_EQ(probe.calls, (Calls{"down", "up", "click"}));
}

TEST_F(PointerFixture, MovementPastTheThresholdBecomesADragAndCancelsTheClick) {
    engine.QueuePointerDown({50, 30});
    // Two units of movement cause no call. The move to x = 70 passes the threshold and yields both
    // begin and drag.
    engine.QueuePointerMove({52, 30});
    engine.QueuePointerMove({70, 30});
    engine.QueuePointerMove({80, 35});
    engine.QueuePointerUp({80, 35});
    engine.RunFrame(0.016);
    // On release, up comes before end, and no click follows a drag.
    EXPECT_EQ(probe.calls, (Calls{"down", "begin", "drag", "drag", "up", "end"}));
    // The delta is measured from the previous move: {80 - 70, 35 - 30}.
    EXPECT_EQ(probe.lastDelta, (Vec2{10, 5}));
}

TEST_F(PointerFixture, ClippingParentHidesChildrenOutsideItFromHitTests) {
    auto& viewport = scene.CreateObject("Viewport");
    viewport.Rect().SetFrame(200, 0, 100, 100);
    viewport.SetClipsChildren(true);
    auto& item = viewport.CreateChild("Item");
    item.Rect().SetFrame(0, 150, 100, 50);  // below the viewport
    item.AddComponent<Image>();
    // The item covers y 150 to 200 and contains the point, but the viewport ends at y = 100, so
    // the clipped part cannot be hit.
    EXPECT_EQ(engine.Pointer().HitTest({250, 170}), nullptr);
    item.Rect().SetFrame(0, 20, 100, 50);
    EXPECT_EQ(engine.Pointer().HitTest({250, 30}), &item);
}

TEST(RectTransformTest, ScreenPointToLocalIsMeasuredFromThePivot) {
    Engine engine;
    auto& parent = engine.GetScene().CreateObject("Parent");
    parent.Rect().SetFrame(100, 200, 200, 100);
    auto& child = parent.CreateChild("Child");
    child.Rect().SetAnchors({0.5f, 0.5f}, {0.5f, 0.5f});
    child.Rect().SetPivot({0, 0.5f});
    child.Rect().SetSizeDelta({80, 20});
    child.Rect().SetAnchoredPosition({-40, 0});
    // The parent's centre is {200, 250}. Moving 40 left puts the child's pivot at {160, 250}; that
    // pivot is the middle of the left edge, so the top is 250 - 10 = 240.
    EXPECT_EQ(child.Rect().WorldRect(), (Rect{160, 240, 80, 20}));
    // Relative to the pivot: {180 - 160, 250 - 250}.
    EXPECT_EQ(child.Rect().ScreenPointToLocalPoint({180, 250}), (Vec2{20, 0}));
    auto& stretched = parent.CreateChild("Stretched");
    stretched.Rect().Stretch(10, 5, 10, 5);
    // Insets of 10 at the sides and 5 at top and bottom leave 200 - 20 by 100 - 10.
    EXPECT_EQ(stretched.Rect().WorldRect(), (Rect{110, 205, 180, 90}));
}

TEST(ItemPoolTest, GivenBackItemsAreReusedAndOnlyPooledItemsGoBack) {
    Engine engine;
    Scene& scene = engine.GetScene();
    auto& pool = scene.CreateObject("ItemPool").AddComponent<ItemPool>();
    int built = 0;
    // Runs once for each newly built item, so built tells building apart from reuse.
    pool.RegisterTemplate("Row", [&](SceneObject& o) {
        ++built;
        o.Rect().SetFrame(0, 0, 100, 30);
    });
    auto& list = scene.CreateObject("List");
    auto& own = list.CreateChild("NotPooled");
    EXPECT_EQ(pool.Take("Missing", list), nullptr);
    SceneObject* a = pool.Take("Row", list);
    SceneObject* b = pool.Take("Row", list);
    ASSERT_TRUE(a && b);
    // Both rows leave the list and turn inactive; the child that was not taken from the pool
    // stays.
    pool.GiveBackChildrenOf(list);
    EXPECT_EQ(list.ChildCount(), 1u);
    EXPECT_EQ(&list.Child(0), &own);
    EXPECT_FALSE(a->ActiveSelf());
    SceneObject* again = pool.Take("Row", list);
    EXPECT_TRUE(again == a || again == b);
    // The third Take is served from the two returned rows, so the builder did not run again.
    EXPECT_EQ(built, 2);
    EXPECT_TRUE(again->ActiveInHierarchy());
    pool.GiveBackAll();
    EXPECT_TRUE(pool.TakenItems().empty());
}

TEST(LayoutGroupTest, RightToLeftRowStartsAtTheRightAndFitsItsWidth) {
    Engine engine;
    auto& row = engine.GetScene().CreateObject("Row");
    row.Rect().SetFrame(0, 0, 0, 50);
    auto& layout = row.AddComponent<LayoutGroup>();
    layout.direction = LayoutDirection::horizontal;
    layout.rightToLeft = true;
    layout.spacing = 10;
    layout.fitContent = true;
    auto& first = row.CreateChild("First");
    first.Rect().SetFrame(0, 0, 100, 50);
    auto& second = row.CreateChild("Second");
    second.Rect().SetFrame(0, 0, 60, 50);
    engine.RunFrame(0.016);
    // 100 + 10 + 60 = 170, although the row starts with width 0. The first child ends at the right
    // edge, at 170 - 100 = 70, and the second at 70 - 10 - 60 = 0.
    EXPECT_FLOAT_EQ(row.Rect().Width(), 170);
    EXPECT_FLOAT_EQ(first.Rect().WorldRect().x, 70);
    EXPECT_FLOAT_EQ(second.Rect().WorldRect().x, 0);
}

}  // namespace
