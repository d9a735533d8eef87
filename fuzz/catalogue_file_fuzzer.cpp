// A catalogue file from an operator: it is read whole or refused with reasons, and a
// catalogue read from it writes out as a file that reads back as the same catalogue.

#include "fuzz/FuzzCheck.h"
#include "server/admin/CatalogueFile.h"

#include <string>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::string text(reinterpret_cast<const char*>(data), size);
    // No folder: a picture named by file is not found and refused like any other fault.
    auto parsed = CatalogueFile::Parse(text, "/nonexistent-catalogue-folder");
    FUZZ_CHECK(parsed.catalogue.has_value() == parsed.errors.empty());
    FUZZ_CHECK(parsed.errors.size() <= CatalogueFile::maxErrors);
    if (parsed.catalogue) {
        const std::string written = parsed.catalogue->ToJson();
        auto again = CatalogueFile::Parse(written, "/nonexistent-catalogue-folder");
        FUZZ_CHECK(again.catalogue.has_value());
        FUZZ_CHECK(again.catalogue->ToJson() == written);
    }
    return 0;
}
