#pragma once

// A record of every outside effect (request sent, reply handled, toast, address
// opened, ...) for people and scripts to check a run by. Tokens never reach it:
// JsonLinesTrace redacts every record before writing it.

#include "platform/http/HttpClient.h"

#include <nlohmann/json_fwd.hpp>

#include <chrono>
#include <fstream>
#include <functional>
#include <mutex>
#include <string>
#include <string_view>

class ITrace {
public:
    virtual ~ITrace() = default;
    virtual void Record(std::string_view kind, const nlohmann::json& fields) = 0;
};

class NullTrace final : public ITrace {
public:
    void Record(std::string_view, const nlohmann::json&) override { }
};

// One JSON object per line: {"t":<seconds since start>,"kind":...,<fields>},
// flushed per line. Thread-safe.
class JsonLinesTrace final : public ITrace {
public:
    // clock gives the seconds to stamp records with; by default the time since
    // the trace was opened.
    explicit JsonLinesTrace(const std::string& path, std::function<double()> clock = {});

    bool IsOpen() const { return isOpen; }
    void Record(std::string_view kind, const nlohmann::json& fields) override;

private:
    std::ofstream stream;
    std::function<double()> clock;
    std::chrono::steady_clock::time_point start;
    bool isOpen = false;
    std::mutex mutex;
};

// Copy with secrets replaced: members named Authorization, token, fbtoken,
// gtoken, did, session, id_token or access_token (any case, any depth) become
// "[redacted]", and any text starting "Bearer " becomes "Bearer [redacted]".
nlohmann::json RedactForTrace(const nlohmann::json& fields);

// Method, address, header names (never values), form field names, multipart flag.
nlohmann::json DescribeRequest(const HttpRequest& request);
