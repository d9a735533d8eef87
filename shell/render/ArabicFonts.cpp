/*
 * Asks fontconfig for the first preferred family that is installed and covers Arabic, and returns
 * either its name or a message for the user. A given configuration is searched on the spot at each
 * call. The default one goes through a single shared future, so it is searched once and later
 * callers get the kept answer.
 */
#include "shell/render/ArabicFonts.h"

#include <fontconfig/fontconfig.h>

#include <future>
#include <mutex>

namespace {
// Whether an installed font of exactly this family covers Arabic.
bool HasFamily(FcConfig* config, const char* family) {
    FcPattern* pattern = FcPatternCreate();
    FcPatternAddString(pattern, FC_FAMILY, reinterpret_cast<const FcChar8*>(family));
    FcLangSet* langs = FcLangSetCreate();
    FcLangSetAdd(langs, reinterpret_cast<const FcChar8*>("ar"));
    FcPatternAddLangSet(pattern, FC_LANG, langs);
    // The pattern holds its own copy of the language set, so this one can go at once.
    FcLangSetDestroy(langs);
    FcObjectSet* fields = FcObjectSetBuild(FC_FAMILY, FC_FILE, nullptr);
    FcFontSet* fonts = FcFontList(config, pattern, fields);
    bool found = fonts && fonts->nfont > 0;
    if (fonts) FcFontSetDestroy(fonts);
    FcObjectSetDestroy(fields);
    FcPatternDestroy(pattern);
    return found;
}
}

namespace {

ArabicFontChoice Search(FcConfig* config) {
    if (!config && !FcInit()) return {"", "fontconfig could not be initialised, so no Arabic font can be found"};
    for (const char* family : ArabicFonts::preferredFamilies)
        if (HasFamily(config, family)) return {family, ""};
    return {"",
            "No Arabic font is installed: the app needs \"Noto Sans Arabic\" or \"Noto Naskh Arabic\" "
            "(Debian package fonts-noto-core) to draw its Arabic texts"};
}

std::mutex defaultSearchMutex;
std::shared_future<ArabicFontChoice> defaultSearch;

std::shared_future<ArabicFontChoice> DefaultSearch(std::launch how) {
    std::lock_guard lock(defaultSearchMutex);
    // The first caller decides how the search runs: after FindSoon() it has a thread and Find()
    // waits for it, while a deferred one runs inside the first get().
    if (!defaultSearch.valid()) defaultSearch = std::async(how, [] { return Search(nullptr); }).share();
    return defaultSearch;
}

}  // namespace

ArabicFontChoice ArabicFonts::Find(FcConfig* config) {
    if (config) return Search(config);
    return DefaultSearch(std::launch::deferred).get();
}

void ArabicFonts::FindSoon() { DefaultSearch(std::launch::async); }
