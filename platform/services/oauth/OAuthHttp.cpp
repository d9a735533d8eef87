#include "platform/services/oauth/OAuthHttp.h"

std::string OAuthHttp::Escape(const std::string& text)
{
    static constexpr char hex[] = "0123456789ABCDEF";
    std::string out;
    for (const char ch : text) {
        const auto c = static_cast<unsigned char>(ch);
        if ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' || c == '.' || c == '_'
            || c == '~') {
            out += ch;
        } else {
            out += '%';
            out += hex[c >> 4];
            out += hex[c & 15];
        }
    }
    return out;
}

std::string OAuthHttp::Encode(const Fields& fields)
{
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
