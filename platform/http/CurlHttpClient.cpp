#include "platform/http/CurlHttpClient.h"

#include "platform/http/HttpRequestBuilder.h"
#include "platform/system/Log.h"

#include <curl/curl.h>

#include <algorithm>
#include <cctype>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <mutex>
#include <optional>
#include <unordered_map>
#include <unordered_set>
#include <vector>

namespace {

// libcurl's global setup has to come before its other calls and happen once per process, however
// many clients there are.
std::once_flag curlGlobalInit;

// Scheme, host and path only: queries and user info may carry secrets.
std::string UrlForLog(const std::string& url)
{
    std::string shown = url.substr(0, url.find_first_of("?#"));
    if (const auto start = shown.find("://"); start != std::string::npos) {
        const auto hostStart = start + 3;
        const auto hostEnd = shown.find('/', hostStart);
        // Searches backwards from the end of the host part, so an '@' in the path is left alone:
        // after the scheme, "u:p@host/a@b" becomes "host/a@b".
        const auto at = shown.rfind('@', hostEnd == std::string::npos ? shown.size() : hostEnd);
        if (at != std::string::npos && at >= hostStart)
            shown.erase(hostStart, at + 1 - hostStart);
    }
    return shown;
}

bool EqualsIgnoringCase(std::string_view a, std::string_view b)
{
    return a.size() == b.size()
        && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
               // tolower is undefined for negative values, which a plain char may hold, hence the
               // casts.
               return std::tolower(static_cast<unsigned char>(x)) == std::tolower(static_cast<unsigned char>(y));
           });
}

// Line endings go as well, so the blank line that ends a reply's headers comes out empty; OnHeader
// relies on that.
std::string_view Trim(std::string_view text)
{
    while (!text.empty() && (text.front() == ' ' || text.front() == '\t'))
        text.remove_prefix(1);
    while (!text.empty() && (text.back() == ' ' || text.back() == '\t' || text.back() == '\r' || text.back() == '\n'))
        text.remove_suffix(1);
    return text;
}

// The state of one request while the worker runs it. libcurl keeps pointers to this object and to
// its error buffer, so it must stay at one address: it is held by unique_ptr and not moved itself.
struct Transfer {
    uint64_t id = 0;
    std::shared_ptr<const HttpRequest> request;
    CURL* easy = nullptr;
    curl_slist* headerList = nullptr;
    std::string body;
    HttpHeaders replyHeaders;
    std::size_t maxBytes = 0;
    // Added up over every reply of a redirect chain, not reset for each.
    std::size_t headerBytes = 0;
    bool tooLarge = false;
    long status = 0;
    std::string location;
    std::string refusedRedirect; // why a redirect was not followed
    char errorText[CURL_ERROR_SIZE] = {};

    // The easy handle goes first because it still refers to the header list.
    ~Transfer()
    {
        if (easy)
            curl_easy_cleanup(easy);
        curl_slist_free_all(headerList);
    }
};

// Takes decoded body bytes up to the limit: with a limit of 100 and 90 held, 10 more fit and 11
// fail the transfer. The flag lets RunWorker name the reason, since libcurl reports only a write
// error.
std::size_t OnBody(char* data, std::size_t size, std::size_t count, void* user)
{
    auto* transfer = static_cast<Transfer*>(user);
    const std::size_t bytes = size * count;
    if (transfer->body.size() + bytes > transfer->maxBytes) {
        transfer->tooLarge = true;
        return 0; // makes the transfer fail
    }
    // An exception must not travel through libcurl's C code, so running out of memory becomes a
    // failed transfer.
    try {
        transfer->body.append(data, bytes);
    } catch (...) {
        return 0;
    }
    return bytes;
}

// The parts of an absolute address that make its origin, or nullopt.
struct Origin {
    std::string scheme, host, port;
    bool operator==(const Origin&) const = default;
};

