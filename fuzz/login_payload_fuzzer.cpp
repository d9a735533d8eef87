// The login payload codec: any text decodes or fails cleanly, and whatever
// decodes encodes back to a payload that decodes to the same code units.

#include "app/account/EncDec.h"
#include "fuzz/FuzzCheck.h"

#include <string>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::string key = "سرFuzzKey";
    const std::string payload(reinterpret_cast<const char*>(data), size);
    auto units = EncDec::DecryptUnits(payload, key);
    auto text = EncDec::Decrypt(payload, key);
    FUZZ_CHECK(units.units.has_value() == text.text.has_value());
    if (units) {
        const std::string encoded = EncDec::EncryptUnits(*units.units, key);
        auto again = EncDec::DecryptUnits(encoded, key);
        FUZZ_CHECK(again && *again.units == *units.units);
    }
    // The server's direction: any text but the empty one (which makes no payload)
    // survives the round trip as text.
    if (!payload.empty()) {
        auto back = EncDec::Decrypt(EncDec::Encrypt(payload, key), key);
        FUZZ_CHECK(back.text.has_value());
    }
    return 0;
}
