#pragma once

// Plain blocking HTTP for the sign-in's calls to the provider (discovery, token,
// revocation, user info), with libcurl. Runs on a worker, never the frame thread.

#include "platform/http/BlockingHttp.h"

#include <string>
#include <utility>
#include <vector>

using OAuthHttpReply = BlockingHttpReply;

class OAuthHttp {
public:
    using Fields = std::vector<std::pair<std::string, std::string>>;

    explicit OAuthHttp(std::string caFile = {}) : caFile(std::move(caFile)) {}

    OAuthHttpReply Get(const std::string& url, const std::string& bearer = {}) const;
    // An application/x-www-form-urlencoded POST.
    OAuthHttpReply PostForm(const std::string& url, const Fields& fields, const std::string& bearer = {}) const;

    static std::string Encode(const Fields& fields);
    static std::string Escape(const std::string& text);

private:
    OAuthHttpReply Perform(const std::string& url, const std::string* form, const std::string& bearer) const;
    std::string caFile;
};