// Resolves the reference against the base, so a relative "/login" keeps the base's host; an empty
// reference gives the origin of the base itself. The default port is filled in, which makes an
// https address without a port equal to one with 443.
std::optional<Origin> OriginOf(const std::string& base, const std::string& reference)
{
    CURLU* url = curl_url();
    if (!url)
        return std::nullopt;
    std::optional<Origin> origin;
    if (curl_url_set(url, CURLUPART_URL, base.c_str(), 0) == CURLUE_OK
        && (reference.empty() || curl_url_set(url, CURLUPART_URL, reference.c_str(), 0) == CURLUE_OK)) {
        char* parts[3] = {};
        if (curl_url_get(url, CURLUPART_SCHEME, &parts[0], 0) == CURLUE_OK
            && curl_url_get(url, CURLUPART_HOST, &parts[1], 0) == CURLUE_OK
            && curl_url_get(url, CURLUPART_PORT, &parts[2], CURLU_DEFAULT_PORT) == CURLUE_OK) {
            origin = Origin {parts[0], parts[1], parts[2]};
            for (char& c : origin->host)
                c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        }
        // Parts that were not reached are still null, which curl_free accepts.
        for (char* part : parts)
            curl_free(part);
    }
    curl_url_cleanup(url);
    return origin;
}

// Why the redirect that ends the current headers may not be followed, or nullopt.
std::optional<std::string> RefuseRedirect(const Transfer& transfer)
{
    const HttpRequest& request = *transfer.request;
    // 307 and 308 repeat the method and the body; after 301, 302 or 303 libcurl goes on from a
    // POST with a GET.
    if (!request.body.empty() && (transfer.status == 307 || transfer.status == 308))
        return "redirect would send the body again";
    char* current = nullptr;
    curl_easy_getinfo(transfer.easy, CURLINFO_EFFECTIVE_URL, &current);
    // A relative location belongs to the address that sent it, which after an earlier redirect is
    // no longer the request's own.
    const auto target = OriginOf(current ? current : request.url, transfer.location);
    if (!target)
        return "redirect to an unreadable address";
    // This policy allows another host as long as the target is https. The other compares the whole
    // origin with that of the first request, so going from http to https on the same host is
    // refused too.
    if (request.redirects == RedirectPolicy::httpsOnly) {
        if (target->scheme != "https")
            return "redirect to an address that is not https";
        return std::nullopt;
    }
    if (target != OriginOf(request.url, {}))
        return "redirect to another host";
    return std::nullopt;
}

bool IsFollowedRedirect(long status)
{
    return status == 301 || status == 302 || status == 303 || status == 307 || status == 308;
}

// libcurl calls this once for each header line, the status line and the closing blank line
// included. The status and the location are collected on the way and judged at the blank line, the
// last moment before a redirect is followed.
std::size_t OnHeader(char* data, std::size_t size, std::size_t count, void* user)
{
    auto* transfer = static_cast<Transfer*>(user);
    const std::size_t bytes = size * count;
    transfer->headerBytes += bytes;
    if (transfer->headerBytes > transfer->maxBytes) {
        transfer->tooLarge = true;
        return 0;
    }
    try {
        const std::string_view line(data, bytes);
        if (line.rfind("HTTP/", 0) == 0) {
            // A new status line: the headers of a redirect or an interim reply are done with.
            transfer->replyHeaders.clear();
            transfer->location.clear();
            // In "HTTP/1.1 302 Found" the space is at 8, so the three characters from 9 give 302.
            const auto space = line.find(' ');
            transfer->status = space == std::string_view::npos ? 0 : std::atol(std::string(line.substr(space + 1, 3)).c_str());
            return bytes;
        }
        if (Trim(line).empty()) {
            // The end of a reply's headers: libcurl follows a redirect right after this.
            if (IsFollowedRedirect(transfer->status) && !transfer->location.empty()) {
                // Returning 0 stops the transfer before the target is contacted; the stored reason
                // replaces libcurl's general error in the log.
                if (auto refused = RefuseRedirect(*transfer)) {
                    transfer->refusedRedirect = *refused;
                    return 0;
                }
            }
            return bytes;
        }
        // Only the first colon splits the line, so a value may contain more of them.
        const auto colon = line.find(':');
        if (colon != std::string_view::npos && EqualsIgnoringCase(Trim(line.substr(0, colon)), "Location"))
            transfer->location = std::string(Trim(line.substr(colon + 1)));
        // Lines without a name are skipped; a repeated header is kept as separate entries in the
        // order received.
        if (colon != std::string_view::npos && colon > 0)
            transfer->replyHeaders.emplace_back(std::string(Trim(line.substr(0, colon))), std::string(Trim(line.substr(colon + 1))));
    } catch (...) {
        return 0;
    }
    return bytes;
}

} // namespace

