#pragma once

// Blocking GETs to an identity provider (discovery, keys, user info) with libcurl:
// short time limits, http and https only, no redirects, replies capped.

#include "platform/http/BlockingHttp.h"

#include <string>

using IdentityHttpReply = BlockingHttpReply;

class IdentityHttp {
public:
    virtual ~IdentityHttp() = default;
    // `bearer` (when not empty) goes in an Authorization header; it must be checked printable first.
    virtual IdentityHttpReply Get(const std::string& url, const std::string& bearer = {}) const;
};
