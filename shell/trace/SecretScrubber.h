#pragma once
// Keeps the secrets seen in this run (session and identity tokens, settings' keys) and
// removes every occurrence of them from trace records, whatever member they sit in.
// The trace's own redaction works by member names; this catches a token that turns up
// anywhere else (a log line, an address, a toast). Thread-safe.

#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "platform/system/Trace.h"

class SecretScrubber {
public:
    // Texts shorter than this are not taken: they would match ordinary words.
    static constexpr std::size_t minSecretLength = 6;

    void Add(std::string secret);
    bool Holds(std::string_view text) const;
    std::string ScrubText(std::string text) const;
    nlohmann::json Scrub(const nlohmann::json& value) const;

private:
    void ScrubInPlace(nlohmann::json& value) const;
    void ScrubTextLocked(std::string& text) const;

    mutable std::mutex mutex;
    std::vector<std::string> secrets;  // longest first, so a token inside a longer one goes whole
};

// A trace that scrubs every record before handing it on.
class ScrubbingTrace final : public ITrace {
public:
    ScrubbingTrace(ITrace& next, SecretScrubber& scrubber) : next(next), scrubber(scrubber) {}
    void Record(std::string_view kind, const nlohmann::json& fields) override;

private:
    ITrace& next;
    SecretScrubber& scrubber;
};
