#pragma once

// The server's Prometheus metrics, served as text by GET /metrics. Labels hold only
// values of a fixed, small set (route patterns, methods, statuses, causes, outcomes):
// never a user, a token or an address. Safe to call from every worker at once.

#include <prometheus/counter.h>
#include <prometheus/family.h>
#include <prometheus/gauge.h>
#include <prometheus/histogram.h>
#include <prometheus/registry.h>

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

class ServerMetrics {
public:
    enum class Refusal { totalCap, perAddress, slowHeaders, slowBody };

    ServerMetrics();

    // `route` and `method` are labels of static storage (RequestLog's RouteLabel and
    // MethodLabel): their series are found by address, with no text to build.
    void CountRequest(std::string_view route, std::string_view method, int status, double seconds);
    // A reply compressed from `before` to `after` bytes.
    void CountCompressed(size_t before, size_t after);
    void ConnectionOpened() { openConnections.Increment(); }
    void ConnectionClosed() { openConnections.Decrement(); }
    void CountRefusal(Refusal cause);
    void CountPurchase(std::string_view outcome);
    void CountReward(std::string_view outcome);
    void SetMigrationVersion(int version) { migrationVersion.Set(version); }

    // Totals kept elsewhere (the database pool, the sessions), read at each scrape.
    struct Totals {
        int64_t poolSize = 0;
        int64_t poolOpen = 0;
        int64_t poolWaits = 0;
        int64_t poolTimeouts = 0;
        int64_t sessionsStarted = 0;
        int64_t sessionsEnded = 0;
    };
    void SetTotalsSource(std::function<Totals()> source);

    // Every series in the Prometheus text format.
    std::string Scrape();

private:
    prometheus::Counter& Keyed(prometheus::Family<prometheus::Counter>& family, const std::string& key,
        const std::map<std::string, std::string>& labels);
    static void Advance(prometheus::Counter& counter, int64_t total);

    std::shared_ptr<prometheus::Registry> registry;
    prometheus::Family<prometheus::Counter>& requests;
    prometheus::Family<prometheus::Histogram>& latency;
    prometheus::Counter& compressedReplies;
    prometheus::Counter& bytesSaved;
    prometheus::Gauge& openConnections;
    prometheus::Family<prometheus::Counter>& refusals;
    prometheus::Gauge& poolSize;
    prometheus::Gauge& poolOpen;
    prometheus::Counter& poolWaits;
    prometheus::Counter& poolTimeouts;
    prometheus::Family<prometheus::Counter>& purchases;
    prometheus::Family<prometheus::Counter>& rewards;
    prometheus::Counter& sessionsStarted;
    prometheus::Counter& sessionsEnded;
    prometheus::Gauge& migrationVersion;

    // Series already made, so a request costs one lookup under a short lock.
    std::mutex seriesMutex;
    std::unordered_map<std::string, prometheus::Counter*> counters;
    struct RequestKey {
        const char* route;
        const char* method;
        int status;
        bool operator==(const RequestKey&) const = default;
    };
    struct RequestKeyHash {
        size_t operator()(const RequestKey& key) const
        {
            return std::hash<const void*>()(key.route) * 31 + std::hash<const void*>()(key.method) * 7
                + static_cast<size_t>(key.status);
        }
    };
    std::unordered_map<RequestKey, prometheus::Counter*, RequestKeyHash> requestCounters;
    std::unordered_map<const char*, prometheus::Histogram*> histograms;

    std::mutex scrapeMutex;
    std::function<Totals()> totalsSource;
};
