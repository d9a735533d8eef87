#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>

#include "engine/Engine.h"
#include "engine/ui/Image.h"
#include "engine/ui/LayoutGroup.h"
#include "engine/ui/ScrollView.h"

namespace {

// A row of cards as a phone app shows it, inside a page that scrolls vertically:
// page > row scroll view > viewport > row list. A right-to-left row rests on its
// first card at the right edge; a left-to-right row on its first card at the left.
struct RowScene {
    static constexpr float viewWidth = 360, rowTop = 100, rowHeight = 128, cardWidth = 128;
    static constexpr int cardCount = 10;

    Engine engine;
    Scene& scene = engine.GetScene();
    SceneObject& page = scene.CreateObject("Page");
    ScrollView& pageView = page.AddComponent<ScrollView>();
    SceneObject& pageContent = page.CreateChild("PageContent");
    SceneObject& scroll = pageContent.CreateChild("RowScroll");
    ScrollView& view = scroll.AddComponent<ScrollView>();
    SceneObject& viewport = scroll.CreateChild("RowViewport");
    SceneObject& list = viewport.CreateChild("RowList");
    LayoutGroup& layout = list.AddComponent<LayoutGroup>();

    void Build(bool rightToLeft) {
        scene.SetScreenSize({viewWidth, 640});
        page.Rect().SetFrame(0, 0, viewWidth, 640);
        pageView.horizontal = false;
        pageView.vertical = true;
        pageView.content = &pageContent;
        // Taller than the page, so the page itself can scroll.
        pageContent.Rect().SetFrame(0, 0, viewWidth, 1200);
        scroll.Rect().SetFrame(0, rowTop, viewWidth, rowHeight);
        view.horizontal = true;
        view.vertical = false;
        view.content = &list;
        // The row's whole area takes the pointer, the gaps between cards included.
        scroll.AddComponent<Image>().SetColor({0, 0, 0, 0});
        viewport.Rect().Stretch();
        viewport.SetClipsChildren(true);
        if (rightToLeft) {
            list.Rect().SetAnchors({1, 0}, {1, 1});
            list.Rect().SetPivot({1, 0});
        } else {
            list.Rect().SetAnchors({0, 0}, {0, 1});
            list.Rect().SetPivot({0, 0});
        }
        list.Rect().SetAnchoredPosition({0, 0});
        list.Rect().SetSizeDelta({0, 0});
        layout.direction = LayoutDirection::horizontal;
        layout.rightToLeft = rightToLeft;
        layout.spacing = 8;
        layout.paddingLeft = layout.paddingRight = 8;
        layout.fitContent = true;
        for (int i = 0; i < cardCount; ++i) {
            SceneObject& card = list.CreateChild("Card" + std::to_string(i));
            card.Rect().SetFrame(0, 0, cardWidth, rowHeight);
            card.AddComponent<Image>();
        }
        engine.RunFrame(0.016);
    }

    Rect Row() const { return list.Rect().WorldRect(); }
    Rect View() const { return scroll.Rect().WorldRect(); }
    Rect Card(int i) const { return list.Child(static_cast<std::size_t>(i)).Rect().WorldRect(); }
    float RowWidth() const { return 16 + cardCount * cardWidth + (cardCount - 1) * 8; }

    // The row always covers the viewport: no gap opens at either side.
    void ExpectRowCoversView(const std::string& when) const {
        EXPECT_LE(Row().x, View().x + 0.01f) << when;
        EXPECT_GE(Row().Max().x, View().Max().x - 0.01f) << when;
    }
    bool CardFullyShown(int i) const {
        return Card(i).x >= View().x - 0.01f && Card(i).Max().x <= View().Max().x + 0.01f;
    }

