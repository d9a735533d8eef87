// The server's check of an identity token: any text is refused (no bytes forge the
// issuer's signature) without a crash, and any user-info reply yields a subject or a
// refusal. The issuer's documents come from memory, not the network.

#include "fuzz/FuzzCheck.h"
#include "server/identity/OidcTokenVerifier.h"
#include "server/identity/UserinfoVerifier.h"

#include <ctime>
#include <string>

namespace {

// Answers every request with status 200 and picks the body by a substring of the URL, so the
// verifiers run their fetching code without a network.
class MemoryIssuer final : public IdentityHttp {
public:
    // Body for a URL that matches neither the discovery document nor the keys, such as the /me
    // endpoint; the fuzz target puts its input here.
    std::string userinfo;
    IdentityHttpReply Get(const std::string& url, const std::string&) const override
    {
        IdentityHttpReply reply;
        reply.status = 200;
        if (url.find("/.well-known/openid-configuration") != std::string::npos) {
            reply.body = R"({"issuer":"https://issuer.example","jwks_uri":"https://issuer.example/keys",)"
                         R"("userinfo_endpoint":"https://issuer.example/me"})";
        } else if (url.find("/keys") != std::string::npos) {
            // The set mixes an RSA, an EC and a symmetric key, so a token can name different key
            // types by kid: k1, e1 or h1.
            reply.body = R"({"keys":[{"kty":"RSA","kid":"k1","alg":"RS256","e":"AQAB","n":")"
                         R"(sXchDaQebHnPiGvyDOAT4saGEUetSyo9MKLOoWFsueri23bOdgWp4Dy1WlUzewbgBHod5pcM9H95GQRV3JDXboIRROSBigeC5yjU1hGzHHyXss8UDprecbAYxknTcQkhslANGRUZmdTOQ5qTRsLAt6BTYuyvVRdhS8exSZEy_c4gs_7svlJJQ4H9_NxsiIoLwAEk7-Q3UXERGYw_75IDrGA84-lA_-Ct4eTlXHBIY2EaV7t7LjJaynVJCpkv4LKjTTAumiGUIuQhrNhZLuF_RJLqHpM2kgWFLU7-VTdL1VbC2tejvcI2BlMkEpk1BzBZI0KQB0GaDWFLN-aEAw3vRw")"
                         R"("},{"kty":"EC","kid":"e1","crv":"P-256","x":"f83OJ3D2xF1Bg8vub9tLe1gHMzV76e8Tus9uPHvRVEU",)"
                         R"("y":"x_FEzRu9m36HLN_tue659LNpXW6pCyStikYjKIWI5a0"},{"kty":"oct","kid":"h1","k":"c2VjcmV0"}]})";
        } else {
            reply.body = userinfo;
        }
        return reply;
    }
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    // Both statics are built on the first call and reused for later inputs; the issuer comes first
    // because the verifier is constructed with it.
    static MemoryIssuer issuer;
    static OidcTokenVerifier verifier(
        [] {
            IdentityProviderConfig config;
            config.kind = "oidc";
            config.issuer = "https://issuer.example";
            config.clientIds = {"college-app"};
            return config;
        }(),
        issuer, {});
    const std::string text(reinterpret_cast<const char*>(data), size);
    const IdentityCheck check = verifier.Verify(text, static_cast<int64_t>(std::time(nullptr)));
    FUZZ_CHECK(!check.claims);
    FUZZ_CHECK(!check.reason.empty());

    // The same bytes now act as the user-info reply, so they must be in place before the second
    // Verify asks for it.
    issuer.userinfo = text;
    IdentityProviderConfig config;
    config.kind = "userinfo";
    config.issuer = "https://issuer.example";
    UserinfoVerifier userinfo(config, issuer);
    const IdentityCheck answer = userinfo.Verify("some-access-token");
    // With claims, the subject must be 1 to 256 bytes long (257 aborts the run); without claims, a
    // reason must be given.
    FUZZ_CHECK(answer.claims ? !answer.claims->sub.empty() && answer.claims->sub.size() <= 256 : !answer.reason.empty());
    return 0;
}
