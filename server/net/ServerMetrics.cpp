/*
 * Registers the server's Prometheus series once, in the constructor, then updates them as events
 * happen and renders them as text when asked. Event counts go straight to a counter, or to a
 * labelled series found through small pointer caches guarded by seriesMutex. Totals kept elsewhere
 * are pulled in through a callback each time Scrape runs. Scrape and SetTotalsSource share
 * scrapeMutex, so the callback cannot be replaced while it is running.
 */
#include "server/net/ServerMetrics.h"

#include <prometheus/text_serializer.h>

#include <array>
#include <sstream>

namespace {

using prometheus::BuildCounter;
using prometheus::BuildGauge;
using prometheus::BuildHistogram;

// Upper bounds in seconds, which a histogram needs in ascending order. A reply of 0.03 s first
// counts in the 0.05 bucket; one of 12 s is above the last bound and counts only in the +Inf
// bucket that Prometheus adds.
const prometheus::Histogram::BucketBoundaries& LatencyBuckets()
{
    static const prometheus::Histogram::BucketBoundaries buckets {
        0.0005, 0.001, 0.0025, 0.005, 0.01, 0.025, 0.05, 0.1, 0.25, 0.5, 1, 2.5, 5, 10};
    return buckets;
}

const char* CauseName(ServerMetrics::Refusal cause)
{
    switch (cause) {
    case ServerMetrics::Refusal::totalCap:
        return "total_cap";
    case ServerMetrics::Refusal::perAddress:
        return "per_address";
    case ServerMetrics::Refusal::slowHeaders:
        return "slow_headers";
    case ServerMetrics::Refusal::slowBody:
        return "slow_body";
    }
    // Reached only by a value outside the enum. With no default case, compiler warnings can point
    // out a new cause that has no name yet.
    return "other";
}

} // namespace

// The registry is declared first in the class and so is built before the members that use it.
// Those members are references to objects it owns. Metrics without labels get their single series
// at once through Add({}); the labelled ones stay families and gain series later.
ServerMetrics::ServerMetrics()
    : registry(std::make_shared<prometheus::Registry>())
    , requests(BuildCounter().Name("college_http_requests_total").Help("Requests answered, by route pattern, method and status").Register(*registry))
    , latency(BuildHistogram().Name("college_http_request_duration_seconds").Help("Time from routing a request to its reply, by route pattern").Register(*registry))
    , compressedReplies(BuildCounter().Name("college_http_replies_compressed_total").Help("Replies sent compressed").Register(*registry).Add({}))
    , bytesSaved(BuildCounter().Name("college_http_compression_saved_bytes_total").Help("Bytes compression kept off the wire").Register(*registry).Add({}))
    , openConnections(BuildGauge().Name("college_connections_open").Help("Connections open now").Register(*registry).Add({}))
    , refusals(BuildCounter().Name("college_connections_refused_total").Help("Connections refused or cut, by cause").Register(*registry))
    , poolSize(BuildGauge().Name("college_db_pool_size").Help("Database connections the pool may open").Register(*registry).Add({}))
    , poolOpen(BuildGauge().Name("college_db_pool_open").Help("Database connections open now").Register(*registry).Add({}))
    , poolWaits(BuildCounter().Name("college_db_pool_waits_total").Help("Requests that waited for a free database connection").Register(*registry).Add({}))
    , poolTimeouts(BuildCounter().Name("college_db_pool_timeouts_total").Help("Requests that found no free database connection in time").Register(*registry).Add({}))
    , purchases(BuildCounter().Name("college_purchases_total").Help("Purchases by outcome").Register(*registry))
    , rewards(BuildCounter().Name("college_rewards_total").Help("Reward callbacks by outcome").Register(*registry))
    , sessionsStarted(BuildCounter().Name("college_sessions_started_total").Help("Sessions started by a sign-in").Register(*registry).Add({}))
    , sessionsEnded(BuildCounter().Name("college_sessions_ended_total").Help("Sessions ended (expired or beyond a user's newest)").Register(*registry).Add({}))
    , migrationVersion(BuildGauge().Name("college_schema_migration_version").Help("The database schema's migration version").Register(*registry).Add({}))
{
    // Every cause and outcome shows from the start, at zero.
    for (auto cause : {Refusal::totalCap, Refusal::perAddress, Refusal::slowHeaders, Refusal::slowBody}) {
        // Adding the same labels again gives back the same series, so Keyed later finds this one
        // instead of making a second.
        refusals.Add({{"cause", CauseName(cause)}});
    }
    for (const char* outcome : {"success", "unknown_item", "already_owned", "previous_not_owned", "insufficient_points", "bad_request"}) {
        purchases.Add({{"outcome", outcome}});
    }
    // The same six words that the reward route reports; a word missing here would appear only
    // after its first use.
    for (const char* outcome : {"credited", "repeated", "unknown_user", "overflow", "forbidden", "bad_request"}) {
        rewards.Add({{"outcome", outcome}});
    }
}