struct CurlHttpClient::Shared {
    struct Pending {
        std::shared_ptr<const HttpRequest> request;
        HttpCompletion done;
        HttpStarted started; // a request that waited for another: run when it goes out
    };
    struct Job {
        uint64_t id = 0;
        std::shared_ptr<const HttpRequest> request;
    };
    struct Finished {
        uint64_t id = 0;
        std::optional<HttpResponse> response;
        // Why the transfer failed, logged on the frame thread: log sinks (the trace and
        // its clock) belong to that thread.
        std::string failure;
        LogLevel failureLevel = LogLevel::warning;
        // Not a reply: the request went out after the one it waited for.
        bool started = false;
    };
    struct Lane;
    // A request held until the one it follows is no longer in flight.
    struct Follower {
        Job job;
        Lane* lane = nullptr;
    };

    // The transfers of a few hosts, on a thread and a libcurl transfer set of their own:
    // a TLS handshake's work for one host never holds up another host's replies.
    struct Lane {
        explicit Lane(const CurlHttpOptions& options)
            : multi(curl_multi_init())
        {
            if (multi && options.maxConnectionsPerHost > 0)
                curl_multi_setopt(multi, CURLMOPT_MAX_HOST_CONNECTIONS, options.maxConnectionsPerHost);
            // Without a size of its own the cache follows the transfers in progress (four
            // each): after a burst it would close the connections the next burst could reuse.
            if (multi && options.maxKeptConnections > 0)
                curl_multi_setopt(multi, CURLMOPT_MAXCONNECTS, options.maxKeptConnections);
        }
        ~Lane()
        {
            if (thread.joinable())
                thread.join();
            if (multi)
                curl_multi_cleanup(multi);
        }
        void Wake()
        {
            if (multi)
                curl_multi_wakeup(multi);
        }

        CURLM* const multi;
        // Guarded by Shared::mutex.
        std::vector<Job> incoming;
        std::vector<uint64_t> cancels;
        std::thread thread;
    };

    explicit Shared(CurlHttpOptions options)
        : options(std::move(options))
    {
    }

    // The lane of a host ("http://h:1"), made on first use.
    Lane* LaneForLocked(const std::string& host);

    // The request `id` is no longer in flight: the requests waiting for it go to their
    // lanes, each with a start notice queued behind what is already finished. Returns the
    // lanes to wake.
    std::vector<Lane*> ReleaseFollowersLocked(uint64_t id)
    {
        std::vector<Lane*> woken;
        unfinished.erase(id);
        const auto it = followers.find(id);
        if (it == followers.end())
            return woken;
        std::vector<Follower> released = std::move(it->second);
        followers.erase(it);
        for (auto& follower : released) {
            waitsFor.erase(follower.job.id);
            finished.push_back({ follower.job.id, std::nullopt, {}, LogLevel::warning, true });
            laneOfRequest.emplace(follower.job.id, follower.lane);
            follower.lane->incoming.push_back(std::move(follower.job));
            if (std::find(woken.begin(), woken.end(), follower.lane) == woken.end())
                woken.push_back(follower.lane);
        }
        return woken;
    }

    void Cancel(uint64_t id)
    {
        HttpCompletion dropped;
        HttpStarted droppedStart;
        std::vector<Lane*> woken;
        {
            std::lock_guard lock(mutex);
            const auto it = pending.find(id);
            if (it == pending.end())
                return;
            dropped = std::move(it->second.done);
            droppedStart = std::move(it->second.started);
            pending.erase(it);
            if (const auto waits = waitsFor.find(id); waits != waitsFor.end()) {
                // Never sent: it leaves the line it waited in.
                if (auto line = followers.find(waits->second); line != followers.end()) {
                    std::erase_if(line->second, [id](const Follower& f) { return f.job.id == id; });
                    if (line->second.empty())
                        followers.erase(line);
                }
                waitsFor.erase(waits);
                unfinished.erase(id);
                return;
            }
            if (const auto at = laneOfRequest.find(id); at != laneOfRequest.end()) {
                at->second->cancels.push_back(id);
                woken.push_back(at->second);
                laneOfRequest.erase(at);
            }
            for (Lane* lane : ReleaseFollowersLocked(id))
                if (std::find(woken.begin(), woken.end(), lane) == woken.end())
                    woken.push_back(lane);
        }
        finishedChanged.notify_all();
        for (Lane* lane : woken)
            lane->Wake();
    }

    // The caller must hold the mutex. Outcomes of cancelled requests can still be queued and do
    // not count, as nothing would be delivered for them.
    bool AnyDeliverableLocked() const
    {
        return std::any_of(finished.begin(), finished.end(), [&](const Finished& f) { return pending.count(f.id) != 0; });
    }

