/*
 * Builds form bodies and passes each GET or POST, with the configured CA file, to the shared
 * blocking HTTP call.
 */
#include "platform/services/oauth/OAuthHttp.h"

#include "platform/http/Url.h"

std::string OAuthHttp::Escape(const std::string& text)
{
    return PercentEncodeFormComponent(text);
}

std::string OAuthHttp::Encode(const Fields& fields)
{
    // The separator goes in only once something is written: a=1 and b=2 give "a=1&b=2", and no
    // fields give an empty text.
    std::string out;
    for (const auto& [name, value] : fields) {
        if (!out.empty()) {
            out += '&';
        }
        out += Escape(name) + "=" + Escape(value);
    }
    return out;
}

OAuthHttpReply OAuthHttp::Get(const std::string& url, const std::string& bearer) const
{
    return Perform(url, nullptr, bearer);
}

OAuthHttpReply OAuthHttp::PostForm(const std::string& url, const Fields& fields, const std::string& bearer) const
{
    const std::string form = Encode(fields);
    return Perform(url, &form, bearer);
}

OAuthHttpReply OAuthHttp::Perform(const std::string& url, const std::string* form, const std::string& bearer) const
{
    return PerformBlockingHttp({.url = url, .form = form, .bearer = bearer, .caFile = caFile});
}