// Finds a labelled counter by its key, or adds it on first use. One map serves several families,
// so callers put a letter before the key: "bad_request" is "pbad_request" for purchases and
// "wbad_request" for rewards. The reference stays good after the lock is released, because the
// family owns the counter and nothing here removes it.
prometheus::Counter& ServerMetrics::Keyed(prometheus::Family<prometheus::Counter>& family, const std::string& key,
    const std::map<std::string, std::string>& labels)
{
    std::lock_guard lock(seriesMutex);
    auto& slot = counters[key];
    if (!slot) {
        slot = &family.Add(labels);
    }
    return *slot;
}

void ServerMetrics::CountRequest(std::string_view route, std::string_view method, int status, double seconds)
{
    prometheus::Counter* counter = nullptr;
    prometheus::Histogram* histogram = nullptr;
    {
        std::lock_guard lock(seriesMutex);
        // The key compares the addresses of the labels, not their text, so both must point to
        // storage that lives as long as this object.
        auto& count = requestCounters[RequestKey {route.data(), method.data(), status}];
        if (!count) {
            count = &requests.Add({{"route", std::string(route)}, {"method", std::string(method)}, {"status", std::to_string(status)}});
        }
        counter = count;
        auto& timing = histograms[route.data()];
        if (!timing) {
            timing = &latency.Add({{"route", std::string(route)}}, LatencyBuckets());
        }
        histogram = timing;
    }
    // Counters and histograms do their own synchronising, so the lock covers only the map lookups.
    counter->Increment();
    histogram->Observe(seconds);
}

void ServerMetrics::CountCompressed(size_t before, size_t after)
{
    compressedReplies.Increment();
    // The sizes are unsigned, so the subtraction would wrap if the reply had grown. From 1000 to
    // 300 bytes adds 700; from 300 to 320 adds nothing, though the reply still counts as
    // compressed.
    if (before > after) {
        bytesSaved.Increment(static_cast<double>(before - after));
    }
}

void ServerMetrics::CountRefusal(Refusal cause)
{
    Keyed(refusals, std::string("c") + CauseName(cause), {{"cause", CauseName(cause)}}).Increment();
}

void ServerMetrics::CountPurchase(std::string_view outcome)
{
    Keyed(purchases, "p" + std::string(outcome), {{"outcome", std::string(outcome)}}).Increment();
}

void ServerMetrics::CountReward(std::string_view outcome)
{
    Keyed(rewards, "w" + std::string(outcome), {{"outcome", std::string(outcome)}}).Increment();
}

void ServerMetrics::SetTotalsSource(std::function<Totals()> source)
{
    std::lock_guard lock(scrapeMutex);
    totalsSource = std::move(source);
}

// Lifts a counter to a total kept elsewhere by adding the difference, as a counter cannot be set:
// at 40 with a total of 45 it adds 5, and a lower total changes nothing. Reading and adding are
// two steps, so calls for one counter must not overlap; Scrape's lock sees to that.
void ServerMetrics::Advance(prometheus::Counter& counter, int64_t total)
{
    const double seen = counter.Value();
    if (static_cast<double>(total) > seen) {
        counter.Increment(static_cast<double>(total) - seen);
    }
}

std::string ServerMetrics::Scrape()
{
    // Held while the source runs, so the source must not call Scrape or SetTotalsSource: this
    // mutex is not recursive.
    std::lock_guard lock(scrapeMutex);
    if (totalsSource) {
        const Totals totals = totalsSource();
        // The pool's size and open connections can fall, so they are gauges and are simply set;
        // the other four only grow and go through Advance.
        poolSize.Set(static_cast<double>(totals.poolSize));
        poolOpen.Set(static_cast<double>(totals.poolOpen));
        Advance(poolWaits, totals.poolWaits);
        Advance(poolTimeouts, totals.poolTimeouts);
        Advance(sessionsStarted, totals.sessionsStarted);
        Advance(sessionsEnded, totals.sessionsEnded);
    }
    std::ostringstream out;
    prometheus::TextSerializer().Serialize(out, registry->Collect());
    return out.str();
}
