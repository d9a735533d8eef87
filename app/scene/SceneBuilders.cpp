/*
 * Builds the labels, images, buttons, fields, panels and screens of the scene out of engine
 * objects and components. The larger builders are made of the smaller ones: a panel or button
 * creates child objects, gives them images and labels, and then adds tap actions and screen reader
 * descriptions. The engine's font scale is read while objects are built; above 1 they also get
 * components that grow, flow or scroll with the text. Callbacks that outlive a builder hold a Ref
 * and check it before use, since the object may be gone by then.
 */
#include "app/scene/SceneBuilders.h"

#include <algorithm>
#include <cmath>

#include "app/core/UIManager.h"
#include "app/scene/TapHandler.h"
#include "app/widgets/Button.h"
#include "app/widgets/DynamicColor.h"
#include "app/widgets/WidgetClips.h"
#include "engine/AnimationPlayer.h"
#include "engine/Engine.h"
#include "engine/Ref.h"
#include "engine/SceneObject.h"
#include "engine/Semantics.h"
#include "engine/ui/ColumnFlow.h"
#include "engine/ui/FitFieldToText.h"
#include "engine/ui/FitToText.h"
#include "engine/ui/KeepBetween.h"
#include "engine/ui/TextMeasure.h"
#include "engine/ui/Image.h"
#include "engine/ui/LayoutGroup.h"
#include "engine/ui/ScrollView.h"
#include "engine/ui/TextInput.h"