    // Queues a request on its host's lane now, or behind `previous` while that one is in
    // flight. True when it waits.
    bool Enqueue(uint64_t id, std::shared_ptr<const HttpRequest> request, HttpCompletion done, HttpStarted started,
                 std::optional<uint64_t> previous, Lane*& lane);

    const CurlHttpOptions options;

    mutable std::mutex mutex;
    std::condition_variable finishedChanged;
    uint64_t nextId = 1;
    std::unordered_map<uint64_t, Pending> pending; // sent, not yet delivered nor cancelled
    std::deque<Finished> finished;
    std::function<void()> wake;
    bool stopping = false;
    // One lane per host (scheme, name and port) up to maxLanes; hosts beyond share them.
    std::vector<std::unique_ptr<Lane>> lanes;
    std::unordered_map<std::string, Lane*> laneOfHost;
    std::unordered_map<uint64_t, Lane*> laneOfRequest;
    // Sent and not yet finished on a lane (waiting ones included).
    std::unordered_set<uint64_t> unfinished;
    // Requests waiting, by the request they wait for, and the other way round.
    std::unordered_map<uint64_t, std::vector<Follower>> followers;
    std::unordered_map<uint64_t, uint64_t> waitsFor;
    static constexpr std::size_t maxLanes = 4;
};

namespace {

class CurlRequestHandle final : public HttpRequestHandle {
public:
    CurlRequestHandle(std::weak_ptr<CurlHttpClient::Shared> shared, uint64_t id)
        : shared(std::move(shared))
        , id(id)
    {
    }

    void Cancel() override
    {
        if (auto state = shared.lock())
            state->Cancel(id);
    }

