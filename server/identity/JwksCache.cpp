/*
 * Keeps an issuer's signing keys in memory and fetches them again when a token names a key that is
 * not held. A fetch builds a new set and swaps it in whole, so readers keep using the set they
 * hold. fetchMutex is kept during the network calls and lets one fetch run at a time; mutex guards
 * the fields for short moments. Where both are needed, fetchMutex is taken first.
 */
#include "server/identity/JwksCache.h"

#include <nlohmann/json.hpp>

#include <algorithm>

namespace {

// Longest wait after a failed fetch, so a brief outage does not block sign-ins for the whole
// refresh interval.
constexpr int64_t retrySeconds = 5;

std::string Text(const nlohmann::json& json, const char* key)
{
    auto it = json.find(key);
    return it != json.end() && it->is_string() ? it->get<std::string>() : std::string();
}

std::string WithoutSlash(std::string text)
{
    while (!text.empty() && text.back() == '/') {
        text.pop_back();
    }
    return text;
}

} // namespace

// The set owns its key handles; they are released when the last shared_ptr to the set goes.
JwksCache::KeySet::~KeySet()
{
    for (auto& key : keys) {
        cjose_jwk_release(key.jwk);
    }
}

// A token without a key id is matched only when the set has exactly one key, as otherwise the
// choice would be ambiguous. The pointer refers into this set and is valid only while the set
// lives.
const JwksCache::Key* JwksCache::KeySet::Find(const std::string& kid) const
{
    if (kid.empty()) {
        return keys.size() == 1 ? &keys.front() : nullptr;
    }
    for (const auto& key : keys) {
        if (key.kid == kid) {
            return &key;
        }
    }
    return nullptr;
}

JwksCache::JwksCache(std::string issuer, int64_t refreshSeconds, const IdentityHttp& http,
    std::function<void(const std::string&)> log)
    : issuer(std::move(issuer))
    , refreshSeconds(refreshSeconds)
    , http(http)
    , log(std::move(log))
{
}

int JwksCache::Fetches() const
{
    std::lock_guard lock(mutex);
    return fetches;
}

// Callers hold fetchMutex but not mutex, which is locked in here. On failure the reason is written
// and the current keys stay in use.
bool JwksCache::Fetch(std::string* why)
{
    std::string uri;
    {
        std::lock_guard lock(mutex);
        uri = jwksUri;
        // Counts attempts, failed ones included.
        ++fetches;
    }
    // Discovery runs until it has once succeeded; later fetches go straight to the remembered
    // address.
    if (uri.empty()) {
        const IdentityHttpReply reply = http.Get(WithoutSlash(issuer) + "/.well-known/openid-configuration");
        // With exceptions off, a broken body gives a discarded value, which is_object() then
        // rejects.
        auto json = nlohmann::json::parse(reply.body, nullptr, false);
        if (reply.status != 200 || !json.is_object()) {
            *why = reply.status == 0 ? "issuer unreachable (" + reply.error + ")"
                                     : "discovery document unreadable (HTTP " + std::to_string(reply.status) + ")";
            return false;
        }
        if (WithoutSlash(Text(json, "issuer")) != WithoutSlash(issuer)) {
            *why = "the discovery document names another issuer";
            return false;
        }
        uri = Text(json, "jwks_uri");
        if (uri.rfind("https://", 0) != 0 && uri.rfind("http://", 0) != 0) {
            *why = "the discovery document names no key set";
            return false;
        }
        std::lock_guard lock(mutex);
        jwksUri = uri;
    }
    const IdentityHttpReply reply = http.Get(uri);
    auto json = nlohmann::json::parse(reply.body, nullptr, false);
    if (reply.status != 200 || !json.is_object() || !json.contains("keys") || !json["keys"].is_array()) {
        *why = reply.status == 0 ? "key set unreachable (" + reply.error + ")"
                                 : "key set unreadable (HTTP " + std::to_string(reply.status) + ")";
        return false;
    }
    auto set = std::make_shared<KeySet>();
    for (const auto& entry : json["keys"]) {
        // An entry without "use" is kept; one that states another use than "sig" is skipped.
        if (!entry.is_object() || (entry.contains("use") && Text(entry, "use") != "sig")) {
            continue;
        }
        // Only public keys of the kinds accepted; a symmetric key never verifies anything here.
        const std::string kty = Text(entry, "kty");
        if (kty != "RSA" && kty != "EC") {
            continue;
        }
        const std::string text = entry.dump();
        cjose_err error;
        cjose_jwk_t* jwk = cjose_jwk_import(text.c_str(), text.size(), &error);
        // One key that cannot be imported does not spoil the others.
        if (!jwk) {
            continue;
        }
        set->keys.push_back({Text(entry, "kid"), Text(entry, "alg"), jwk});
    }
    std::lock_guard lock(mutex);
    current = std::move(set);
    if (log) {
        log("identity: signing keys of " + issuer + " fetched (" + std::to_string(current->keys.size()) + " usable)");
    }
    return true;
}

bool JwksCache::Warm(int64_t now, std::string* why)
{
    std::lock_guard fetching(fetchMutex);
    {
        std::lock_guard lock(mutex);
        // Set before the attempt, so a failed one also starts the waiting time that Find observes.
        lastFetch = now;
    }
    const bool fetched = Fetch(why);
    std::lock_guard lock(mutex);
    lastFetchFailed = !fetched;
    return fetched;
}

// The caller must keep the holder as long as it uses the returned key, since a later fetch may
// replace the current set.
const JwksCache::Key* JwksCache::Find(const std::string& kid, int64_t now, std::shared_ptr<const KeySet>* holder, std::string* why)
{
    {
        std::lock_guard lock(mutex);
        *holder = current;
    }
    if (*holder) {
        if (const Key* key = (*holder)->Find(kid)) {
            return key;
        }
    }
    std::lock_guard fetching(fetchMutex);
    {
        std::lock_guard lock(mutex);
        // Another request may have fetched while this one waited.
        if (current && current != *holder) {
            *holder = current;
            if (const Key* key = current->Find(kid)) {
                return key;
            }
        }
        // With a refresh interval of 60, a fetch at 100 allows the next at 160, or at 105 if it
        // failed. Made-up key ids thus cannot trigger a request each.
        const int64_t interval = lastFetchFailed ? std::min<int64_t>(refreshSeconds, retrySeconds) : refreshSeconds;
        if (lastFetch && now - *lastFetch < interval) {
            *why = current ? "unknown signing key" : "signing keys not available yet";
            return nullptr;
        }
        lastFetch = now;
    }
    std::string failure;
    // mutex is free during the fetch, so lookups of known keys go on meanwhile.
    const bool fetched = Fetch(&failure);
    {
        std::lock_guard lock(mutex);
        lastFetchFailed = !fetched;
    }
    if (!fetched) {
        *why = failure;
        return nullptr;
    }
    std::lock_guard lock(mutex);
    *holder = current;
    if (const Key* key = current->Find(kid)) {
        return key;
    }
    *why = "unknown signing key";
    return nullptr;
}
