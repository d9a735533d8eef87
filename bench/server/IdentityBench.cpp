// Checking an OpenID Connect ID token at sign-in with the keys already cached, against
// the same check made with cjose alone in a loop (import, verify with the key, read
// the claims). An issuer of its own on loopback serves the discovery document and the
// keys; it counts its requests, so a network call per sign-in would show.

#include <benchmark/benchmark.h>
#include <cjose/jwk.h>
#include <cjose/jws.h>
#include <httplib.h>
#include <nlohmann/json.hpp>
#include <openssl/core_names.h>
#include <openssl/evp.h>
#include <openssl/rsa.h>

#include <atomic>
#include <cstdio>
#include <ctime>
#include <map>
#include <memory>
#include <string>
#include <thread>

#include "platform/services/oauth/Pkce.h"
#include "server/identity/IdentityHttp.h"
#include "server/identity/OidcTokenVerifier.h"
#include "tests/server/identity/JwsForge.h"

namespace {

constexpr double goal = 1.2;

std::string Bytes(const BIGNUM* number)
{
    std::string out(static_cast<size_t>(BN_num_bytes(number)), '\0');
    BN_bn2bin(number, reinterpret_cast<unsigned char*>(out.data()));
    return out;
}

struct Issuer {
    httplib::Server server;
    std::thread thread;
    std::string base;
    std::atomic<int> requests {0};
    EVP_PKEY* key = nullptr;
    nlohmann::json jwk;
    std::string token;

    Issuer()
    {
        key = EVP_RSA_gen(2048);
        BIGNUM* n = nullptr;
        BIGNUM* e = nullptr;
        EVP_PKEY_get_bn_param(key, OSSL_PKEY_PARAM_RSA_N, &n);
        EVP_PKEY_get_bn_param(key, OSSL_PKEY_PARAM_RSA_E, &e);
        jwk = {{"kty", "RSA"}, {"kid", "bench-1"}, {"alg", "RS256"}, {"use", "sig"}, {"n", Pkce::Base64Url(Bytes(n))},
            {"e", Pkce::Base64Url(Bytes(e))}};
        BN_free(n);
        BN_free(e);
        server.Get("/.well-known/openid-configuration", [this](const httplib::Request&, httplib::Response& response) {
            ++requests;
            response.set_content(nlohmann::json {{"issuer", base}, {"jwks_uri", base + "/keys"}}.dump(), "application/json");
        });
        server.Get("/keys", [this](const httplib::Request&, httplib::Response& response) {
            ++requests;
            response.set_content(nlohmann::json {{"keys", {jwk}}}.dump(), "application/json");
        });
        base = "http://127.0.0.1:" + std::to_string(server.bind_to_any_port("127.0.0.1"));
        thread = std::thread([this] { server.listen_after_bind(); });

        const int64_t now = std::time(nullptr);
        const nlohmann::json header = {{"alg", "RS256"}, {"typ", "JWT"}, {"kid", "bench-1"}};
        const nlohmann::json claims = {{"iss", base}, {"sub", "bench-user"}, {"aud", "college-app"}, {"exp", now + 3600},
            {"iat", now}, {"name", "مستخدم"}, {"email", "bench@example.com"}};
        const std::string input = JwsForge::SignInput(header, claims);
        token = input + "." + Pkce::Base64Url(JwsForge::Signature(input, key));
    }
    ~Issuer()
    {
        server.stop();
        thread.join();
        EVP_PKEY_free(key);
    }
};

Issuer& TheIssuer()
{
    static Issuer issuer;
    return issuer;
}

void BM_ServerCheckWarmKeys(benchmark::State& state)
{
    Issuer& issuer = TheIssuer();
    IdentityProviderConfig config;
    config.kind = "oidc";
    config.issuer = issuer.base;
    config.clientIds = {"college-app"};
    IdentityHttp http;
    OidcTokenVerifier verifier(config, http, {});
    std::string why;
    if (!verifier.Warm(std::time(nullptr), &why)) {
        state.SkipWithError(why.c_str());
        return;
    }
    const int before = issuer.requests;
    const int64_t now = std::time(nullptr);
    for (auto _ : state) {
        IdentityCheck check = verifier.Verify(issuer.token, now);
        if (!check.claims) {
            state.SkipWithError(check.reason.c_str());
            break;
        }
        benchmark::DoNotOptimize(check);
    }
    state.counters["issuer_requests"] = issuer.requests - before;
}

void BM_CjoseAlone(benchmark::State& state)
{
    Issuer& issuer = TheIssuer();
    const std::string text = issuer.jwk.dump();
    cjose_err error;
    cjose_jwk_t* jwk = cjose_jwk_import(text.c_str(), text.size(), &error);
    for (auto _ : state) {
        cjose_jws_t* jws = cjose_jws_import(issuer.token.c_str(), issuer.token.size(), &error);
        bool ok = jws && cjose_jws_verify(jws, jwk, &error);
        uint8_t* plaintext = nullptr;
        size_t length = 0;
        ok = ok && cjose_jws_get_plaintext(jws, &plaintext, &length, &error);
        auto claims = nlohmann::json::parse(plaintext, plaintext + length, nullptr, false);
        benchmark::DoNotOptimize(claims);
        cjose_jws_release(jws);
        if (!ok) {
            state.SkipWithError("cjose did not verify");
            break;
        }
    }
    cjose_jwk_release(jwk);
}

// Keeps each benchmark's time per iteration for the ratio printed at the end.
class RatioReporter : public benchmark::ConsoleReporter {
public:
    // Plain text: the ratio line that follows is read by people and scripts alike.
    RatioReporter() : ConsoleReporter(OO_Tabular) {}
    std::map<std::string, double> perIteration;
    std::map<std::string, double> requests;
    void ReportRuns(const std::vector<Run>& runs) override
    {
        for (const Run& run : runs) {
            perIteration[run.benchmark_name()] = run.GetAdjustedRealTime();
            if (auto it = run.counters.find("issuer_requests"); it != run.counters.end()) {
                requests[run.benchmark_name()] = it->second;
            }
        }
        ConsoleReporter::ReportRuns(runs);
    }
};

} // namespace

BENCHMARK(BM_CjoseAlone)->Unit(benchmark::kMicrosecond)->MinTime(1.0);
BENCHMARK(BM_ServerCheckWarmKeys)->Unit(benchmark::kMicrosecond)->MinTime(1.0);

int main(int argc, char** argv)
{
    benchmark::Initialize(&argc, argv);
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    const double library = reporter.perIteration["BM_CjoseAlone/min_time:1.000"];
    const double server = reporter.perIteration["BM_ServerCheckWarmKeys/min_time:1.000"];
    if (library > 0 && server > 0) {
        std::printf("id_token_check_warm_keys: %.2fx %.2f\n", server / library, goal);
        std::printf("issuer requests during the sign-in loop: %.0f\n", reporter.requests["BM_ServerCheckWarmKeys/min_time:1.000"]);
    }
    return 0;
}
