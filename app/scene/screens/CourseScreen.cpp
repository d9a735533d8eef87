/*
 * Builds the screen for one course as a scrolling column: picture, title, description, three
 * purchase options and a lessons list. Texts that depend on the course start empty, and the
 * description and option rows start hidden; the pointers stored in AppSceneObjects are the way to
 * fill and show them. Heights come from the inside out: a block made with height 0 has a column of
 * its own that fits it to its children, and the outermost column fits the scrolled content in the
 * same way.
 */
#include "app/core/Texts.h"
#include "app/scene/AccessibleLabels.h"
#include "app/scene/AppSceneObjects.h"
#include "app/scene/SceneBuilders.h"
#include "app/scene/SceneParts.h"
#include "app/scene/TapHandler.h"
#include "engine/SceneObject.h"
#include "engine/ui/Image.h"
#include "engine/ui/LayoutGroup.h"
#include "engine/ui/ScrollView.h"
#include "engine/ui/TextureImage.h"

using namespace SceneBuilders;
using T = AppTheme;

namespace {

constexpr float pictureHeight = 180;
constexpr float optionHeight = 56;
constexpr float buyButtonWidth = 88;

// fitContent sizes the object from its children, which is why callers can create it with height 0.
// The layout is returned so that a caller can add padding, as the screen's main column does.
LayoutGroup& AddColumn(SceneObject& object, float spacing) {
    LayoutGroup& layout = object.AddComponent<LayoutGroup>();
    layout.direction = LayoutDirection::vertical;
    layout.spacing = spacing;
    layout.controlChildWidth = true;
    layout.fitContent = true;
    return layout;
}

// The 0, 0 position carries no meaning, since the parent's column places the block. Height is the
// caller's choice: pass 0 only for a block that also gets its own column, or nothing gives it a
// size.
SceneObject& AddBlock(SceneObject& column, const std::string& name, float height) {
    SceneObject& block = column.CreateChild(name);
    block.Rect().SetFrame(0, 0, contentWidth, height);
    return block;
}

// One purchase option, right to left: its name, its price in points and its button.
// The price is two levels below the options' holder, as the course screen expects.
struct Option {
    Text* price;
    TapHandler* tap;
};

// The price and button names are passed whole because they don't follow from the prefix: "Both"
// goes with "ExamAndCertificatePrice" and "BuyBothButton". The returned pointers refer to
// components of the new row and own nothing.
Option MakeOption(SceneObject& options, const std::string& prefix, const std::string& label,
                  const std::string& priceName, const std::string& buttonName) {
    SceneObject& row = AddBlock(options, prefix + "Option", optionHeight);
    AddPanelImage(row, T::surface, false);
    FlowAsColumn(row);
    SceneObject& button = MakeButton(row, buttonName, {T::grid, (optionHeight - T::touchTarget) / 2, buyButtonWidth,
                                                       T::touchTarget},
                                     Texts::buyLabel, T::accent, T::onAccent);
    // Frames count from the left, so the parts are placed in reverse reading order. The button
    // runs from 1 grid to 1 grid + 88, the unit starts at 2 grids + 88, the price 40 further on,
    // and the name at 3 grids + 176. Changing one width means moving all that follows it.
    const float unitX = T::grid * 2 + buyButtonWidth;
    // With larger text the unit goes under the price, the two sharing their width, so
    // neither word breaks.
    const bool stacked = ForLargerText(row);
    // Stacked, the price gets the upper 28 of the row's 56 and the unit the lower 28, each 88
    // wide. Side by side they are 48 and 40 wide. Both ways the pair spans 88, so the name's left
    // inset needs no second case.
    SceneObject& unit = row.CreateChild(prefix + "PriceUnit");
    if (stacked)
        unit.Rect().SetFrame(unitX, optionHeight / 2, 40 + 48, optionHeight / 2);
    else
        unit.Rect().SetFrame(unitX, 0, 40, optionHeight);
    AddLabel(unit, Texts::pointsUnit, T::bodyText, T::textSecondary, true, TextAlign::center);
    SceneObject& priceObject = row.CreateChild(priceName);
    if (stacked)
        priceObject.Rect().SetFrame(unitX, 0, 40 + 48, optionHeight / 2);
    else
        priceObject.Rect().SetFrame(unitX + 40, 0, 48, optionHeight);
    Text& price = AddLabel(priceObject, "", T::bodyText, T::accent, false, TextAlign::center);
    price.SetBold(true);
    SceneObject& name = row.CreateChild(prefix + "OptionName");
    name.Rect().Stretch(unitX + 40 + 48 + T::grid, 0, T::grid * 2, 0);
    AddLabel(name, label, T::bodyText, T::textPrimary, true).SetWrap(true, 2);
    // The button says what it buys and for how much: "شراء الشهادة، 60 نقطة".
    Ref<Text> priceRef(&price);
    // Built on each call, so it speaks the price as it stands then; while the price is empty, only
    // the action and the option's name are spoken. The label is captured by value because the
    // parameter is a reference that may not outlive this function. MakeButton must have put a
    // Semantics on the button, as the pointer is used unchecked.
    button.GetComponent<Semantics>()->labelSource = [priceRef, label]() -> std::string {
        std::string spoken = std::string(Texts::buyLabel) + " " + label;
        if (const Text* p = priceRef.Get(); p && !p->GetText().empty())
            spoken += "، " + p->GetText() + " " + Texts::pointsUnit;
        return spoken;
    };
    // Hidden until a course is shown.
    row.SetActive(false);
    return {&price, button.GetComponent<TapHandler>()};
}

}  // namespace

