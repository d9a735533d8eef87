#include "server/identity/StrictJwt.h"

#include "server/Crypto.h"

#include <string_view>
#include <vector>

namespace {

using Json = nlohmann::json;

// Builds the value as it is read and stops at a member its object already has:
// with two "alg" or two "sub", which one counts would depend on the reader. The
// object being built is the record of its members, so no second pass or set of
// names is needed.
class StrictObjectReader {
public:
    Json root;

    bool null() { return Put(nullptr); }
    bool boolean(bool value) { return Put(value); }
    bool number_integer(Json::number_integer_t value) { return Put(value); }
    bool number_unsigned(Json::number_unsigned_t value) { return Put(value); }
    bool number_float(Json::number_float_t value, const std::string&) { return Put(value); }
    bool string(std::string& value) { return Put(std::move(value)); }
    bool binary(Json::binary_t&) { return false; }
    bool start_object(std::size_t) { return Open(Json::object()); }
    bool start_array(std::size_t) { return Open(Json::array()); }
    bool end_object() { return Close(); }
    bool end_array() { return Close(); }
    bool key(std::string& name)
    {
        auto [member, added] = open.back()->get_ref<Json::object_t&>().emplace(std::move(name), nullptr);
        slot = &member->second;
        return added;
    }
    bool parse_error(std::size_t, const std::string&, const nlohmann::detail::exception&) { return false; }

private:
    // Where a value read goes: the root, the end of the open array, or the member just named.
    Json* Place(Json value)
    {
        if (open.empty()) {
            root = std::move(value);
            return &root;
        }
        if (open.back()->is_array()) {
            auto& array = open.back()->get_ref<Json::array_t&>();
            array.push_back(std::move(value));
            return &array.back();
        }
        *slot = std::move(value);
        return slot;
    }
    bool Put(Json value)
    {
        Place(std::move(value));
        return true;
    }
    bool Open(Json container)
    {
        open.push_back(Place(std::move(container)));
        return true;
    }
    bool Close()
    {
        open.pop_back();
        return true;
    }

    std::vector<Json*> open;
    Json* slot = nullptr;
};

std::optional<Json> ParseStrictObject(const std::string& text)
{
    StrictObjectReader reader;
    if (!Json::sax_parse(text.begin(), text.end(), &reader) || !reader.root.is_object()) {
        return std::nullopt;
    }
    return std::move(reader.root);
}

} // namespace

std::optional<StrictJwt> StrictJwt::Read(const std::string& token)
{
    const size_t firstDot = token.find('.');
    const size_t lastDot = token.rfind('.');
    if (firstDot == std::string::npos || firstDot == lastDot || token.find('.', firstDot + 1) != lastDot) {
        return std::nullopt;
    }
    const std::string_view text(token);
    auto header = Crypto::DecodeBase64Url(text.substr(0, firstDot));
    auto claims = Crypto::DecodeBase64Url(text.substr(firstDot + 1, lastDot - firstDot - 1));
    auto signature = Crypto::DecodeBase64Url(text.substr(lastDot + 1));
    if (!header || !claims || !signature || header->empty() || claims->empty()) {
        return std::nullopt;
    }
    auto headerJson = ParseStrictObject(*header);
    auto claimsJson = ParseStrictObject(*claims);
    if (!headerJson || !claimsJson) {
        return std::nullopt;
    }
    const auto alg = headerJson->find("alg");
    if (alg == headerJson->end() || !alg->is_string()) {
        return std::nullopt;
    }
    StrictJwt jwt;
    jwt.alg = alg->get<std::string>();
    jwt.header = std::move(*headerJson);
    jwt.claims = std::move(*claimsJson);
    jwt.claimsText = std::move(*claims);
    jwt.signature = std::move(*signature);
    jwt.signingInput = token.substr(0, lastDot);
    return jwt;
}
