#pragma once
// A readable account of a headless run for people watching it: for each script step,
// the requests it caused and their replies, toasts, screens and panels, and what the
// shown lists hold afterwards. It reads the trace's records (already scrubbed), so it
// never shows a token.

#include <mutex>
#include <ostream>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

class Scene;
struct ScriptCommand;

class Narrator {
public:
    explicit Narrator(std::ostream& out) : out(out) {}

    // Trace observer; any thread.
    void Observe(std::string_view kind, const nlohmann::json& fields);

    void BeginStep(const ScriptCommand& command);
    // Prints what happened since the last call, then what the screen shows now.
    void EndStep(const Scene& scene, const std::string& screenName);

    // Lists whose contents are summed up, with the label that names each item.
    struct ListWatch {
        std::string listName;
        std::string itemLabel;
        std::string title;
    };
    void WatchLists(std::vector<ListWatch> lists) { watched = std::move(lists); }

    // One line for a record, or empty when it is not worth a line.
    static std::string Describe(std::string_view kind, const nlohmann::json& fields);

private:
    struct Entry {
        std::string kind;
        nlohmann::json fields;
    };

    std::ostream& out;
    std::mutex mutex;
    std::vector<Entry> entries;
    std::vector<ListWatch> watched;
    std::string lastSummary;
};
