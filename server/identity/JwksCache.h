#pragma once

// An OpenID Connect issuer's signing keys: its discovery document names the key set
// (jwks_uri); the keys are imported with cjose and kept. A token signed with a key
// not in the set makes the cache fetch the set again, at most once per interval, so
// a rotated key is picked up and a flood of made-up key ids costs one fetch. After a
// failed fetch (the issuer down) the next may come sooner, within a few seconds.

#include "server/identity/IdentityHttp.h"

#include <cjose/jwk.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

class JwksCache {
public:
    struct Key {
        std::string kid;
        std::string alg;  // the key's own "alg", or empty
        cjose_jwk_t* jwk = nullptr;
    };
    struct KeySet {
        std::vector<Key> keys;
        ~KeySet();
        // The key of this id; with no id, the only key there is.
        const Key* Find(const std::string& kid) const;
    };

    JwksCache(std::string issuer, int64_t refreshSeconds, const IdentityHttp& http,
        std::function<void(const std::string&)> log);

    // The key for a token's kid, fetching the set when it is not known yet.
    // Keeps the set alive in `holder` while the caller uses the key.
    const Key* Find(const std::string& kid, int64_t now, std::shared_ptr<const KeySet>* holder, std::string* why);
    // Fetches the set now (at start); false with the reason.
    bool Warm(int64_t now, std::string* why);
    int Fetches() const;

private:
    bool Fetch(std::string* why);

    std::string issuer;
    int64_t refreshSeconds;
    const IdentityHttp& http;
    std::function<void(const std::string&)> log;
    mutable std::mutex mutex;
    std::mutex fetchMutex;  // one fetch at a time
    std::shared_ptr<const KeySet> current;
    std::string jwksUri;
    std::optional<int64_t> lastFetch;
    bool lastFetchFailed = false;
    int fetches = 0;
};
