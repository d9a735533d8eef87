#include "engine/ui/TextInput.h"

#include <string_view>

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

// What a phone keypad and an Arabic keyboard type into a number: Western, Arabic-Indic
// (U+0660..U+0669) and Eastern Arabic-Indic (U+06F0..U+06F9) digits, the plus, the dash,
// the space and parentheses. The text is kept as typed; the server reads every digit form.
bool IsPhoneCharacter(std::string_view ch) {
    if (ch.size() == 1) {
        char c = ch[0];
        return (c >= '0' && c <= '9') || c == '+' || c == '-' || c == ' ' || c == '(' || c == ')';
    }
    if (ch.size() != 2) return false;
    auto lead = static_cast<unsigned char>(ch[0]);
    auto trail = static_cast<unsigned char>(ch[1]);
    // U+0660..U+0669 is D9 A0..D9 A9; U+06F0..U+06F9 is DB B0..DB B9.
    return (lead == 0xD9 && trail >= 0xA0 && trail <= 0xA9) || (lead == 0xDB && trail >= 0xB0 && trail <= 0xB9);
}
}

std::string TextInput::Filter(const std::string& value) const {
    std::string out;
    std::size_t count = 0;
    for (std::size_t i = 0; i < value.size();) {
        std::size_t n = std::min(SequenceLength(static_cast<unsigned char>(value[i])), value.size() - i);
        std::string_view ch(value.data() + i, n);
        i += n;
        if (ch == "\n" || ch == "\r") continue;
        if (contentType == InputContentType::phoneNumber) {
            if (!IsPhoneCharacter(ch)) continue;
        } else if (contentType == InputContentType::integerNumber) {
            char c = n == 1 ? ch[0] : '\0';
            bool allowed = (c >= '0' && c <= '9') || (c == '-' && out.empty());
            if (!allowed) continue;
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
