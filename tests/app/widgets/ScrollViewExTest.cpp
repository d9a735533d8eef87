/*
 * Checks how a scroll view nested in other drag handlers shares a drag with them. The press is
 * always passed up, and the first movement then decides whether the view scrolls itself or hands
 * the begin, drag and end steps to its ancestors. That choice holds until the release, when
 * routeToParent is cleared for the next drag. NestedScene builds a list inside a page, and
 * DragRecorder components on the ancestors log what reaches them.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "WidgetScene.h"
#include "app/widgets/ScrollViewEx.h"

namespace {

using Log = std::vector<std::string>;

// Stands for whatever an ancestor does with drags: notes each step it is handed.
class DragRecorder : public Component,
                     public IInitializePotentialDragHandler,
                     public IBeginDragHandler,
                     public IDragHandler,
                     public IEndDragHandler {
public:
    std::string label;
    // Not owned, and used without a null check, so it must be set before the first pointer event.
    // Record does that.
    Log* log = nullptr;
    // Sum of the deltas handed over, which equals the pointer's whole travel only if no drag step
    // was lost.
    Vec2 moved;
    void OnInitializePotentialDrag(PointerEventData&) override { log->push_back(label + ":potential"); }
    void OnBeginDrag(PointerEventData&) override { log->push_back(label + ":begin"); }
    void OnDrag(PointerEventData& e) override {
        log->push_back(label + ":drag");
        moved = moved + e.delta;
    }
    void OnEndDrag(PointerEventData&) override { log->push_back(label + ":end"); }
};

// The members are built in the order they are declared and each uses those above it, so they must
// not be rearranged.
struct NestedScene : WidgetScene {
    SceneObject& page = Box("Page", {0, 0, 360, 640});
    SceneObject& list = Box("List", {0, 100, 360, 120}, &page);
    SceneObject& listContent = scene.CreateObject("ListContent", &list);
    ScrollViewEx& view = list.AddComponent<ScrollViewEx>();

    NestedScene(bool horizontal, bool vertical) {
        // Larger than the list's 360 by 120 on both axes, so there is room to scroll whichever
        // axes a test enables.
        listContent.Rect().SetFrame(0, 0, 1000, 1000);
        view.content.Reset(&listContent);
        view.horizontal = horizontal;
        view.vertical = vertical;
    }
    // Calling it again on the same object adds a second recorder. They are notified in the order
    // they were added.
    DragRecorder& Record(SceneObject& on, const std::string& label) {
        auto& r = on.AddComponent<DragRecorder>();
        r.label = label;
        r.log = &log;
        return r;
    }
    // A point on the list, which covers y 100..220 of the page.
    static constexpr Vec2 start{180, 160};
    Vec2 ListOffset() const { return listContent.Rect().AnchoredPosition(); }
};

// The larger component of the first movement picks an axis, and the view keeps the drag if it
// scrolls along that axis. An exact diagonal has no larger component and stays with the view, even
// with a view that scrolls on neither axis.
TEST(ScrollViewEx, BeginDragDecidesByTheFirstMovementAndTheViewsAxes) {
    enum Route { own, ancestors };
    struct Direction {
        const char* what;
        Vec2 delta;
    };
    // Leftwards and upwards, so a view that keeps the drag can move its content.
    const Direction sideways{"sideways", {-30, -4}}, upDown{"up-down", {-4, -30}}, diagonal{"diagonal", {-20, -20}};
    struct Case {
        bool horizontal, vertical;
        Direction direction;
        Route route;
    };
    const Case cases[] = {
        {true, true, sideways, own},        {true, true, upDown, own},        {true, true, diagonal, own},
        {true, false, sideways, own},       {true, false, upDown, ancestors}, {true, false, diagonal, own},
        {false, true, sideways, ancestors}, {false, true, upDown, own},       {false, true, diagonal, own},
        {false, false, sideways, ancestors}, {false, false, upDown, ancestors}, {false, false, diagonal, own},
    };
    for (const Case& c : cases) {
        const std::string what = std::string(c.direction.what) + " on a view scrolling" +
                                 (c.horizontal ? " X" : "") + (c.vertical ? " Y" : "") +
                                 (!c.horizontal && !c.vertical ? " nothing" : "");
        NestedScene s(c.horizontal, c.vertical);
        s.Record(s.page, "page");
        s.Press(s.start);
        EXPECT_EQ(s.log, (Log{"page:potential"})) << what << ": every press reaches the ancestors";
        // The deciding step: it produces the begin and also the first drag, which is why two moves
        // lead to two "page:drag" entries below.
        s.Move(s.start + c.direction.delta);
        EXPECT_EQ(s.view.routeToParent, c.route == ancestors) << what;
        EXPECT_EQ(s.view.IsDragging(), c.route == own) << what;
        s.Move(s.start + c.direction.delta * 2);
        s.Release(s.start + c.direction.delta * 2);
        EXPECT_FALSE(s.view.routeToParent) << what << ": cleared at the end of the drag";
        if (c.route == ancestors) {
            EXPECT_EQ(s.log, (Log{"page:potential", "page:begin", "page:drag", "page:drag", "page:end"})) << what;
            EXPECT_EQ(s.ListOffset(), (Vec2{0, 0})) << what;
        } else {
            EXPECT_EQ(s.log, (Log{"page:potential"})) << what;
            // The content follows the pointer's whole travel on the enabled axes only. Sideways,
            // (-30, -4) twice gives (-60, -8) with both axes on and (-60, 0) with X alone.
            const Vec2 expected{c.horizontal ? c.direction.delta.x * 2 : 0, c.vertical ? c.direction.delta.y * 2 : 0};
            EXPECT_EQ(s.ListOffset(), expected) << what;
        }
    }
}

TEST(ScrollViewEx, SidewaysListInsideAnUpDownPage) {
    NestedScene s(true, false);
    SceneObject& pageContent = s.scene.CreateObject("PageContent", &s.page);
    pageContent.Rect().SetFrame(0, 0, 360, 2000);
    // The page scrolls up and down; the list lives in the page's viewport for simplicity.
    auto& pageView = s.page.AddComponent<ScrollView>();
    pageView.content.Reset(&pageContent);
    pageView.horizontal = false;
    pageView.vertical = true;
    // Sits on the same object as the page's ScrollView, so it shows the raw steps while the scroll
    // view shows what it made of them.
    DragRecorder& recorder = s.Record(s.page, "page");

    // An up-down drag started on the list scrolls the page, and it stays with the page
    // when the pointer turns sideways.
    s.Press(s.start);
    s.Move(s.start + Vec2{0, -30});
    s.Move(s.start + Vec2{-80, -30});
    s.Move(s.start + Vec2{-160, -40});
    EXPECT_TRUE(s.view.routeToParent);
    // The page scrolls on Y alone and takes -40 of the total (-160, -40). The recorder still sees
    // the sideways part, which proves that turning sideways did not give the drag back to the
    // list.
    EXPECT_EQ(pageContent.Rect().AnchoredPosition(), (Vec2{0, -40}));
    EXPECT_EQ(recorder.moved, (Vec2{-160, -40})) << "every step went to the page";
    EXPECT_EQ(s.ListOffset(), (Vec2{0, 0}));
    s.Release(s.start + Vec2{-160, -40});
    EXPECT_FALSE(s.view.routeToParent);

    // The next drag is decided afresh: sideways scrolls the list.
    s.log.clear();
    s.Press(s.start);
    s.Move(s.start + Vec2{-30, 0});
    // Now the list owns the drag: it takes -50 on X and drops the -20 on Y, and the page stays at
    // the -40 it had.
    s.Move(s.start + Vec2{-50, -20});
    s.Release(s.start + Vec2{-50, -20});
    EXPECT_EQ(s.ListOffset(), (Vec2{-50, 0}));
    EXPECT_EQ(pageContent.Rect().AnchoredPosition(), (Vec2{0, -40}));
    EXPECT_EQ(s.log, (Log{"page:potential"}));
}

// Routing does not stop at the first handler. Each step visits the parent's components in turn and
// then the object above, before the next step begins.
TEST(ScrollViewEx, RoutedDragReachesEveryHandlingComponentOfEveryAncestor) {
    NestedScene s(true, false);
    // A page inside a pager: the list's parent has two handling components, and the
    // pager above it one more.
    SceneObject& pager = s.Box("Pager", {0, 0, 360, 640});
    // The page is moved under the pager after both were built, so the ancestors must be found from
    // the current hierarchy.
    s.page.SetParent(&pager);
    s.Record(s.page, "page");
    s.Record(s.page, "page2");
    s.Record(pager, "pager");

    s.Press(s.start);
    s.Move(s.start + Vec2{0, -30});
    s.Release(s.start + Vec2{0, -30});
    EXPECT_EQ(s.log, (Log{"page:potential", "page2:potential", "pager:potential", "page:begin", "page2:begin",
                          "pager:begin", "page:drag", "page2:drag", "pager:drag", "page:end", "page2:end",
                          "pager:end"}));
}

// The first movement gives the drag away even though nobody is there to take it. The later
// sideways part of -40 does not bring it back, so the list stays put.
TEST(ScrollViewEx, RoutedDragWithNoHandlingAncestorMovesNothing) {
    NestedScene s(true, false);
    s.Press(s.start);
    s.Move(s.start + Vec2{0, -30});
    s.Move(s.start + Vec2{-40, -60});
    s.Release(s.start + Vec2{-40, -60});
    EXPECT_EQ(s.ListOffset(), (Vec2{0, 0}));
    EXPECT_FALSE(s.view.routeToParent);
}

// A disabled recorder gets none of the steps, not even the initial one sent on the press, while
// its enabled neighbour on the same object gets them all.
TEST(ScrollViewEx, DisabledAncestorComponentIsNotHandedTheDrag) {
    NestedScene s(true, false);
    s.Record(s.page, "page");
    s.Record(s.page, "off").SetEnabled(false);
    s.Press(s.start);
    s.Move(s.start + Vec2{0, -30});
    s.Release(s.start + Vec2{0, -30});
    EXPECT_EQ(s.log, (Log{"page:potential", "page:begin", "page:drag", "page:end"}));
}

}  // namespace
