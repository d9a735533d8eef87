/*
 * Replaces known secrets in text and JSON, and wraps a trace so that records pass through this
 * first. The public methods take the mutex and the private ones rely on it being held, because a
 * std::mutex cannot be locked again by the thread that has it.
 */
#include "shell/trace/SecretScrubber.h"

#include <algorithm>

namespace {
constexpr std::string_view replacement = "[redacted]";
}

void SecretScrubber::Add(std::string secret) {
    if (secret.size() < minSecretLength) return;
    std::lock_guard lock(mutex);
    if (std::find(secrets.begin(), secrets.end(), secret) != secrets.end()) return;
    secrets.push_back(std::move(secret));
    // With "abcdef" and "abcdefgh" both known, trying the shorter first would leave "gh" behind
    // the marker.
    std::stable_sort(secrets.begin(), secrets.end(), [](const std::string& a, const std::string& b) { return a.size() > b.size(); });
}

bool SecretScrubber::Holds(std::string_view text) const {
    std::lock_guard lock(mutex);
    for (const auto& s : secrets)
        if (text.find(s) != std::string_view::npos) return true;
    return false;
}

void SecretScrubber::ScrubTextLocked(std::string& text) const {
    for (const auto& s : secrets) {
        // The search goes on after the inserted marker, so a secret such as "redacted", which the
        // marker contains, cannot keep the loop running forever.
        for (std::size_t at = text.find(s); at != std::string::npos; at = text.find(s, at + replacement.size()))
            text.replace(at, s.size(), replacement);
    }
}

std::string SecretScrubber::ScrubText(std::string text) const {
    std::lock_guard lock(mutex);
    ScrubTextLocked(text);
    return text;
}

// Recurses through objects and arrays; numbers, booleans and nulls stay as they are.
void SecretScrubber::ScrubInPlace(nlohmann::json& value) const {
    if (value.is_string()) {
        ScrubTextLocked(value.get_ref<std::string&>());
    } else if (value.is_object()) {
        // Member names can carry text too; rebuild the object when one of them changes.
        nlohmann::json rebuilt = nlohmann::json::object();
        for (auto& [key, member] : value.items()) {
            std::string name = key;
            ScrubTextLocked(name);
            ScrubInPlace(member);
            rebuilt[name] = std::move(member);
        }
        value = std::move(rebuilt);
    } else if (value.is_array()) {
        for (auto& element : value) ScrubInPlace(element);
    }
}

nlohmann::json SecretScrubber::Scrub(const nlohmann::json& value) const {
    // The caller's record stays untouched, and copying before locking keeps the lock short.
    nlohmann::json copy = value;
    std::lock_guard lock(mutex);
    if (!secrets.empty()) ScrubInPlace(copy);
    return copy;
}

void ScrubbingTrace::Record(std::string_view kind, const nlohmann::json& fields) {
    next.Record(kind, scrubber.Scrub(fields));
}
