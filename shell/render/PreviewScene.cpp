/*
 * Builds sample screens out of plain scene objects and fills the app's own home lists with sample
 * courses. The screen builders place everything by fixed numbers for a screen 360 units wide, and
 * create the header and navigation last so that they are drawn over the content. Course pictures
 * are computed pixel by pixel from a hue, so nothing is loaded from disk or network.
 */
#include "shell/render/PreviewScene.h"

#include <algorithm>
#include <cmath>
#include <string>

#include "engine/ItemPool.h"
#include "engine/Scene.h"
#include "engine/SceneObject.h"
#include "engine/ui/Image.h"
#include "engine/ui/LayoutGroup.h"
#include "engine/ui/ScrollView.h"
#include "engine/ui/Text.h"
#include "engine/ui/TextureImage.h"

namespace {
const Color accent = Color::FromBytes(0x1E, 0x6F, 0xD9);
const Color ink = Color::FromBytes(0x20, 0x21, 0x24);
const Color quiet = Color::FromBytes(0x5F, 0x63, 0x68);
const Color surfaceColor = Color::FromBytes(0xFF, 0xFF, 0xFF);
const Color hairline = Color::FromBytes(0xE0, 0xE2, 0xE6);

Image& AddImage(SceneObject& o, Color c, std::string sprite = "") {
    auto& image = o.AddComponent<Image>();
    image.SetColor(c);
    image.SetSprite(std::move(sprite));
    return image;
}

Text& AddLabel(SceneObject& o, const std::string& value, float size, Color c, bool bold = false,
               TextAlign align = TextAlign::start) {
    auto& text = o.AddComponent<Text>();
    text.SetText(value);
    text.SetRightToLeft(true);
    text.SetFontSize(size);
    text.SetColor(c);
    text.SetBold(bold);
    text.SetAlign(align);
    return text;
}

// The bar is 56 units high and its hairline sits at 55, the last unit inside it. The title keeps
// 56 units free at both sides, so it stays centred on the screen.
void BuildHeader(Scene& scene, const std::string& title) {
    SceneObject& header = scene.CreateObject("Header");
    header.Rect().StretchWidth(0, 56);
    AddImage(header, surfaceColor);
    SceneObject& line = header.CreateChild("HeaderLine");
    line.Rect().StretchWidth(55, 1);
    AddImage(line, hairline);
    SceneObject& label = header.CreateChild("HeaderTitle");
    label.Rect().Stretch(56, 0, 56, 0);
    AddLabel(label, title, 18, ink, true, TextAlign::center);
}

// `highlighted` is an index into the buttons below, counted from the right; a number outside 0 to
// 4 leaves them all in the quiet colour.
void BuildNavigation(Scene& scene, int highlighted) {
    SceneObject& bar = scene.CreateObject("BottomNavigation");
    // Anchors and pivot both lie on the bottom edge, so the bar keeps to the bottom of the screen
    // at any height.
    bar.Rect().SetAnchors({0, 1}, {1, 1});
    bar.Rect().SetPivot({0, 1});
    bar.Rect().SetAnchoredPosition({0, 0});
    bar.Rect().SetSizeDelta({0, 56});
    AddImage(bar, surfaceColor);
    SceneObject& line = bar.CreateChild("NavigationLine");
    line.Rect().StretchWidth(0, 1);
    AddImage(line, hairline);
    struct Button {
        const char* name;
        const char* icon;
        const char* label;
    };
    const Button buttons[] = {{"HomeButton", "home", "الرئيسية"},
                              {"TopicsButton", "topics", "المواضيع"},
                              {"CoursesButton", "courses", "الكورسات"},
                              {"OffersButton", "points", "النقاط"},
                              {"ProfileButton", "profile", "الملف الشخصي"}};
    for (int i = 0; i < 5; ++i) {
        SceneObject& b = bar.CreateChild(buttons[i].name);
        // Places the buttons from right to left: the first gets x = 360 - 72 = 288 and the fifth x
        // = 0, so five of 72 units fill a width of exactly 360.
        b.Rect().SetFrame(360 - 72.f * (i + 1), 0, 72, 56);
        Color c = i == highlighted ? accent : quiet;
        SceneObject& icon = b.CreateChild("Icon");
        icon.Rect().SetFrame(24, 7, 24, 24);
        AddImage(icon, c, buttons[i].icon);
        SceneObject& label = b.CreateChild("Label");
        label.Rect().SetFrame(0, 33, 72, 18);
        AddLabel(label, buttons[i].label, 12, c, false, TextAlign::center);
    }
}

// One home section is 236 units high: a heading of 40 and below it a strip of 196 that scrolls
// sideways. `hueBase` gives the section its own range of picture colours.
void BuildSection(SceneObject& parent, const std::string& name, const std::string& title, float y, int count, int hueBase) {
    SceneObject& section = parent.CreateChild(name + "Section");
    section.Rect().StretchWidth(y, 236);
    SceneObject& heading = section.CreateChild("SectionTitle");
    heading.Rect().StretchWidth(0, 40, 16, 16);
    AddLabel(heading, title, 16, ink, true);

    SceneObject& view = section.CreateChild(name);
    view.Rect().StretchWidth(40, 196);
    auto& scroll = view.AddComponent<ScrollView>();
    scroll.horizontal = true;
    scroll.vertical = false;
    SceneObject& content = view.CreateChild("Content");
    // Anchored and pivoted at the right edge, so when the layout group fits the width to the cards
    // the strip grows to the left and the first card stays in view.
    content.Rect().SetAnchors({1, 0}, {1, 1});
    content.Rect().SetPivot({1, 0});
    content.Rect().SetSizeDelta({0, 0});
    auto& layout = content.AddComponent<LayoutGroup>();
    layout.direction = LayoutDirection::horizontal;
    layout.rightToLeft = true;
    layout.fitContent = true;
    layout.spacing = 12;
    layout.paddingLeft = layout.paddingRight = 16;
    layout.paddingTop = 4;
    scroll.content.Reset(&content);

    const char* names[] = {"أساسيات البرمجة بلغة بايثون", "التسويق الرقمي للمبتدئين", "تصميم الجرافيك",
                           "اللغة الإنجليزية للأعمال", "إدارة المشاريع الاحترافية", "تحليل البيانات باستخدام إكسل"};
    for (int i = 0; i < count; ++i) {
        SceneObject& card = content.CreateChild("CourseItem");
        // Only the size matters here, as the layout group places the cards. With the top padding
        // of 4 a card ends at 188, inside the strip's 196.
        card.Rect().SetFrame(0, 0, 148, 184);
        auto& bg = AddImage(card, surfaceColor, "card");
        bg.SetShape(ImageShape::roundedRectangle, 12);
        // The picture reaches the card's edges and would cover its rounded corners if it were not
        // clipped.
        card.SetClipsChildren(true);
        SceneObject& picture = card.CreateChild("CourseImage");
        picture.Rect().SetFrame(0, 0, 148, 104);
        auto& texture = picture.AddComponent<TextureImage>();
        // The picture is made at twice its 148 × 104 frame, so it stays sharp at scale 2. Hues
        // step by 47 and wrap: from a base of 200 the fifth card gets 388 % 360 = 28.
        texture.SetTexture(PreviewScene::MakePicture(296, 208, (hueBase + i * 47) % 360));
        SceneObject& label = card.CreateChild("CourseName");
        label.Rect().SetFrame(10, 110, 128, 44);
        auto& text = AddLabel(label, names[i % 6], 14, ink, true);
        text.SetWrap(true, 2);
        text.SetVerticalAlign(TextVerticalAlign::top);
        SceneObject& meta = card.CreateChild("CoursePoints");
        meta.Rect().SetFrame(10, 156, 128, 20);
        AddLabel(meta, std::to_string(50 + i * 25) + " نقطة", 12, accent);
    }
}

// Turns hue (degrees), saturation and value into RGB. `c` is the span between the strongest and
// weakest channel, `x` the middle channel and `m` the amount added to all three to reach `v`. For
// hue 200, s 0.55 and v 0.95: c is 0.5225, h 3.33, x about 0.348 and m 0.4275, which gives roughly
// (0.43, 0.78, 0.95). Hues of 360 and more wrap round; the hue must not be negative.
Color Hue(float hue, float s, float v) {
    float c = v * s, h = std::fmod(hue, 360.f) / 60, x = c * (1 - std::fabs(std::fmod(h, 2.f) - 1)), m = v - c;
    float r = 0, g = 0, b = 0;
    if (h < 1) r = c, g = x;
    else if (h < 2) r = x, g = c;
    else if (h < 3) g = c, b = x;
    else if (h < 4) g = x, b = c;
    else if (h < 5) r = x, b = c;
    else r = c, b = x;
    return {r + m, g + m, b + m, 1};
}
}

