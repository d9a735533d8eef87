#pragma once
// Passes on every record except those of the given kinds. The shell gives the app a
// trace without "request" and "reply": its HTTP decorator records those itself, with
// the form fields, so each request appears once.

#include <algorithm>
#include <string>
#include <vector>

#include "platform/system/Trace.h"

class KindFilterTrace final : public ITrace {
public:
    KindFilterTrace(ITrace& next, std::vector<std::string> dropped) : next(next), dropped(std::move(dropped)) {}

    void Record(std::string_view kind, const nlohmann::json& fields) override {
        if (std::find(dropped.begin(), dropped.end(), kind) != dropped.end()) return;
        next.Record(kind, fields);
    }

private:
    ITrace& next;
    std::vector<std::string> dropped;
};