void BuildCourseScreen(SceneObject& screens, AppSceneObjects& o) {
    SceneObject& screen = MakeScreen(screens, "CourseScreen", false);
    o.courseScreen = &screen;
    SceneObject& scroll = screen.CreateChild("CourseScroll");
    scroll.Rect().Stretch();
    TakePointerOverScrollArea(scroll);
    ScrollView& view = scroll.AddComponent<ScrollView>();
    view.horizontal = false;
    view.vertical = true;
    SceneObject& content = scroll.CreateChild("CourseContent");
    content.Rect().StretchWidth(0, 0);
    LayoutGroup& layout = AddColumn(content, T::grid);
    layout.paddingLeft = layout.paddingRight = layout.paddingTop = layout.paddingBottom = T::grid;
    view.content = &content;

    // The picture and its spinner share a frame of their own, so the first sprite under
    // the picture's parent is always the spinner.
    SceneObject& frame = AddBlock(content, "CoursePictureFrame", pictureHeight);
    SceneObject& pictureObject = frame.CreateChild("CoursePicture");
    pictureObject.Rect().Stretch();
    TextureImage& picture = pictureObject.AddComponent<TextureImage>();
    picture.SetShape(ImageShape::roundedRectangle, T::cornerRadius);
    picture.SetRaycastTarget(false);
    o.coursePicture = &picture;
    SceneObject& spinner = frame.CreateChild("CoursePictureSpinner");
    spinner.SetTag("Spinner");
    // Anchors and pivot at the middle with no offset keep the spinner centred whatever width the
    // frame gets. In the 180 high frame it covers 74 to 106.
    spinner.Rect().SetAnchors({0.5f, 0.5f}, {0.5f, 0.5f});
    spinner.Rect().SetPivot({0.5f, 0.5f});
    spinner.Rect().SetAnchoredPosition({0, 0});
    spinner.Rect().SetSizeDelta({32, 32});
    AddImage(spinner, "spinner", T::inactiveIcon, false);
    spinner.SetActive(false);
    o.coursePictureSpinner = &spinner;

    SceneObject& title = AddBlock(content, "CourseTitle", 56);
    Text& titleText = AddLabel(title, "", T::titleText, T::textPrimary, true);
    titleText.SetBold(true);
    titleText.SetWrap(true, 2);
    o.courseTitle = &titleText;

    SceneObject& caption = AddBlock(content, "CourseDescriptionCaption", 24);
    AddLabel(caption, Texts::courseDescriptionCaption, T::bodyText, T::textSecondary, true).SetBold(true);
    caption.SetActive(false);
    o.courseDescriptionCaption = &caption;
    // The stored pointer is the text, while the object that is hidden is its owner. Showing a
    // description means activating that object and the caption separately.
    SceneObject& description = AddBlock(content, "CourseDescription", 96);
    Text& descriptionText = AddLabel(description, "", T::bodyText, T::textPrimary, true);
    descriptionText.SetWrap(true, 4);
    description.SetActive(false);
    o.courseDescription = &descriptionText;

    // Has no height of its own: the column added next sizes it from the option rows.
    SceneObject& options = AddBlock(content, "PurchaseOptions", 0);
    AddColumn(options, T::grid);
    o.purchaseOptions = &options;
    Option exam = MakeOption(options, "Exam", Texts::examOptionLabel, "ExamPrice", "BuyExamButton");
    Option certificate = MakeOption(options, "Certificate", Texts::certificateOptionLabel, "CertificatePrice",
                                    "OpenCertificateFormButton");
    Option both = MakeOption(options, "Both", Texts::examAndCertificateOptionLabel, "ExamAndCertificatePrice",
                             "BuyBothButton");
    o.examPrice = exam.price;
    o.certificatePrice = certificate.price;
    o.examAndCertificatePrice = both.price;
    o.buyExamTap = exam.tap;
    o.openCertificateFormTap = certificate.tap;
    o.buyBothTap = both.tap;

    SceneObject& lessonsCaption = AddBlock(content, "LessonsCaption", 32);
    AddLabel(lessonsCaption, Texts::lessonsCaption, T::bodyText, T::textPrimary, true).SetBold(true);
    // The container's own column sets its height from the list, so the lessons' growth
    // of the container never piles up across courses.
    SceneObject& container = AddBlock(content, "LessonsContainer", 0);
    AddColumn(container, 0);
    SceneObject& list = AddBlock(container, "LessonsList", 0);
    AddColumn(list, T::grid);
    Describe(list, SemanticRole::list, AccessibleLabels::lessons);
    o.lessonsList = &list;
}
