#pragma once

// How a simulated service's next attempts end: at once well, at once badly, or not
// until told otherwise (a held attempt ends when the outcome changes).

#include <optional>
#include <string_view>

enum class SimulatedOutcome { ok, fail, hold };

// "ok" or "ready" (the word fits content), "fail", "hold"; none for anything else.
inline std::optional<SimulatedOutcome> ParseSimulatedOutcome(std::string_view word)
{
    if (word == "ok" || word == "ready")
        return SimulatedOutcome::ok;
    if (word == "fail")
        return SimulatedOutcome::fail;
    if (word == "hold")
        return SimulatedOutcome::hold;
    return std::nullopt;
}
