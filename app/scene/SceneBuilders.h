#pragma once
// The small builders every screen and panel of the app's scene is made of: labels,
// images, buttons, panels, screens, scroll columns and field boxes, in the app's look.

#include <functional>
#include <string>

#include "app/scene/AppTheme.h"
#include "engine/Math.h"
#include "engine/Semantics.h"
#include "engine/ui/Text.h"
#include "engine/ui/TextInput.h"

class Button;
class Image;
class SceneObject;
class TapHandler;
class TextInput;

namespace SceneBuilders {

// Screen area between the header and the navigation bar.
constexpr float screenAreaHeight = AppTheme::screenHeight - AppTheme::headerHeight - AppTheme::navigationBarHeight;
constexpr float contentWidth = AppTheme::screenWidth - 2 * AppTheme::grid;
// Panel cards keep 24 units of padding at their top and bottom; titles are bold, 20 units.
constexpr float panelPadding = AppTheme::grid * 3;

Image& AddImage(SceneObject& object, const std::string& sprite, Color color, bool raycast);
Image& AddPanelImage(SceneObject& object, Color color, bool raycast, float radius = AppTheme::cornerRadius);
Text& AddLabel(SceneObject& object, const std::string& text, float size, Color color, bool rightToLeft,
               TextAlign align = TextAlign::start);
// A child stretched over its parent less margins, holding a right-to-left label.
Text& AddChildLabel(SceneObject& parent, const std::string& name, const std::string& text, float size, Color color,
                    TextAlign align = TextAlign::center);
TapHandler& OnTap(SceneObject& object, std::function<void()> action);

// Room above and below a button's caption once larger text makes the button grow.
constexpr float buttonTextPadding = AppTheme::grid * 2;
// Whether the scene is built for text larger than its built size. Only then do objects
// get the layout that grows with text: at the built size every object is as designed.
bool ForLargerText(const SceneObject& object);
// The object grows when the label on `labelObject` (stretched over it) would be cut.
void GrowWithText(SceneObject& object, SceneObject& labelObject, float padding = 0);
// Children keep their places until one grows; those below it then move down with it.
enum class ColumnGrowth { downwards, aboutTheMiddle };
void FlowAsColumn(SceneObject& object, ColumnGrowth growth = ColumnGrowth::downwards);

// Gives the object a role and a fixed label for screen readers and keyboard focus.
Semantics& Describe(SceneObject& object, SemanticRole role, std::string label = "");
// The label follows the text of the first label at or below `textObject` (the object itself
// when none is named), so it reads whatever the screen shows.
Semantics& DescribeByText(SceneObject& object, SemanticRole role, const std::string& textObject = "");

// A 48-unit high filled button: a raycast rounded image, a tap handler and a label.
SceneObject& MakeButton(SceneObject& parent, const std::string& name, Rect frame, const std::string& label,
                        Color fill, Color textColor, const std::string& icon = "");
// Whether a screen reader reads a kit button's caption, or the caller describes it (its
// Semantics is then the caller's to add; with an empty caption it has no caption child).
enum class SpokenLabel { caption, setByCaller };
// A button of the widget kit: its accent colour tints its background, the standard clips
// play on press and release, and a release after a press fires `clickedEvent`.
Button& MakeKitButton(SceneObject& parent, const std::string& name, Rect frame, const std::string& label,
                      Color fill, Color textColor, SpokenLabel spoken = SpokenLabel::caption);
SceneObject& MakeIconButton(SceneObject& parent, const std::string& name, Rect frame, const std::string& icon,
                            Color color);

// A hidden modal panel: a dim that closes it when tapped, and a card above the dim.
struct Panel {
    SceneObject* root;
    SceneObject* card;
};
Panel MakePanel(SceneObject& parent, const std::string& name, Rect card);
Text& MakePanelTitle(SceneObject& card, const std::string& name, const std::string& text,
                     TextAlign align = TextAlign::center);
// Closes the panel when the object is tapped.
void ClosePanelOnTap(SceneObject& object, SceneObject& panel);

// A scroll view's own area takes drags and the wheel, the gaps between its items included.
void TakePointerOverScrollArea(SceneObject& scroll);
SceneObject& MakeScreen(SceneObject& parent, const std::string& name, bool shown);
// Where a screen's content goes: the screen itself at the built text size; with larger
// text, the content of a vertical scroll view filling the screen, so content grown past
// the screen's foot can be scrolled to.
SceneObject& MakeScreenBody(SceneObject& screen, const std::string& prefix);
// A vertical list filling its screen below `top`: screen > scroll view > list.
// The list is named `label` for a screen reader.
SceneObject& MakeVerticalList(SceneObject& screen, const std::string& prefix, const std::string& label, float top = 0);

// A text field's rounded box, drawn behind its input; a tap on the box's padding focuses
// the input too. The input itself sits inside the box, clear of its rounded ends.
void MakeFieldBox(SceneObject& parent, const std::string& name, Rect frame, TextInput& input);
// A text field as every form of the app has it: the input `name` inside its box, read by a screen reader as a text field named by its placeholder,
// and as tall as a line of its text at the reader's text size.
struct FieldLook {
    std::string placeholder;
    bool rightToLeft = true;
    InputContentType contentType = InputContentType::standard;
    int characterLimit = 0;
    std::string boxName{};  // `name + "Field"` when empty
};
TextInput& MakeTextField(SceneObject& parent, const std::string& name, Rect frame, const FieldLook& look);
// The width a label needs so that none of its words breaks at the reader's text size,
// with `padding` at each side; `built` at the built size or without a measure.
float WidthForWords(const Text& label, float built, float padding);

}
