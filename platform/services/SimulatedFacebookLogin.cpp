#include "platform/services/SimulatedFacebookLogin.h"

#include "platform/services/DemoIdentityToken.h"

#include <nlohmann/json.hpp>
#include <utility>

namespace {

// Facebook access tokens travel in URL-encoded login forms: keep them within 256 characters.
constexpr std::size_t maxAccessTokenLength = 256;

SimulatedIdentity DefaultIdentity(const std::string& userId)
{
    return { userId, "Demo " + userId, userId + "@demo.invalid" };
}

} // namespace

SimulatedFacebookLogin::SimulatedFacebookLogin(std::string secret)
    : providerSecret(std::move(secret))
    , account(DefaultIdentity(defaultUserId))
{
}

void SimulatedFacebookLogin::Init(InitHandler onInitComplete, HideHandler onHideUnity)
{
    ++initCalls;
    // Stored right away, so a log-in asked for before set-up completes already reports hiding and
    // showing.
    hideHandler = std::move(onHideUnity);
    pending.push_back([this, done = std::move(onInitComplete)] {
        initialized = true;
        if (done)
            done();
    });
}

void SimulatedFacebookLogin::LogInWithReadPermissions(const std::vector<std::string>& permissions, LoginHandler handler)
{
    lastPermissions = permissions;
    if (hideHandler)
        hideHandler(false);
    pending.push_back([this, handler = std::move(handler)] {
        FacebookLoginResult result;
        // The outcome and account are read on delivery, so the script can still change them after
        // the call. Success is recorded in the session, not in the result; cancel and error leave
        // an existing session as it was.
        switch (loginOutcome) {
        case FacebookLoginOutcome::ok:
            session = FacebookAccessToken { MintToken(), account.userId };
            break;
        case FacebookLoginOutcome::cancel:
            break;
        case FacebookLoginOutcome::error:
            result.error = errorText;
            break;
        }
        if (hideHandler)
            hideHandler(true);
        if (handler)
            handler(result);
    });
}

void SimulatedFacebookLogin::RefreshCurrentAccessToken(RefreshHandler handler)
{
    pending.push_back([this, handler = std::move(handler)] {
        FacebookRefreshResult result;
        // Checked on delivery: a log-out made after the call but before it finishes turns the
        // refresh into an error.
        if (session) {
            session->tokenString = MintToken();
            result.accessToken = session;
        } else {
            result.error = "No active session";
        }
        if (handler)
            handler(result);
    });
}

void SimulatedFacebookLogin::DeliverCompletions()
{
    auto ready = std::exchange(pending, {});
    for (auto& work : ready)
        work();
}

void SimulatedFacebookLogin::SetSession(bool on)
{
    if (on)
        session = FacebookAccessToken { MintToken(), account.userId };
    else
        session.reset();
}

void SimulatedFacebookLogin::SetAccount(SimulatedIdentity identity)
{
    account = std::move(identity);
}

void SimulatedFacebookLogin::SetAccount(const std::string& userId)
{
    // An open session keeps its user id; the next log-in uses the new account.
    account = DefaultIdentity(userId);
}

std::string SimulatedFacebookLogin::MintToken() const
{
    const std::int64_t exp = DemoIdentityToken::NowSeconds() + 3600;
    nlohmann::ordered_json claims {
        { "iss", DemoIdentityToken::facebookIssuer },
        { "sub", account.userId },
        { "name", account.name },
        { "email", account.email },
        { "exp", exp },
    };
    std::string token = DemoIdentityToken::Mint(providerSecret, claims);
    // The length is known only after signing, so an oversized token is minted again from fewer
    // claims, with the same expiry.
    if (token.size() > maxAccessTokenLength) {
        // Long names or addresses: "sub" alone identifies the account.
        claims.erase("name");
        claims.erase("email");
        token = DemoIdentityToken::Mint(providerSecret, claims);
    }
    return token;
}
