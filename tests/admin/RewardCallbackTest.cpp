// Signed reward callbacks of offer networks, served by two real college-server
// processes on one database of either backend: a good signature credits once across
// both processes, every refusal has its own status and changes nothing, and the
// network's secret never reaches the log.

#include "tests/admin/OperatorFixture.h"
#include "tests/cluster/ServerProcess.h"

#include "server/routes/RewardCallbacks.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

namespace {

using json = nlohmann::json;

// Both secrets are longer than the 16 bytes the server demands, and they differ, so a request
// signed with one must fail on a network that uses the other. They are distinctive enough that
// finding either in a log means it leaked.
const std::string secret = "net-secret-6f1d2c9a7b3e4058";
const std::string fencedSecret = "fenced-secret-0a9b8c7d6e5f";

// Two server processes on the fixture's database. The fixture is held by reference and must
// outlive this object: declared after it in the test, this one is destroyed first, before the
// fixture deletes the folder with the database, configuration and logs.
class CallbackServers {
public:
    explicit CallbackServers(OperatorFixture& f)
        : f(f)
    {
        // The files end in a newline while the tests sign with the bare string, so good signatures
        // match only if the server leaves the newline out of the key.
        f.Write("testnet.secret", secret + "\n");
        f.Write("fenced.secret", fencedSecret + "\n");
        // "fenced" admits one address only, so even a correctly signed request from elsewhere is
        // refused. "named" shares the secret file of "testnet" but renames every parameter; there
        // "currency" carries the amount.
        const json config = {{"loginPayloadKey", "callback-payload-key"}, {"providerSecret", "callback-provider-secret"},
            {"rewardSecret", "callback-demo-secret"}, {"geoCountry", "EG"},
            {"rewardNetworks",
                {{"testnet", {{"secretFile", "testnet.secret"}}},
                    {"fenced", {{"secretFile", "fenced.secret"}, {"allowFrom", {"127.0.0.2"}}}},
                    {"named",
                        {{"secretFile", "testnet.secret"}, {"userParameter", "snuid"}, {"amountParameter", "currency"},
                            {"transactionParameter", "id"}, {"signatureParameter", "verifier"}}}}}};
        const auto configPath = f.Write("server.json", config.dump());
        for (int i = 0; i < 2; ++i) {
            // Port 0 lets the system pick a free port, so both processes can listen at the same
            // time.
            std::vector<std::string> arguments = {"--port", "0", "--tls-port", "0", "--config", configPath.string(),
                "--data-dir", f.folder.string()};
            for (const auto& argument : f.DatabaseArguments()) {
                arguments.push_back(argument);
            }
            servers.push_back(std::make_unique<ServerProcess>(arguments, f.folder / ("server" + std::to_string(i) + ".log")));
            // A constructor cannot use ASSERT_TRUE, which returns from the function, so a failed
            // start is only recorded here and the test asserts readiness again before it sends
            // anything.
            EXPECT_TRUE(servers.back()->Ready()) << servers.back()->Log();
        }
    }

    // A GET callback with `parameters` signed by `key` (or with `signature` as given).
    httplib::Result Get(int server, const std::string& network, std::multimap<std::string, std::string> parameters,
        const std::optional<std::string>& signature = std::nullopt, const std::string& key = secret,
        const std::string& signatureName = "signature")
    {
        // An absent `signature` means one is computed; a present but empty one means the parameter
        // is left out altogether. The signature is computed before it joins the parameters, so it
        // never covers itself.
        const std::string sign = signature ? *signature
                                           : RewardSignature::Sign(key, RewardSignature::CanonicalQuery(parameters, signatureName));
        if (!sign.empty()) {
            parameters.emplace(signatureName, sign);
        }
        auto client = servers[static_cast<size_t>(server)]->Client();
        return client.Get(("/callbacks/reward/" + network + "?" + httplib::detail::params_to_query_str(parameters)).c_str());
    }

    // Sends `signature` as given, in a header; the caller computes it over the exact bytes of
    // `body`. `path` goes out unchanged and may hold a query.
    httplib::Result Post(int server, const std::string& path, const std::string& body, const std::string& type,
        const std::string& signature)
    {
        auto client = servers[static_cast<size_t>(server)]->Client();
        return client.Post(path.c_str(), {{"X-Signature", signature}}, body, type.c_str());
    }

    std::string Logs() const
    {
        return servers[0]->Log() + servers[1]->Log();
    }