std::shared_ptr<Texture> PreviewScene::MakePicture(int width, int height, int hue) {
    auto texture = std::make_shared<Texture>();
    texture->width = width;
    texture->height = height;
    // The cast comes first so that the product is computed in size_t and not in int.
    texture->rgba.resize(static_cast<std::size_t>(width) * height * 4);
    // The second colour lies 40 degrees further on and is stronger and darker. The sum may pass
    // 360, which Hue() wraps.
    Color a = Hue(static_cast<float>(hue), 0.55f, 0.95f), b = Hue(static_cast<float>(hue + 40), 0.75f, 0.6f);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            // Runs from 0 in the top left corner to just under 1 in the bottom right one, as the
            // mean of the progress across and down.
            float t = (static_cast<float>(x) / width + static_cast<float>(y) / height) / 2;
            // A soft-edged disc so the picture is not just a gradient.
            float dx = x - width * 0.3f, dy = y - height * 0.4f;
            // Signed distance to the circle's edge in pixels, negative inside. The radius follows
            // the height alone, so the disc stays round in a wide picture.
            float edge = std::sqrt(dx * dx + dy * dy) - height * 0.22f;
            // The disc adds 0.25 up to one pixel inside the edge and nothing from one pixel
            // outside it, falling evenly between; on the edge itself it adds 0.125.
            float disc = 0.25f * std::clamp(0.5f - edge / 2, 0.f, 1.f);
            auto* p = &texture->rgba[(static_cast<std::size_t>(y) * width + x) * 4];
            // The disc can push a channel past 1, which would not fit a byte without the clamp.
            // With hue 200 the blue at the disc's centre is about 0.83 + 0.25 = 1.08 and is stored
            // as 255.
            p[0] = static_cast<std::uint8_t>(std::clamp((a.r * (1 - t) + b.r * t + disc), 0.f, 1.f) * 255);
            p[1] = static_cast<std::uint8_t>(std::clamp((a.g * (1 - t) + b.g * t + disc), 0.f, 1.f) * 255);
            p[2] = static_cast<std::uint8_t>(std::clamp((a.b * (1 - t) + b.b * t + disc), 0.f, 1.f) * 255);
            p[3] = 255;
        }
    return texture;
}