namespace SceneBuilders {

using T = AppTheme;

Image& AddImage(SceneObject& object, const std::string& sprite, Color color, bool raycast) {
    Image& image = object.AddComponent<Image>();
    image.SetSprite(sprite);
    image.SetColor(color);
    image.SetRaycastTarget(raycast);
    return image;
}

// A radius of 0 or less leaves the image in its default shape.
Image& AddPanelImage(SceneObject& object, Color color, bool raycast, float radius) {
    Image& image = AddImage(object, "", color, raycast);
    if (radius > 0) image.SetShape(ImageShape::roundedRectangle, radius);
    return image;
}

Text& AddLabel(SceneObject& object, const std::string& text, float size, Color color, bool rightToLeft,
               TextAlign align) {
    Text& label = object.AddComponent<Text>();
    label.SetText(text);
    label.SetFontSize(size);
    label.SetColor(color);
    label.SetRightToLeft(rightToLeft);
    label.SetAlign(align);
    // A label placed at a fixed height grows when larger text would be cut.
    if (ForLargerText(object)) object.AddComponent<FitToText>().label = &label;
    return label;
}

// The label fills the parent's full height, with one grid unit free at the left and right. Callers
// that need another place set the frame again afterwards, as MakePanelTitle does.
Text& AddChildLabel(SceneObject& parent, const std::string& name, const std::string& text, float size, Color color,
                    TextAlign align) {
    SceneObject& o = parent.CreateChild(name);
    o.Rect().Stretch(T::grid, 0, T::grid, 0);
    return AddLabel(o, text, size, color, true, align);
}

// False without an engine, and at a scale of exactly 1 or below. The builders ask while they
// build, so a scale that changes later does not add the growing layout to objects already made.
bool ForLargerText(const SceneObject& object) {
    const Engine* engine = object.GetScene().GetEngine();
    return engine && engine->FontScale() > 1;
}

// The fitting component sits on the outer object but measures the label of the inner one. The
// label is fetched here, so it must already have been added to labelObject.
void GrowWithText(SceneObject& object, SceneObject& labelObject, float padding) {
    if (!ForLargerText(object)) return;
    FitToText& fit = object.AddComponent<FitToText>();
    fit.label = labelObject.GetComponent<Text>();
    fit.padding = padding;
}

void FlowAsColumn(SceneObject& object, ColumnGrowth growth) {
    if (!ForLargerText(object)) return;
    object.AddComponent<ColumnFlow>().growFromMiddle = growth == ColumnGrowth::aboutTheMiddle;
}

// Shares one handler per object: a second call adds its action beside the earlier ones and does
// not replace them.
TapHandler& OnTap(SceneObject& object, std::function<void()> action) {
    TapHandler* tap = object.GetComponent<TapHandler>();
    if (!tap) tap = &object.AddComponent<TapHandler>();
    tap->onTap.AddSceneListener(std::move(action));
    return *tap;
}

// Reuses the object's Semantics, so a later call overwrites the role and the fixed label. A
// labelSource set by DescribeByText is left in place.
Semantics& Describe(SceneObject& object, SemanticRole role, std::string label) {
    Semantics* semantics = object.GetComponent<Semantics>();
    if (!semantics) semantics = &object.AddComponent<Semantics>();
    semantics->role = role;
    semantics->label = std::move(label);
    return *semantics;
}

Semantics& DescribeByText(SceneObject& object, SemanticRole role, const std::string& textObject) {
    Semantics& semantics = Describe(object, role);
    Ref<SceneObject> self(&object);
    // The text object is searched for by name at each call, not now, so it may be created or
    // filled after this. MakePanel relies on that: it describes the dialog while the card is still
    // empty. If the object or its text is missing, the label is empty.
    semantics.labelSource = [self, textObject]() -> std::string {
        SceneObject* o = self.Get();
        if (!o) return {};
        SceneObject* from = textObject.empty() ? o : o->FindDescendant(textObject);
        if (!from) return {};
        const Text* text = from->GetComponentInChildren<Text>(true);
        return text ? text->GetText() : std::string();
    };
    return semantics;
}

// Adds a TapHandler without an action; callers attach theirs through OnTap, which finds this
// handler and reuses it.
SceneObject& MakeButton(SceneObject& parent, const std::string& name, Rect frame, const std::string& label,
                        Color fill, Color textColor, const std::string& icon) {
    SceneObject& button = parent.CreateChild(name);
    button.Rect().SetFrame(frame.x, frame.y, frame.width, frame.height);
    AddPanelImage(button, fill, true);
    button.AddComponent<TapHandler>();
    SceneObject& text = button.CreateChild("Label");
    if (!icon.empty()) {
        // Icon at the start (right) of a right-to-left button.
        SceneObject& i = button.CreateChild("Icon");
        // Centred on the button's height, which grows with its caption.
        i.Rect().SetAnchors({0, 0.5f}, {0, 0.5f});
        i.Rect().SetPivot({0, 0.5f});
        // Measured from the left edge with the width given here, so the icon does not follow a
        // button widened later. With a grid of 8 and a width of 200, x is 200 - 16 - 24 = 160, and
        // the icon ends 16 units short of the right edge.
        i.Rect().SetAnchoredPosition({frame.width - T::grid * 2 - 24, 0});
        i.Rect().SetSizeDelta({24, 24});
        AddImage(i, icon, textColor, false);
        // The right margin holds the icon's 24 units, the 16 beyond it and a gap of 8: 48 in all
        // with a grid of 8.
        text.Rect().Stretch(T::grid * 2, 0, T::grid * 3 + 24, 0);
    } else {
        text.Rect().Stretch(T::grid, 0, T::grid, 0);
    }
    Text& t = AddLabel(text, label, T::bodyText, textColor, true, TextAlign::center);
    t.SetBold(true);
    GrowWithText(button, text, buttonTextPadding);
    DescribeByText(button, SemanticRole::button, "Label");
    return button;
}

// Clicks come from the Button component here, not from a TapHandler as in MakeButton. With
// setByCaller no Semantics is added, so the caller must describe the button or a screen reader
// gets no role or name from it.
Button& MakeKitButton(SceneObject& parent, const std::string& name, Rect frame, const std::string& label,
                      Color fill, Color textColor, SpokenLabel spoken) {
    SceneObject& object = parent.CreateChild(name);
    object.Rect().SetFrame(frame.x, frame.y, frame.width, frame.height);
    AddPanelImage(object, fill, true);
    object.AddComponent<DynamicColor>().parentObject = &object;
    object.AddComponent<AnimationPlayer>().AddClipsOnFirstUse(&AddStandardButtonClips);
    Button& button = object.AddComponent<Button>();
    // The same colour as the background image, because DynamicColor is pointed at this object and
    // the button's accent tints it.
    button.color = fill;
    // A button with no caption whose label the caller sets shows what it shows itself.
    if (label.empty() && spoken == SpokenLabel::setByCaller) return button;
    SceneObject& text = object.CreateChild("Label");
    text.Rect().Stretch(T::grid, 0, T::grid, 0);
    AddLabel(text, label, T::bodyText, textColor, true, TextAlign::center).SetBold(true);
    GrowWithText(object, text, buttonTextPadding);
    if (spoken == SpokenLabel::caption) DescribeByText(object, SemanticRole::button, "Label");
    return button;
}

SceneObject& MakeIconButton(SceneObject& parent, const std::string& name, Rect frame, const std::string& icon,
                            Color color) {
    SceneObject& button = parent.CreateChild(name);
    button.Rect().SetFrame(frame.x, frame.y, frame.width, frame.height);
    SceneObject& i = button.CreateChild("Icon");
    // Centres the 24-unit icon: in a 48 by 48 frame it lies at 12, 12.
    i.Rect().SetFrame((frame.width - 24) / 2, (frame.height - 24) / 2, 24, 24);
    AddImage(i, icon, color, false);
    // Transparent touch area over the whole target.
    SceneObject& area = button.CreateChild("TouchArea");
    area.Rect().Stretch();
    AddImage(area, "", T::transparent, true);
    button.AddComponent<TapHandler>();
    // An icon says nothing to a screen reader: the caller names it.
    Describe(button, SemanticRole::button);
    // The description has an empty label at this point; a caller's second Describe call fills in
    // the same component.
    return button;
}

// Closing goes through UIManager and not through SetActive, so the manager takes part in it. It is
// fetched at the tap, not while the scene is built.
void ClosePanelOnTap(SceneObject& object, SceneObject& panel) {
    Ref<SceneObject> panelRef(&panel);
    OnTap(object, [panelRef] {
        if (SceneObject* p = panelRef.Get()) UIManager::Instance().ClosePanel(*p);
    });
}

// The dim is created before the card, so it lies under it and gets the taps beside it. Both
// returned pointers are owned by the scene; callers fill the card and show the root.
Panel MakePanel(SceneObject& parent, const std::string& name, Rect card) {
    SceneObject& root = parent.CreateChild(name);
    root.Rect().Stretch();
    SceneObject& dim = root.CreateChild(name + "Dim");
    dim.Rect().Stretch();
    AddImage(dim, "", T::dim, true);
    ClosePanelOnTap(dim, root);
    // The card's parent and frame at the built text size; the larger text branch replaces both.
    SceneObject* holder = &root;
    Rect frame = card;
    if (ForLargerText(root)) {
        // With larger text a card may grow taller than the room between the header and
        // the bar: it scrolls there, its top in view, instead of covering them.
        SceneObject& room = root.CreateChild(name + "Room");
        // Unlike the other scroll views here, this one gets no transparent raycast image: it would
        // lie over the dim and take the taps that close the panel.
        room.Rect().Stretch();
        KeepBetween& between = room.AddComponent<KeepBetween>();
        // Both bars are looked up by name now, so they must already be children of the same parent
        // when the panel is made.
        between.above = parent.FindChild("Header");
        between.below = parent.FindChild("NavigationBar");
        ScrollView& view = room.AddComponent<ScrollView>();
        view.horizontal = false;
        view.vertical = true;
        SceneObject& content = room.CreateChild(name + "Content");
        content.Rect().StretchWidth(0, T::screenHeight - T::headerHeight - T::navigationBarHeight);
        FlowAsColumn(content);
        view.content = &content;
        holder = &content;
        // The card's y counts from the top of the parent, but the content starts below the header,
        // so the header's height comes off. A card 40 units below the header gets y = 40; one that
        // would start higher than one grid unit below it gets that one unit.
        frame.y = std::max(T::grid, card.y - T::headerHeight);
    }
    // The dialog's description searches for this exact name at any depth, so it works with the
    // card directly under the root or inside the scroll content. Change both names together.
    SceneObject& c = holder->CreateChild(name + "Card");
    c.Rect().SetFrame(frame.x, frame.y, frame.width, frame.height);
    AddPanelImage(c, T::surface, true);
    // Grows about its middle when larger text makes its contents taller, its top kept
    // in view.
    FlowAsColumn(c, ColumnGrowth::aboutTheMiddle);
    // Named by its first text: the title, or the question it asks. Modal: Escape closes
    // it as its dim does.
    Semantics& dialog = DescribeByText(root, SemanticRole::dialog, name + "Card");
    Ref<SceneObject> rootRef(&root);
    dialog.dismiss = [rootRef] {
        if (SceneObject* p = rootRef.Get()) UIManager::Instance().ClosePanel(*p);
    };
    // Hidden last, once the whole frame of the panel is in place.
    root.SetActive(false);
    return {&root, &c};
}

Text& MakePanelTitle(SceneObject& card, const std::string& name, const std::string& text, TextAlign align) {
    Text& title = AddChildLabel(card, name, text, T::titleText, T::textPrimary, align);
    // Replaces the full stretch from AddChildLabel with a strip 32 units high, starting at the
    // card's top padding.
    title.Object().Rect().StretchWidth(panelPadding, 32, T::grid * 2, T::grid * 2);
    title.SetBold(true);
    DescribeByText(title.Object(), SemanticRole::heading);
    return title;
}

void TakePointerOverScrollArea(SceneObject& scroll) { AddImage(scroll, "", T::transparent, true); }

SceneObject& MakeScreen(SceneObject& parent, const std::string& name, bool shown) {
    SceneObject& screen = parent.CreateChild(name);
    screen.Rect().Stretch();
    AddImage(screen, "", T::background, false);
    // Lets content placed straight on the screen move down when something above it grows.
    FlowAsColumn(screen);
    screen.SetActive(shown);
    return screen;
}

// The caller adds its content to the returned object, not to the screen, or it would not scroll
// with larger text.
SceneObject& MakeScreenBody(SceneObject& screen, const std::string& prefix) {
    Engine* engine = screen.GetScene().GetEngine();
    if (!engine || engine->FontScale() <= 1) return screen;
    SceneObject& scroll = screen.CreateChild(prefix + "Scroll");
    scroll.Rect().Stretch();
    TakePointerOverScrollArea(scroll);
    ScrollView& view = scroll.AddComponent<ScrollView>();
    view.horizontal = false;
    view.vertical = true;
    SceneObject& body = scroll.CreateChild(prefix + "Body");
    // Starts as high as the screen area, so frames laid out for the screen fit the body unchanged;
    // the column flow then makes it taller when its content grows.
    body.Rect().StretchWidth(0, screenAreaHeight);
    FlowAsColumn(body);
    view.content = &body;
    return body;
}

SceneObject& MakeVerticalList(SceneObject& screen, const std::string& prefix, const std::string& label, float top) {
    SceneObject& scroll = screen.CreateChild(prefix + "Scroll");
    scroll.Rect().Stretch(0, top, 0, 0);
    TakePointerOverScrollArea(scroll);
    ScrollView& view = scroll.AddComponent<ScrollView>();
    view.horizontal = false;
    view.vertical = true;
    SceneObject& list = scroll.CreateChild(prefix + "List");
    // Starts with no height: fitContent below sizes the list to its items, and the scroll view
    // moves that height.
    list.Rect().StretchWidth(0, 0);
    LayoutGroup& layout = list.AddComponent<LayoutGroup>();
    layout.direction = LayoutDirection::vertical;
    layout.spacing = T::grid;
    layout.paddingLeft = layout.paddingRight = layout.paddingTop = layout.paddingBottom = T::grid;
    // Items are made as wide as the list less its padding, whatever width their templates have.
    layout.controlChildWidth = true;
    layout.fitContent = true;
    view.content = &list;
    Describe(list, SemanticRole::list, label);
    return list;
}

namespace {
constexpr float fieldPadding = 12;
}

// The input must already be a child of the same parent, because box and input are first placed in
// the same coordinates.
void MakeFieldBox(SceneObject& parent, const std::string& name, Rect frame, TextInput& input) {
    SceneObject& box = parent.CreateChild(name);
    box.Rect().SetFrame(frame.x, frame.y, frame.width, frame.height);
    AddPanelImage(box, T::secondarySurface, true).SetOutline(T::fieldOutline, 1);
    Ref<TextInput> inputRef(&input);
    OnTap(box, [inputRef] {
        if (TextInput* i = inputRef.Get()) i->Focus();
    });
    // Drawn first, under the input.
    box.SetSiblingIndex(0);
    // Inset by 12 at each side: a box at x 24 and 300 wide gives an input at x 36 and 276 wide.
    input.Object().Rect().SetFrame(frame.x + fieldPadding, frame.y, frame.width - 2 * fieldPadding, frame.height);
    if (ForLargerText(box)) {
        // The box grows to hold a line of the text at the reader's size, and the input
        // inside it with it; what lies below the box in its column moves down.
        input.Object().SetParent(&box);
        // Replaces the frame set above, whose coordinates belonged to the old parent. The side
        // insets stay the same, and the height now follows the box.
        input.Object().Rect().Stretch(fieldPadding, 0, fieldPadding, 0);
        FitFieldToText& fit = box.AddComponent<FitFieldToText>();
        fit.field = &input;
        fit.padding = T::grid;
    }
}

TextInput& MakeTextField(SceneObject& parent, const std::string& name, Rect frame, const FieldLook& look) {
    SceneObject& object = parent.CreateChild(name);
    TextInput& input = object.AddComponent<TextInput>();
    input.SetRightToLeft(look.rightToLeft);
    input.SetFontSize(T::bodyText);
    input.SetColor(T::textPrimary);
    input.SetPlaceholder(look.placeholder);
    input.SetContentType(look.contentType);
    // A limit of 0 or less leaves the input's own default in place.
    if (look.characterLimit > 0) input.SetCharacterLimit(look.characterLimit);
    Describe(object, SemanticRole::textInput, look.placeholder);
    MakeFieldBox(parent, look.boxName.empty() ? name + "Field" : look.boxName, frame, input);
    return input;
}

// For a built width of 100, a padding of 8 and a widest word of 90.2 units, the result is 91 + 16
// = 107. A widest word of 60 needs only 76, so the built 100 stays: the width never shrinks.
float WidthForWords(const Text& label, float built, float padding) {
    const Engine* engine = label.Object().GetScene().GetEngine();
    // At the built text size the built width holds; the measure is not even asked for.
    if (!engine || engine->FontScale() <= 1) return built;
    // The font size is multiplied by the scale, so words are measured at the size the reader sees.
    TextMeasure* measure = engine->GetTextMeasure();
    if (!measure) return built;
    return std::max(built, std::ceil(measure->WidestWord(label, label.FontSize() * engine->FontScale())) + 2 * padding);
}

}