    OperatorFixture& f;
    std::vector<std::unique_ptr<ServerProcess>> servers;
};

// The amount is 64 bits wide so that a test can send values past the 32-bit cap. The multimap lets
// a caller add a second value for the same name.
std::multimap<std::string, std::string> Credit(int64_t user, int64_t amount, const std::string& tid)
{
    return {{"user_id", std::to_string(user)}, {"amount", std::to_string(amount)}, {"transaction_id", tid}};
}

// Without a response this gives -1, which equals no HTTP status, so a dead server shows up as a
// failed comparison instead of a crash.
int Status(const httplib::Result& result)
{
    return result ? result->status : -1;
}

// Parsing is told not to throw: a body that is no JSON, or has no "points", gives -1, which no
// expected balance equals.
int64_t PointsIn(const httplib::Result& result)
{
    const json body = result ? json::parse(result->body, nullptr, false) : json();
    return body.is_object() && body.contains("points") ? body["points"].get<int64_t>() : -1;
}

// The steps share one running balance, so their order matters: 80 + 40 = 120, unchanged by the
// replay and the refusals, then + 5 = 125, + 6 = 131 and + 9 = 140.
TEST(RewardCallback, SignedCreditsCountOnceAcrossProcessesAndEveryRefusalChangesNothing)
{
    for (Backend backend : bothBackends) {
        SCOPED_TRACE(BackendName(backend));
        OperatorFixture f(backend);
        CallbackServers s(f);
        ASSERT_TRUE(s.servers[0]->Ready() && s.servers[1]->Ready());
        const int64_t user = 2; // a demo user with 80 points
        // Reads the database through the test's own connection, so it shows what was stored and
        // not what a server answers.
        auto balance = [&] { return f.Number("SELECT points FROM users WHERE id = 2"); };

        auto first = s.Get(0, "testnet", Credit(user, 40, "tx-1"));
        ASSERT_EQ(Status(first), 200) << (first ? first->body : "");
        EXPECT_EQ(PointsIn(first), 120);
        // The same transaction at the other process: answered, credited nothing.
        auto replay = s.Get(1, "testnet", Credit(user, 40, "tx-1"));
        EXPECT_EQ(Status(replay), 200);
        EXPECT_EQ(PointsIn(replay), 120);

        // Valid for 40 points under tx-2, a transaction that is never credited. A refusal case
        // that slipped through would therefore move the balance and could not pass as a replay.
        const std::string good = RewardSignature::Sign(secret, RewardSignature::CanonicalQuery(Credit(user, 40, "tx-2"), "signature"));
        struct Refusal {
            const char* name;
            std::function<httplib::Result()> send;
            int status;
        };
        // Where the signature is not the point, the request is signed correctly, so the status
        // comes from the later rule. The two cap cases differ: 2147483547 fits in 32 bits but 120
        // + 2147483547 does not, giving 422, while 2147483648 is itself too large, giving 400.
        const std::vector<Refusal> refusals = {
            {"wrong signature", [&] { return s.Get(0, "testnet", Credit(user, 40, "tx-2"), std::string(64, 'a')); }, 403},
            {"missing signature", [&] { return s.Get(1, "testnet", Credit(user, 40, "tx-2"), std::string()); }, 403},
            {"truncated signature", [&] { return s.Get(0, "testnet", Credit(user, 40, "tx-2"), good.substr(0, 63)); }, 403},
            {"signed with another secret", [&] { return s.Get(1, "testnet", Credit(user, 40, "tx-2"), std::nullopt, fencedSecret); }, 403},
            {"a parameter changed after signing",
                [&] {
                    // The signature covers an amount of 40 while the request asks for 4000.
                    auto parameters = Credit(user, 4000, "tx-2");
                    parameters.emplace("signature", good);
                    auto client = s.servers[0]->Client();
                    return client.Get(("/callbacks/reward/testnet?" + httplib::detail::params_to_query_str(parameters)).c_str());
                },
                403},
            {"unknown user", [&] { return s.Get(0, "testnet", Credit(987654, 40, "tx-3")); }, 404},
            {"unknown network", [&] { return s.Get(0, "nonet", Credit(user, 40, "tx-4")); }, 404},
            {"a balance past the 32-bit cap", [&] { return s.Get(1, "testnet", Credit(user, 2147483647 - 100, "tx-5")); }, 422},
            {"an amount past the cap", [&] { return s.Get(0, "testnet", Credit(user, 2147483648, "tx-6")); }, 400},
            {"no amount",
                [&] { return s.Get(0, "testnet", {{"user_id", "2"}, {"transaction_id", "tx-7"}}); }, 400},
            {"a transaction id that is no plain text", [&] { return s.Get(0, "testnet", Credit(user, 1, "tx 8/../")); }, 400},
            {"a user id given twice",
                [&] {
                    auto parameters = Credit(user, 1, "tx-9");
                    // Added before Get signs, so the signature covers both user ids and the
                    // repetition alone must cause the 400.
                    parameters.emplace("user_id", "3");
                    return s.Get(0, "testnet", parameters);
                },
                400},
            {"an address not on the network's list", [&] { return s.Get(1, "fenced", Credit(user, 40, "tx-10"), std::nullopt, fencedSecret); }, 403},
        };
        for (const auto& refusal : refusals) {
            SCOPED_TRACE(refusal.name);
            EXPECT_EQ(Status(refusal.send()), refusal.status);
            // Checked after each request, so a wrong credit is reported under the case that caused
            // it.
            EXPECT_EQ(balance(), 120);
        }

        // A POST signs its body; fields added to the address are not read.
        const std::string body = json {{"user_id", "2"}, {"amount", 5}, {"transaction_id", "tx-post"}}.dump();
        auto posted = s.Post(1, "/callbacks/reward/testnet?user_id=3", body, "application/json", RewardSignature::Sign(secret, body));
        EXPECT_EQ(Status(posted), 200) << (posted ? posted->body : "");
        EXPECT_EQ(PointsIn(posted), 125);
        const std::string form = "user_id=2&amount=6&transaction_id=tx-form";
        EXPECT_EQ(Status(s.Post(0, "/callbacks/reward/testnet", form, "application/x-www-form-urlencoded", RewardSignature::Sign(secret, form))), 200);
        // tx-form is already credited, so the balance could not reveal a mistake here; the 403
        // shows that a bad signature is refused even where a good one would be answered as a
        // replay.
        EXPECT_EQ(Status(s.Post(0, "/callbacks/reward/testnet", form, "application/x-www-form-urlencoded", RewardSignature::Sign(secret, form + "0"))), 403);
        // A network's own parameter names.
        EXPECT_EQ(Status(s.Get(1, "named", {{"snuid", "2"}, {"currency", "9"}, {"id", "n-1"}}, std::nullopt, secret, "verifier")), 200);
        EXPECT_EQ(balance(), 140);

        // One row each for tx-1, tx-post, tx-form and n-1; the replay added none.
        EXPECT_EQ(f.Number("SELECT COUNT(*) FROM points_ledger WHERE user_id = 2 AND kind = 'reward'"), 4);
        EXPECT_EQ(f.Number("SELECT COUNT(*) FROM points_ledger WHERE source = 'reward:testnet:tx-1'"), 1);
        auto metrics = s.servers[0]->Client().Get("/metrics");
        ASSERT_TRUE(metrics);
        // Only the presence of each label is checked, not its count: the overflow request went to
        // process 1, while these metrics come from process 0.
        for (const char* outcome : {"credited", "forbidden", "unknown_user", "unknown_network", "overflow", "bad_request"}) {
            EXPECT_NE(metrics->body.find(std::string("college_rewards_total{outcome=\"") + outcome + "\"}"), std::string::npos)
                << outcome;
        }
        const std::string logs = s.Logs();
        EXPECT_EQ(logs.find(secret), std::string::npos);
        EXPECT_EQ(logs.find(fencedSecret), std::string::npos);
        // Also proves that the logs were captured, without which the two searches for secrets
        // would pass on empty text.
        EXPECT_NE(logs.find("reward callback refused (testnet): bad signature"), std::string::npos) << logs;
        auto check = f.Run({"check"});
        EXPECT_EQ(check.status, 0) << check.out;
    }
}

// Runs on SQLite alone because it passes the bare address as --db, without the password file that
// a PostgreSQL database needs.
TEST(RewardCallback, AServerWithAnUnreadableSecretDoesNotStart)
{
    OperatorFixture f(Backend::sqlite);
    struct Case {
        json network;
        const char* error;
    };
    // Each entry has a single defect. absent.secret is never written, and the last two name a good
    // secret file so that only their other member can be the cause.
    const std::vector<Case> cases = {
        {{{"secretFile", "absent.secret"}}, "cannot read the secret file"},
        {{{"secretFile", "short.secret"}}, "must be at least 16 bytes long"},
        {{{"secretFile", "testnet.secret"}, {"allowFrom", {"somewhere"}}}, "\"allowFrom\" must be a list of IP addresses"},
        {{{"secretFile", "testnet.secret"}, {"secret", "inline"}}, "unknown member \"secret\""},
    };
    f.Write("short.secret", "tiny\n");
    f.Write("testnet.secret", secret + "\n");
    for (const auto& c : cases) {
        const json config = {{"loginPayloadKey", "k"}, {"providerSecret", "p"}, {"rewardSecret", "r"},
            {"rewardNetworks", {{"testnet", c.network}}}};
        const auto path = f.Write("bad-server.json", config.dump());
        ServerProcess server({"--port", "0", "--tls-port", "0", "--config", path.string(), "--db", f.address}, f.folder / "bad.log");
        EXPECT_FALSE(server.Ready());
        EXPECT_EQ(server.Wait(), 2);
        EXPECT_NE(server.Log().find(c.error), std::string::npos) << server.Log();
        // The message about a short secret must not quote it.
        EXPECT_EQ(server.Log().find("tiny"), std::string::npos);
    }
}

} // namespace
