// The headless shell's script parser: any text parses or is refused with a
// line number, never anything else.

#include "fuzz/FuzzCheck.h"
#include "shell/headless/ScriptParser.h"

#include <string>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::string script(reinterpret_cast<const char*>(data), size);
    auto parsed = ScriptParser::Parse(script);
    if (parsed.error) {
        FUZZ_CHECK(parsed.error->rfind("line ", 0) == 0);
    }
    return 0;
}
