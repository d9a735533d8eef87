#pragma once
// Finds the Arabic font the renderer draws with, through fontconfig. Without one,
// Arabic would come out as boxes or in some random fallback, so callers stop with
// the message instead.

#include <string>

typedef struct _FcConfig FcConfig;

struct ArabicFontChoice {
    std::string family;  // empty when none is installed
    std::string error;   // what to tell the user when family is empty
};

class ArabicFonts {
public:
    // Families tried in order of preference.
    static constexpr const char* preferredFamilies[] = {"Noto Sans Arabic", "Noto Naskh Arabic"};

    // config: a fontconfig configuration to search; none means the default one, whose
    // answer is kept for the rest of the run.
    static ArabicFontChoice Find(FcConfig* config = nullptr);
    // Starts searching the default configuration on a thread of its own (fontconfig
    // reads its configuration files and font caches first: milliseconds); Find() then
    // waits for that search instead of making its own.
    static void FindSoon();
};
