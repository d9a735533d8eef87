/*
 * Edits the text of a field on the user's behalf. Typed text goes through SetTextFromUser, which
 * filters the whole new value and fires onValueChanged when the result differs from the current
 * text; Backspace shortens the text without filtering. The engine holds the one focused field, so
 * IsFocused compares that pointer with this object.
 */
#include "engine/ui/TextInput.h"

#include "engine/Engine.h"

namespace {
// Length of the UTF-8 sequence that starts with this byte (1 for stray bytes).
std::size_t SequenceLength(unsigned char c) {
    if (c < 0x80) return 1;
    if ((c >> 5) == 0x6) return 2;
    if ((c >> 4) == 0xE) return 3;
    if ((c >> 3) == 0x1E) return 4;
    return 1;
}
}

std::string TextInput::Filter(const std::string& value) const {
    std::string out;
    std::size_t count = 0;
    for (std::size_t i = 0; i < value.size();) {
        // A sequence cut off at the end of the value is clamped to the bytes left.
        std::size_t n = std::min(SequenceLength(static_cast<unsigned char>(value[i])), value.size() - i);
        std::string_view ch(value.data() + i, n);
        i += n;
        if (ch == "\n" || ch == "\r") continue;
        if (contentType != InputContentType::standard && n == 1) {
            char c = ch[0];
            bool digit = c >= '0' && c <= '9';
            // A sign counts only while nothing has been kept: for phoneNumber "+20-1" gives
            // "+201".
            bool allowed = digit || (contentType == InputContentType::phoneNumber && c == '+' && out.empty()) ||
                           (contentType == InputContentType::integerNumber && c == '-' && out.empty());
            if (!allowed) continue;
        } else if (contentType != InputContentType::standard) {
            continue;
        }
        if (characterLimit && count >= characterLimit) break;
        out.append(ch);
        ++count;
    }
    return out;
}

void TextInput::SetTextFromUser(const std::string& value) {
    std::string filtered = Filter(value);
    if (filtered == GetText()) return;
    SetText(filtered);
    onValueChanged.Invoke(GetText());
}

void TextInput::TypeText(const std::string& typed) { SetTextFromUser(GetText() + typed); }

void TextInput::Backspace() {
    std::string t = GetText();
    if (t.empty()) return;
    // Steps back over continuation bytes to the lead byte, so a two-byte character goes whole.
    std::size_t i = t.size() - 1;
    while (i > 0 && (static_cast<unsigned char>(t[i]) & 0xC0) == 0x80) --i;
    t.erase(i);
    SetText(t);
    onValueChanged.Invoke(GetText());
}

void TextInput::Submit() {
    // Blurred first, so an onEndEdit handler that calls Focus() keeps the focus.
    Blur();
    onEndEdit.Invoke(GetText());
}

bool TextInput::IsFocused() const {
    Engine* engine = IsAttached() ? GetScene().GetEngine() : nullptr;
    return engine && engine->FocusedInput() == this;
}

void TextInput::Focus() {
    if (Engine* engine = GetScene().GetEngine()) engine->SetFocusedInput(this);
    Changed();
}

void TextInput::Blur() {
    if (!IsFocused()) return;
    GetScene().GetEngine()->SetFocusedInput(nullptr);
    Changed();
}

void TextInput::OnPointerClick(PointerEventData&) { Focus(); }

void TextInput::OnDisable() { Blur(); }
