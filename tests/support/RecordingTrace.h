/*
 * Keeps trace records in memory so that a test can look at them afterwards. One mutex guards the
 * list, and readers get copies, so they can inspect results while other threads go on recording.
 */
#pragma once

// A trace for unit tests: keeps every record as given (not redacted).

#include "platform/system/Trace.h"

#include <mutex>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

struct TraceRecord {
    std::string kind;
    nlohmann::json fields;
};

class RecordingTrace final : public ITrace {
public:
    void Record(std::string_view kind, const nlohmann::json& fields) override
    {
        std::lock_guard lock(mutex);
        records.push_back({ std::string(kind), fields });
    }

    std::vector<TraceRecord> Records() const
    {
        std::lock_guard lock(mutex);
        return records;
    }

    std::vector<TraceRecord> OfKind(std::string_view kind) const
    {
        std::lock_guard lock(mutex);
        std::vector<TraceRecord> matching;
        for (const auto& record : records) {
            if (record.kind == kind)
                matching.push_back(record);
        }
        return matching;
    }

    // OfKind() takes the lock itself; std::mutex is not recursive, so this method must not lock as
    // well.
    std::size_t Count(std::string_view kind) const { return OfKind(kind).size(); }

private:
    mutable std::mutex mutex;
    std::vector<TraceRecord> records;
};