    // The request's id when it is one of `state`'s.
    std::optional<uint64_t> IdIn(const CurlHttpClient::Shared* state) const
    {
        auto owner = shared.lock();
        if (!owner || owner.get() != state)
            return std::nullopt;
        return id;
    }

private:
    std::weak_ptr<CurlHttpClient::Shared> shared;
    uint64_t id;
};

// Sets up the easy handle; on failure returns why (the transfer is then failed).
std::optional<std::string> Configure(Transfer& transfer, const CurlHttpOptions& options)
{
    const HttpRequest& request = *transfer.request;
    CURL* easy = transfer.easy;
    bool ok = true;
    auto set = [&](CURLcode code) { ok = ok && code == CURLE_OK; };

    set(curl_easy_setopt(easy, CURLOPT_NOSIGNAL, 1L));
    set(curl_easy_setopt(easy, CURLOPT_PRIVATE, &transfer));
    set(curl_easy_setopt(easy, CURLOPT_ERRORBUFFER, transfer.errorText));
    set(curl_easy_setopt(easy, CURLOPT_URL, request.url.c_str()));
    set(curl_easy_setopt(easy, CURLOPT_PROTOCOLS_STR, "http,https"));
    set(curl_easy_setopt(easy, CURLOPT_REDIR_PROTOCOLS_STR,
        request.redirects == RedirectPolicy::httpsOnly ? "https" : "http,https"));
    set(curl_easy_setopt(easy, CURLOPT_FOLLOWLOCATION, 1L));
    set(curl_easy_setopt(easy, CURLOPT_MAXREDIRS, options.maxRedirects));
    set(curl_easy_setopt(easy, CURLOPT_CONNECTTIMEOUT_MS, options.connectTimeoutMs));
    set(curl_easy_setopt(easy, CURLOPT_TIMEOUT_MS, options.totalTimeoutMs));
    set(curl_easy_setopt(easy, CURLOPT_LOW_SPEED_LIMIT, options.lowSpeedBytesPerSec));
    set(curl_easy_setopt(easy, CURLOPT_LOW_SPEED_TIME, options.lowSpeedTimeSec));
    set(curl_easy_setopt(easy, CURLOPT_SSL_VERIFYPEER, 1L));
    set(curl_easy_setopt(easy, CURLOPT_SSL_VERIFYHOST, 2L));
    // X25519 first, as browsers offer it: OpenSSL's own order here starts with P-384,
    // whose key exchange costs a few times the CPU of a handshake.
    set(curl_easy_setopt(easy, CURLOPT_SSL_EC_CURVES, "X25519:P-256:P-384:P-521"));
    if (!options.caFile.empty())
        set(curl_easy_setopt(easy, CURLOPT_CAINFO, options.caFile.c_str()));
    set(curl_easy_setopt(easy, CURLOPT_USERAGENT, options.userAgent.c_str()));
    set(curl_easy_setopt(easy, CURLOPT_MAXFILESIZE_LARGE, static_cast<curl_off_t>(options.maxReplyBytes)));
    // Empty: every encoding this libcurl can decode. Bodies reach OnBody decoded, so a
    // small compressed reply that inflates past the limit is refused there.
    set(curl_easy_setopt(easy, CURLOPT_ACCEPT_ENCODING, ""));
    set(curl_easy_setopt(easy, CURLOPT_WRITEFUNCTION, OnBody));
    set(curl_easy_setopt(easy, CURLOPT_WRITEDATA, &transfer));
    set(curl_easy_setopt(easy, CURLOPT_HEADERFUNCTION, OnHeader));
    set(curl_easy_setopt(easy, CURLOPT_HEADERDATA, &transfer));
#if LIBCURL_VERSION_NUM >= 0x075700
    // Destroying the client must not wait for a slow name lookup.
    set(curl_easy_setopt(easy, CURLOPT_QUICK_EXIT, 1L));
#endif
    if (!ok)
        return "libcurl refused an option";

    if (request.method == "GET") {
        set(curl_easy_setopt(easy, CURLOPT_HTTPGET, 1L));
    } else if (request.method == "POST") {
        set(curl_easy_setopt(easy, CURLOPT_POST, 1L));
        set(curl_easy_setopt(easy, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(request.body.size())));
        set(curl_easy_setopt(easy, CURLOPT_POSTFIELDS, request.body.data()));
    } else {
        return "unsupported method";
    }

    auto addHeader = [&](const std::string& line) {
        curl_slist* extended = curl_slist_append(transfer.headerList, line.c_str());
        if (!extended)
            return false;
        transfer.headerList = extended;
        return true;
    };
    for (const auto& [name, value] : request.headers) {
        if (auto problem = CheckHeader(name, value))
            return *problem;
        if (!request.contentType.empty() && EqualsIgnoringCase(name, "Content-Type"))
            continue;
        // "Name;" is how libcurl sends a header with an empty value.
        if (!addHeader(value.empty() ? name + ";" : name + ": " + value))
            return "out of memory";
    }
    if (!request.contentType.empty()) {
        if (auto problem = CheckHeader("Content-Type", request.contentType))
            return *problem;
        if (!addHeader("Content-Type: " + request.contentType))
            return "out of memory";
    }
    if (request.method == "POST") {
        // No "Expect: 100-continue" round trip before the body.
        if (!addHeader("Expect:"))
            return "out of memory";
        if (request.keepAlive && !addHeader("Connection: keep-alive"))
            return "out of memory";
    }
    set(curl_easy_setopt(easy, CURLOPT_HTTPHEADER, transfer.headerList));
    if (!ok)
        return "libcurl refused an option";
    return std::nullopt;
}

} // namespace