    // Drags from the middle of the row by dx in steps, one frame per step.
    void Drag(float dx, float step = 40, bool rowCoversView = true) {
        Vec2 p{View().x + View().width / 2, View().y + rowHeight / 2};
        engine.QueuePointerDown(p);
        engine.RunFrame(0.016);
        float moved = 0;
        while (std::abs(moved) < std::abs(dx)) {
            float s = std::min(step, std::abs(dx) - std::abs(moved));
            moved += dx < 0 ? -s : s;
            engine.QueuePointerMove({p.x + moved, p.y});
            engine.RunFrame(0.016);
            if (rowCoversView) ExpectRowCoversView("while dragging by " + std::to_string(moved));
        }
        engine.QueuePointerUp({p.x + moved, p.y});
        engine.RunFrame(0.016);
    }
    void Wheel(Vec2 delta) {
        engine.QueueScroll({View().x + View().width / 2, View().y + rowHeight / 2}, delta);
        engine.RunFrame(0.016);
    }
};

TEST(ScrollViewRowTest, RightToLeftRowDragsToItsFarLeftEndAndBackWithinItsBounds) {
    RowScene s;
    s.Build(true);
    ASSERT_FLOAT_EQ(s.Row().width, s.RowWidth());
    EXPECT_FLOAT_EQ(s.Row().Max().x, s.View().Max().x);
    EXPECT_TRUE(s.CardFullyShown(0));
    EXPECT_FALSE(s.CardFullyShown(RowScene::cardCount - 1));

    // Dragging towards the first card does nothing at rest.
    s.Drag(-200);
    EXPECT_FLOAT_EQ(s.Row().Max().x, s.View().Max().x);

    // Far past the end: the row stops with its last card at the left edge.
    s.Drag(s.RowWidth() * 2);
    EXPECT_FLOAT_EQ(s.Row().x, s.View().x);
    EXPECT_TRUE(s.CardFullyShown(RowScene::cardCount - 1));
    EXPECT_FLOAT_EQ(s.view.Offset().x, s.RowWidth() - RowScene::viewWidth);

    s.Drag(-s.RowWidth() * 2);
    EXPECT_FLOAT_EQ(s.Row().Max().x, s.View().Max().x);
    EXPECT_TRUE(s.CardFullyShown(0));
}

TEST(ScrollViewRowTest, LeftToRightRowDragsToItsFarRightEndAndBack) {
    RowScene s;
    s.Build(false);
    EXPECT_FLOAT_EQ(s.Row().x, s.View().x);
    s.Drag(200);
    EXPECT_FLOAT_EQ(s.Row().x, s.View().x);
    s.Drag(-s.RowWidth() * 2);
    EXPECT_FLOAT_EQ(s.Row().Max().x, s.View().Max().x);
    EXPECT_TRUE(s.CardFullyShown(RowScene::cardCount - 1));
    s.Drag(s.RowWidth() * 2);
    EXPECT_FLOAT_EQ(s.Row().x, s.View().x);
}

TEST(ScrollViewRowTest, RowThatShrinksOrFitsComesBackWithinBounds) {
    RowScene s;
    s.Build(true);
    s.Drag(s.RowWidth() * 2);
    ASSERT_TRUE(s.CardFullyShown(RowScene::cardCount - 1));
    // Half the cards go: the row's far end comes back to the left edge.
    for (int i = RowScene::cardCount / 2; i < RowScene::cardCount; ++i)
        s.list.Child(static_cast<std::size_t>(i)).SetActive(false);
    s.engine.RunFrame(0.016);
    s.engine.RunFrame(0.016);
    s.ExpectRowCoversView("after the row shrank");
    EXPECT_TRUE(s.CardFullyShown(RowScene::cardCount / 2 - 1));
    // Two cards fit: the row rests at the right and drags do not move it.
    for (int i = 2; i < RowScene::cardCount; ++i) s.list.Child(static_cast<std::size_t>(i)).SetActive(false);
    s.engine.RunFrame(0.016);
    s.engine.RunFrame(0.016);
    ASSERT_LT(s.Row().width, RowScene::viewWidth);
    EXPECT_FLOAT_EQ(s.Row().Max().x, s.View().Max().x);
    for (float dx : {300.f, -300.f}) {
        s.Drag(dx, 40, false);
        EXPECT_FLOAT_EQ(s.Row().Max().x, s.View().Max().x);
    }
}

// Wheel deltas arrive as the content's movement (wheel up: content down, +y).
struct WheelCase {
    const char* name;
    bool rightToLeft;
    Vec2 delta;
    bool reachesFarEnd;
    bool pageMoves;  // what the row cannot use goes on to the page
};

TEST(ScrollViewRowTest, WheelScrollsTheRowInItsReadingDirectionThenThePage) {
    const WheelCase cases[] = {
        // A plain wheel turned down moves on through the row, whichever way it reads.
        {"rtl wheel down", true, {0, -1}, true, true},
        {"ltr wheel down", false, {0, -1}, true, true},
        // A sideways wheel (trackpad) moves the content the way it says.
        {"rtl content right", true, {1, 0}, true, false},
        {"ltr content left", false, {-1, 0}, true, false},
        // Towards the first card at rest: the row stays put, and so does the page at its top.
        {"rtl wheel up", true, {0, 1}, false, false},
        {"rtl content left", true, {-1, 0}, false, false},
        {"ltr wheel up", false, {0, 1}, false, false},
    };
    for (const WheelCase& c : cases) {
        SCOPED_TRACE(c.name);
        RowScene s;
        s.Build(c.rightToLeft);
        s.Wheel(c.delta);
        // The first step goes to the row alone.
        EXPECT_EQ(s.view.Offset().x != 0, c.reachesFarEnd);
        EXPECT_FLOAT_EQ(s.pageView.Offset().y, 0);
        for (int i = 0; i < 60; ++i) {
            s.Wheel(c.delta);
            s.ExpectRowCoversView("after wheel step " + std::to_string(i));
        }
        EXPECT_EQ(s.CardFullyShown(RowScene::cardCount - 1), c.reachesFarEnd);
        EXPECT_EQ(s.CardFullyShown(0), !c.reachesFarEnd);
        EXPECT_EQ(s.pageView.Offset().y < 0, c.pageMoves);
    }
}

}  // namespace