// Stops at the first missing piece and returns false, leaving the lists filled so far as they are.
// Nothing is cleared beforehand, so a second call takes further items from the pool.
bool PreviewScene::FillAppHomeLists(Scene& scene, int perList) {
    ItemPool* pool = scene.FindObjectOfType<ItemPool>(true);
    if (!pool) return false;
    const char* names[] = {"أساسيات البرمجة بلغة بايثون", "التسويق الرقمي للمبتدئين", "تصميم الجرافيك",
                           "اللغة الإنجليزية للأعمال", "إدارة المشاريع الاحترافية", "تحليل البيانات باستخدام إكسل"};
    int hue = 0;
    for (const char* listName : {"FeaturedList", "TopSellingList", "RecentList"}) {
        SceneObject* list = scene.Find(listName, true);
        if (!list) return false;
        // The section is three levels above its list.
        SceneObject* section = list;
        // The climb ends early when there is no parent left, and then no section is switched on.
        for (int level = 0; section && level < 3; ++level) section = section->Parent();
        if (section) section->SetActive(true);
        for (int i = 0; i < perList; ++i) {
            SceneObject* item = pool->Take("CourseItem", *list);
            if (!item) return false;
            // The parts of an item are optional: a missing name, picture or spinner is passed over
            // and does not make the call fail.
            if (SceneObject* name = item->FindDescendant("CourseName"))
                if (auto* text = name->GetComponent<Text>()) text->SetText(names[i % 6]);
            if (SceneObject* picture = item->FindDescendant("CourseImage"))
                if (auto* image = picture->GetComponent<TextureImage>()) image->SetTexture(MakePicture(256, 160, hue));
            // The picture is set already, so there is nothing left for the spinner to wait for.
            if (SceneObject* spinner = item->FindDescendant("CourseImageSpinner")) spinner->SetActive(false);
            // The hue runs on from list to list, so with four items each the second list starts at
            // 188 and the third at 376 - 360 = 16.
            hue = (hue + 47) % 360;
        }
    }
    return true;
}

