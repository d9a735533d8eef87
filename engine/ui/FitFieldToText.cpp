#include "engine/ui/FitFieldToText.h"

#include <algorithm>
#include <cmath>

#include "engine/Engine.h"
#include "engine/SceneObject.h"
#include "engine/ui/TextInput.h"
#include "engine/ui/TextMeasure.h"

void FitFieldToText::Apply() {
    if (NothingToDo()) return;
    CaptureDesignHeight();
    Engine* engine = Object().GetScene().GetEngine();
    TextMeasure* measure = engine ? engine->GetTextMeasure() : nullptr;
    TextInput* input = field.Get();
    if (!measure || !input) return;
    // One line of all of it, however long (an ellipsis would drop the tallest glyphs);
    // an empty field measures the line its placeholder takes.
    constexpr float unbounded = 1e5f;
    TextExtent line = measure->Measure(*input, input->FontSize() * engine->FontScale(), {unbounded, 0}, TextLines::asLabel);
    GrowTo(std::ceil(line.size.y) + 1 + 2 * padding);
}
