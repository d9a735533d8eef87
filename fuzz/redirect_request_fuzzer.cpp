// The sign-in's loopback listener reading a request head: any bytes are refused,
// waited on or taken as the callback, and only a GET of the callback path is taken.

#include "fuzz/FuzzCheck.h"
#include "platform/services/oauth/LoopbackListener.h"

#include <string>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::string head(reinterpret_cast<const char*>(data), size);
    LoopbackListener::Redirect redirect;
    const char* status = nullptr;
    const auto verdict = LoopbackListener::Judge(head, &redirect, &status);
    if (verdict == LoopbackListener::Verdict::redirect) {
        FUZZ_CHECK(head.rfind("GET /callback?", 0) == 0);
    }
    if (verdict == LoopbackListener::Verdict::refused) {
        FUZZ_CHECK(status != nullptr);
    }
    if (verdict == LoopbackListener::Verdict::incomplete) {
        FUZZ_CHECK(head.find("\r\n\r\n") == std::string::npos && head.size() < 8192);
    }
    auto query = LoopbackListener::ParseQuery(head);
    for (const auto& [name, value] : query.query) {
        FUZZ_CHECK(name.size() <= head.size() && value.size() <= head.size());
    }
    return 0;
}