void PreviewScene::BuildHome(Scene& scene, int coursesPerSection) {
    SceneObject& home = scene.CreateObject("HomeScreen");
    // Leaves 56 units free above and below for the header and the navigation bar.
    home.Rect().Stretch(0, 56, 0, 56);
    auto& bg = home.AddComponent<Image>();
    bg.SetColor(Color::FromBytes(0xF4, 0xF5, 0xF7));
    auto& scroll = home.AddComponent<ScrollView>();
    scroll.vertical = true;
    SceneObject& content = home.CreateChild("Content");
    // Each section takes 236 units and a gap of 8, with 8 more at the top: the sections start at
    // 8, 252 and 496, and the last ends at 732 of 740. Changing a section's height means changing
    // this sum and those positions together.
    content.Rect().StretchWidth(0, 3 * 244 + 8);
    scroll.content.Reset(&content);
    BuildSection(content, "FeaturedList", "كورسات مميزة", 8, coursesPerSection, 200);
    BuildSection(content, "TopSellingList", "الأكثر مبيعا", 252, coursesPerSection, 20);
    BuildSection(content, "RecentList", "أحدث الكورسات", 496, coursesPerSection, 120);
    BuildHeader(scene, "الرئيسية");
    BuildNavigation(scene, 0);
}

void PreviewScene::BuildLogin(Scene& scene) {
    SceneObject& login = scene.CreateObject("LoginScreen");
    login.Rect().Stretch(0, 56, 0, 56);
    AddImage(login, surfaceColor);
    SceneObject& logoBack = login.CreateChild("LogoBackground");
    // Centred by hand: (360 - 96) / 2 = 132.
    logoBack.Rect().SetFrame(132, 72, 96, 96);
    AddImage(logoBack, Color::FromBytes(0xE8, 0xF0, 0xFC), "circle");
    SceneObject& logo = logoBack.CreateChild("Logo");
    logo.Rect().Stretch(20, 20, 20, 20);
    AddImage(logo, accent, "logo");
    SceneObject& welcome = login.CreateChild("Welcome");
    welcome.Rect().StretchWidth(188, 32, 24, 24);
    AddLabel(welcome, "مرحبا بك في الكلية", 22, ink, true, TextAlign::center);
    SceneObject& hint = login.CreateChild("Hint");
    hint.Rect().StretchWidth(224, 48, 32, 32);
    auto& hintText = AddLabel(hint, "سجل دخولك لتتابع كورساتك وتجمع النقاط من أي مكان", 16, quiet, false, TextAlign::center);
    hintText.SetWrap(true, 2);

    struct Sign {
        const char* name;
        const char* icon;
        const char* label;
        Color back, text, iconColor;
        float y;
    };
    const Sign buttons[] = {
        {"FacebookLoginButton", "facebook", "الدخول بحساب فيسبوك", Color::FromBytes(0x18, 0x77, 0xF2), surfaceColor,
         surfaceColor, 312},
        {"GoogleLoginButton", "google", "الدخول بحساب جوجل", surfaceColor, ink, surfaceColor, 376}};
    for (auto& s : buttons) {
        SceneObject& b = login.CreateChild(s.name);
        b.Rect().StretchWidth(s.y, 48, 32, 32);
        auto& back = AddImage(b, s.back, "button");
        (void)back;
        // A button in the screen's own white would have no visible edge, so it gets a hairline
        // pill with a white one inset by 1 unit on top, which leaves a border 1 unit wide. The
        // Facebook button has its own colour and skips this.
        if (s.back == surfaceColor) {
            SceneObject& ring = b.CreateChild("Outline");
            ring.Rect().Stretch();
            // Decoration is kept out of hit testing.
            AddImage(ring, hairline, "pill").SetRaycastTarget(false);
            SceneObject& fill = ring.CreateChild("Fill");
            fill.Rect().Stretch(1, 1, 1, 1);
            AddImage(fill, surfaceColor, "pill").SetRaycastTarget(false);
        }
        SceneObject& icon = b.CreateChild("Icon");
        // Fixed to the middle of the right edge. The icon takes up the units from 16 to 40 from
        // that edge, and the label's inset of 56 leaves a gap of 16 beside it.
        icon.Rect().SetAnchors({1, 0.5f}, {1, 0.5f});
        icon.Rect().SetPivot({1, 0.5f});
        icon.Rect().SetAnchoredPosition({-16, 0});
        icon.Rect().SetSizeDelta({24, 24});
        AddImage(icon, s.iconColor, s.icon).SetRaycastTarget(false);
        SceneObject& label = b.CreateChild("Label");
        label.Rect().Stretch(16, 0, 56, 0);
        AddLabel(label, s.label, 16, s.text, true, TextAlign::center);
    }
    BuildHeader(scene, "تسجيل الدخول");
    BuildNavigation(scene, 0);
}
