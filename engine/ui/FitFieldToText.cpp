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
    // One line, however long: an empty field measures the line its placeholder takes.
    const float width = std::max(1.f, input->Object().Rect().Width());
    TextExtent line = measure->Measure(*input, input->FontSize() * engine->FontScale(), {width, 0}, TextLines::asLabel);
    GrowTo(std::ceil(line.size.y) + 1 + 2 * padding);
}
