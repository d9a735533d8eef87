#include "server/identity/DemoJwt.h"

#include "server/Crypto.h"
#include "server/identity/StrictJwt.h"

#include <jwt.h>

#include <cstdlib>
#include <memory>

namespace {

struct JwtFree {
    void operator()(jwt_t* jwt) const { jwt_free(jwt); }
};
using JwtHandle = std::unique_ptr<jwt_t, JwtFree>;

std::string TakeText(char* text)
{
    std::string copy = text ? text : "";
    std::free(text);
    return copy;
}

const unsigned char* Key(const std::string& secret)
{
    return reinterpret_cast<const unsigned char*>(secret.data());
}

} // namespace

std::string DemoJwt::Sign(const std::string& secret, const nlohmann::ordered_json& claims)
{
    jwt_t* raw = nullptr;
    if (jwt_new(&raw) != 0) {
        throw std::bad_alloc();
    }
    JwtHandle jwt(raw);
    if (jwt_add_grants_json(jwt.get(), claims.dump().c_str()) != 0
        || jwt_set_alg(jwt.get(), JWT_ALG_HS256, Key(secret), static_cast<int>(secret.size())) != 0) {
        throw std::runtime_error("cannot build the token");
    }
    std::string token = TakeText(jwt_encode_str(jwt.get()));
    if (token.empty()) {
        throw std::runtime_error("cannot sign the token");
    }
    return token;
}

DemoJwt::Verified DemoJwt::Verify(const std::string& secret, const std::string& token)
{
    if (secret.empty()) {
        return {std::nullopt, "no provider secret"};
    }
    // Read strictly here before the library sees it: the library is lenient with
    // padding, the other alphabet and repeated members.
    const auto strict = StrictJwt::Read(token);
    if (!strict) {
        return {std::nullopt, "bad signature or format"};
    }
    // The library compares signatures as plain text, which can tell by its timing how much of a
    // forged one is right. The HS256 signature is checked here first in constant time, so the
    // library only ever sees tokens whose signature is already known to be good.
    if (!Crypto::ConstantTimeEquals(Crypto::HmacSha256(secret, strict->signingInput), strict->signature)) {
        return {std::nullopt, "bad signature or format"};
    }
    if (strict->alg != "HS256") {
        return {std::nullopt, "unsupported algorithm"};
    }
    jwt_t* raw = nullptr;
    // With a key given, the library refuses "none" and checks the signature of the header's algorithm.
    if (jwt_decode(&raw, token.c_str(), Key(secret), static_cast<int>(secret.size())) != 0 || !raw) {
        return {std::nullopt, "bad signature or format"};
    }
    JwtHandle jwt(raw);
    if (jwt_get_alg(jwt.get()) != JWT_ALG_HS256) {
        return {std::nullopt, "unsupported algorithm"};
    }
    auto claims = nlohmann::json::parse(TakeText(jwt_get_grants_json(jwt.get(), nullptr)), nullptr, false);
    if (claims.is_discarded() || !claims.is_object()) {
        return {std::nullopt, "unreadable claims"};
    }
    return {std::move(claims), {}};
}
