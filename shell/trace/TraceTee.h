#pragma once
// Hands every trace record to several receivers: the trace file, the narration, the
// script driver's toast check. Receivers are set up before the app runs; Record may
// then be called from any thread, and each receiver guards its own state.

#include <functional>
#include <mutex>
#include <string_view>
#include <vector>

#include "platform/system/Trace.h"

class TraceTee final : public ITrace {
public:
    using Observer = std::function<void(std::string_view kind, const nlohmann::json& fields)>;

    void AddSink(ITrace& sink) { sinks.push_back(&sink); }
    void AddObserver(Observer observer) { observers.push_back(std::move(observer)); }

    // Log lines arrive from the HTTP worker too: one record at a time reaches the sinks.
    void Record(std::string_view kind, const nlohmann::json& fields) override {
        std::lock_guard lock(mutex);
        for (ITrace* sink : sinks) sink->Record(kind, fields);
        for (auto& observer : observers) observer(kind, fields);
    }

private:
    std::vector<ITrace*> sinks;
    std::vector<Observer> observers;
    std::recursive_mutex mutex;
};