CurlHttpClient::CurlHttpClient(CurlHttpOptions options)
{
    std::call_once(curlGlobalInit, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
    shared = std::make_shared<Shared>(std::move(options));
}

CurlHttpClient::~CurlHttpClient()
{
    {
        std::lock_guard lock(shared->mutex);
        shared->stopping = true;
    }
    for (auto& lane : shared->lanes)
        lane->Wake();
    for (auto& lane : shared->lanes)
        if (lane->thread.joinable())
            lane->thread.join();
    // Completions are destroyed here, on the frame thread, never run.
    std::unordered_map<uint64_t, Shared::Pending> dropped;
    std::lock_guard lock(shared->mutex);
    dropped.swap(shared->pending);
    shared->finished.clear();
    shared->followers.clear();
    shared->waitsFor.clear();
}

namespace {

// The host part of an address ("http://h:1/p" gives "http://h:1"), which picks its lane.
std::string HostKey(const std::string& url)
{
    const auto scheme = url.find("://");
    if (scheme == std::string::npos)
        return {};
    std::string key = url.substr(0, url.find_first_of("/?#", scheme + 3));
    for (char& c : key)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return key;
}

void RunLane(CurlHttpClient::Shared& state, CurlHttpClient::Shared::Lane& lane);

} // namespace

CurlHttpClient::Shared::Lane* CurlHttpClient::Shared::LaneForLocked(const std::string& host)
{
    if (auto known = laneOfHost.find(host); known != laneOfHost.end())
        return known->second;
    Lane* lane = nullptr;
    if (lanes.size() < maxLanes) {
        auto made = std::make_unique<Lane>(options);
        if (!made->multi)
            LogError("HTTP: libcurl could not create its transfer set; requests to " + UrlForLog(host) + " will fail");
        lane = made.get();
        lanes.push_back(std::move(made));
        lane->thread = std::thread([state = this, lane] { RunLane(*state, *lane); });
    } else {
        lane = lanes[std::hash<std::string> {}(host) % lanes.size()].get();
    }
    laneOfHost.emplace(host, lane);
    return lane;
}

bool CurlHttpClient::Shared::Enqueue(uint64_t id, std::shared_ptr<const HttpRequest> request, HttpCompletion done,
                                     HttpStarted started, std::optional<uint64_t> previous, Lane*& lane)
{
    lane = LaneForLocked(HostKey(request->url));
    const bool waits = previous && unfinished.count(*previous) != 0;
    pending.emplace(id, Pending { request, std::move(done), waits ? std::move(started) : HttpStarted {} });
    unfinished.insert(id);
    if (waits) {
        followers[*previous].push_back({ Job { id, std::move(request) }, lane });
        waitsFor.emplace(id, *previous);
        return true;
    }
    laneOfRequest.emplace(id, lane);
    lane->incoming.push_back({ id, std::move(request) });
    return false;
}

std::shared_ptr<HttpRequestHandle> CurlHttpClient::Send(HttpRequest request, HttpCompletion done)
{
    auto shared_request = std::make_shared<const HttpRequest>(std::move(request));
    uint64_t id = 0;
    Shared::Lane* lane = nullptr;
    {
        std::lock_guard lock(shared->mutex);
        id = shared->nextId++;
        shared->Enqueue(id, shared_request, std::move(done), {}, std::nullopt, lane);
    }
    lane->Wake();
    return std::make_shared<CurlRequestHandle>(shared, id);
}

std::shared_ptr<HttpRequestHandle> CurlHttpClient::SendAfter(const HttpRequestHandle& previous, HttpRequest request,
                                                             HttpCompletion done, HttpStarted started)
{
    const auto* handle = dynamic_cast<const CurlRequestHandle*>(&previous);
    const std::optional<uint64_t> previousId = handle ? handle->IdIn(shared.get()) : std::nullopt;
    auto shared_request = std::make_shared<const HttpRequest>(std::move(request));
    uint64_t id = 0;
    Shared::Lane* lane = nullptr;
    bool waits = false;
    {
        std::lock_guard lock(shared->mutex);
        id = shared->nextId++;
        waits = shared->Enqueue(id, shared_request, std::move(done), started, previousId, lane);
    }
    if (!waits) {
        lane->Wake();
        if (started)
            started(*shared_request);
    }
    return std::make_shared<CurlRequestHandle>(shared, id);
}

void CurlHttpClient::DeliverCompletions()
{
    std::deque<Shared::Finished> batch;
    {
        std::lock_guard lock(shared->mutex);
        batch.swap(shared->finished);
    }
    for (auto& item : batch) {
        if (!item.failure.empty())
            Log(item.failureLevel, item.failure);
        if (item.started) {
            HttpStarted started;
            std::shared_ptr<const HttpRequest> request;
            {
                std::lock_guard lock(shared->mutex);
                const auto it = shared->pending.find(item.id);
                if (it == shared->pending.end())
                    continue; // cancelled
                started = std::move(it->second.started);
                request = it->second.request;
            }
            if (!started)
                continue;
            try {
                started(*request);
            } catch (const std::exception& error) {
                LogError("HTTP: start notice of " + request->method + " " + UrlForLog(request->url) + " threw: " + error.what());
            } catch (...) {
                LogError("HTTP: start notice of " + request->method + " " + UrlForLog(request->url) + " threw");
            }
            continue;
        }
        Shared::Pending entry;
        {
            std::lock_guard lock(shared->mutex);
            const auto it = shared->pending.find(item.id);
            if (it == shared->pending.end())
                continue; // cancelled
            entry = std::move(it->second);
            shared->pending.erase(it);
            shared->laneOfRequest.erase(item.id);
        }
        if (!entry.done)
            continue;
        try {
            entry.done(*entry.request, item.response ? &*item.response : nullptr);
        } catch (const std::exception& error) {
            LogError("HTTP: completion of " + entry.request->method + " " + UrlForLog(entry.request->url) + " threw: " + error.what());
        } catch (...) {
            LogError("HTTP: completion of " + entry.request->method + " " + UrlForLog(entry.request->url) + " threw");
        }
    }
}

// Counts a finished request too, until its completion is taken for delivery or it is cancelled.
std::size_t CurlHttpClient::InFlight() const
{
    std::lock_guard lock(shared->mutex);
    return shared->pending.size();
}

// True when something can be delivered, false when the time ran out first. It runs no completion
// itself: DeliverCompletions has to follow.
bool CurlHttpClient::WaitForCompletion(std::chrono::milliseconds timeout)
{
    std::unique_lock lock(shared->mutex);
    return shared->finishedChanged.wait_for(lock, timeout, [&] { return shared->AnyDeliverableLocked(); });
}

void CurlHttpClient::SetCompletionWake(std::function<void()> wake)
{
    std::lock_guard lock(shared->mutex);
    shared->wake = std::move(wake);
}

namespace {

// The TLS origin of an address ("https://host:port"), or empty for any other address.
std::string TlsOriginOf(const std::string& url)
{
    const auto origin = OriginOf(url, {});
    if (!origin || origin->scheme != "https")
        return {};
    return origin->host + ":" + origin->port;
}

} // namespace

namespace {

void RunLane(CurlHttpClient::Shared& state, CurlHttpClient::Shared::Lane& lane)
{
    using Shared = CurlHttpClient::Shared;
    std::unordered_map<uint64_t, std::unique_ptr<Transfer>> active;
    // Requests to a TLS host wait while the first one to it is out, and then go one after
    // another over the connection it opened instead of paying a handshake each. Once those
    // are served and the host was reached, requests to it run side by side as any others.
    std::unordered_map<std::string, std::vector<Shared::Job>> waitingForFirst;
    std::unordered_map<std::string, int> firstContactsOut;
    std::unordered_set<std::string> reachedOrigins;
    std::unordered_map<uint64_t, std::string> originOfTransfer;

    auto publish = [&](uint64_t id, std::optional<HttpResponse> response, std::string failure = {},
                       LogLevel failureLevel = LogLevel::warning) {
        std::vector<Shared::Lane*> woken;
        {
            std::lock_guard lock(state.mutex);
            state.finished.push_back({ id, std::move(response), std::move(failure), failureLevel });
            // Whatever waited for this request goes out now, not once the frame thread hears of it.
            woken = state.ReleaseFollowersLocked(id);
            // Under the lock, so a wake being replaced or cleared is never called after.
            if (state.wake)
                state.wake();
        }
        state.finishedChanged.notify_all();
        for (Shared::Lane* other : woken)
            if (other != &lane)
                other->Wake();
    };
    auto fail = [&](const HttpRequest& request, uint64_t id, const std::string& why) {
        publish(id, std::nullopt, "HTTP " + request.method + " " + UrlForLog(request.url) + " failed: " + why);
    };

    for (;;) {
        std::vector<Shared::Job> jobs;
        std::vector<uint64_t> cancels;
        {
            std::lock_guard lock(state.mutex);
            if (state.stopping)
                break;
            jobs.swap(lane.incoming);
            cancels.swap(lane.cancels);
        }
        // A request cancelled before it started is never started.
        if (!cancels.empty())
            std::erase_if(jobs, [&](const Shared::Job& job) { return std::find(cancels.begin(), cancels.end(), job.id) != cancels.end(); });

        // A first contact that ended lets the next request waiting for it go: over its
        // connection when it got through, or trying again when it did not.
        auto firstContactEnded = [&](uint64_t id, bool reached) {
            const auto it = originOfTransfer.find(id);
            if (it == originOfTransfer.end())
                return;
            const std::string origin = it->second;
            originOfTransfer.erase(it);
            --firstContactsOut[origin];
            if (reached)
                reachedOrigins.insert(origin);
            auto waiting = waitingForFirst.find(origin);
            if (waiting == waitingForFirst.end())
                return;
            // One at a time, each over the connection the one before left idle.
            Shared::Job next = std::move(waiting->second.front());
            waiting->second.erase(waiting->second.begin());
            if (waiting->second.empty())
                waitingForFirst.erase(waiting);
            {
                std::lock_guard lock(state.mutex);
                lane.incoming.insert(lane.incoming.begin(), std::move(next));
            }
            lane.Wake();
        };
        for (auto& job : jobs) {
            try {
                if (std::string origin = TlsOriginOf(job.request->url);
                    !origin.empty() && (!reachedOrigins.count(origin) || waitingForFirst.count(origin))) {
                    if (firstContactsOut[origin] > 0) {
                        waitingForFirst[origin].push_back(std::move(job));
                        continue;
                    }
                    ++firstContactsOut[origin];
                    originOfTransfer[job.id] = origin;
                }
                auto transfer = std::make_unique<Transfer>();
                transfer->id = job.id;
                transfer->request = std::move(job.request);
                transfer->maxBytes = state.options.maxReplyBytes;
                transfer->easy = lane.multi ? curl_easy_init() : nullptr;
                if (!transfer->easy) {
                    fail(*transfer->request, job.id, "libcurl is not available");
                    firstContactEnded(job.id, false);
                    continue;
                }
                if (auto problem = Configure(*transfer, state.options)) {
                    fail(*transfer->request, job.id, *problem);
                    firstContactEnded(job.id, false);
                    continue;
                }
                if (curl_multi_add_handle(lane.multi, transfer->easy) != CURLM_OK) {
                    fail(*transfer->request, job.id, "could not be started");
                    firstContactEnded(job.id, false);
                    continue;
                }
                active.emplace(job.id, std::move(transfer));
            } catch (const std::exception& error) {
                publish(job.id, std::nullopt, std::string("HTTP: starting a transfer failed: ") + error.what(), LogLevel::error);
                firstContactEnded(job.id, false);
            }
        }
        for (const uint64_t id : cancels) {
            for (auto waiting = waitingForFirst.begin(); waiting != waitingForFirst.end();) {
                std::erase_if(waiting->second, [id](const Shared::Job& job) { return job.id == id; });
                waiting = waiting->second.empty() ? waitingForFirst.erase(waiting) : std::next(waiting);
            }
            const auto it = active.find(id);
            if (it == active.end())
                continue;
            curl_multi_remove_handle(lane.multi, it->second->easy);
            active.erase(it);
            firstContactEnded(id, false);
        }

        if (!lane.multi) {
            std::unique_lock lock(state.mutex);
            state.finishedChanged.wait_for(lock, std::chrono::milliseconds(100));
            continue;
        }

        int running = 0;
        curl_multi_perform(lane.multi, &running);
        int left = 0;
        while (CURLMsg* message = curl_multi_info_read(lane.multi, &left)) {
            if (message->msg != CURLMSG_DONE)
                continue;
            Transfer* done = nullptr;
            curl_easy_getinfo(message->easy_handle, CURLINFO_PRIVATE, &done);
            const CURLcode result = message->data.result;
            curl_multi_remove_handle(lane.multi, message->easy_handle);
            if (!done)
                continue;
            const auto it = active.find(done->id);
            if (it == active.end())
                continue;
            std::unique_ptr<Transfer> transfer = std::move(it->second);
            active.erase(it);
            firstContactEnded(transfer->id, result == CURLE_OK);
            if (result != CURLE_OK) {
                std::string why = transfer->tooLarge ? "reply larger than " + std::to_string(state.options.maxReplyBytes) + " bytes"
                    : !transfer->refusedRedirect.empty() ? transfer->refusedRedirect
                                                         : std::string(curl_easy_strerror(result));
                if (!transfer->tooLarge && transfer->refusedRedirect.empty() && transfer->errorText[0])
                    why += std::string(" (") + transfer->errorText + ")";
                fail(*transfer->request, transfer->id, why);
                continue;
            }
            HttpResponse response;
            curl_easy_getinfo(transfer->easy, CURLINFO_RESPONSE_CODE, &response.status);
            curl_off_t wire = 0;
            curl_easy_getinfo(transfer->easy, CURLINFO_SIZE_DOWNLOAD_T, &wire);
            response.wireBytes = static_cast<std::size_t>(wire);
            response.body = std::move(transfer->body);
            response.headers = std::move(transfer->replyHeaders);
            publish(transfer->id, std::move(response));
        }

        {
            // Requests released by a transfer that just ended start without waiting.
            std::lock_guard lock(state.mutex);
            if (!lane.incoming.empty() || state.stopping)
                continue;
        }
        curl_multi_poll(lane.multi, nullptr, 0, 1000, nullptr);
    }

    for (auto& [id, transfer] : active)
        curl_multi_remove_handle(lane.multi, transfer->easy);
    active.clear();
}

} // namespace
