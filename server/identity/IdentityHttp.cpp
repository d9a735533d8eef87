#include "server/identity/IdentityHttp.h"

IdentityHttpReply IdentityHttp::Get(const std::string& url, const std::string& bearer) const
{
    // Shorter waits and smaller replies than the app's sign-in allows.
    return PerformBlockingHttp(
        {.url = url, .bearer = bearer, .connectTimeoutMs = 3000, .timeoutMs = 8000, .maxReplyBytes = 256 * 1024});
}
