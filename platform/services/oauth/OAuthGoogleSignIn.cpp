/*
 * Runs Google sign-in for the frame thread by posting blocking provider calls to the worker and
 * finishing them in the closures those jobs return. Jobs read only the client and their own
 * captured copies, while `tokens`, `installed` and the vault are touched on the frame thread, so
 * no lock guards them. Both sign-in paths end in Finish, which updates the stored account before
 * calling the handler. No handler runs until DeliverCompletions is called.
 */
#include "platform/services/oauth/OAuthGoogleSignIn.h"

#include "platform/system/Log.h"

#include <ctime>
#include <memory>

namespace {

void LogEnd(const char* what, const OAuthResult& result)
{
    if (result.outcome == OAuthOutcome::cancelled) {
        LogInfo(std::string("Sign-in (google): ") + what + " cancelled: " + result.reason);
    } else if (result.outcome == OAuthOutcome::failed) {
        LogWarning(std::string("Sign-in (google): ") + what + " failed: " + result.reason);
    }
}

} // namespace

// The stored tokens are looked up by the provider name, so `client` must be initialized before
// `tokens`; member order in the class ensures it.
OAuthGoogleSignIn::OAuthGoogleSignIn(OAuthProviderSettings settings, ITokenVault& vault)
    : client(std::move(settings))
    , vault(vault)
    , tokens(vault.Load(client.Settings().name))
{
}

void OAuthGoogleSignIn::Finish(const OAuthResult& result, bool wantIdToken, const SignInHandler& handler)
{
    GoogleSignInResult end;
    // Checked before anything is stored, so a sign-in lacking the wanted id token leaves the
    // previously held account as it was.
    if (result.outcome == OAuthOutcome::succeeded && wantIdToken && result.tokens.idToken.empty()) {
        end.status = GoogleSignInStatus::failed;
        end.error = "no id token";
        LogWarning("Sign-in (google): the provider sent no id token");
    } else if (result.outcome == OAuthOutcome::succeeded) {
        tokens = result.tokens;
        // A failed save is not a failed sign-in: the tokens in memory still serve this run.
        vault.Save(client.Settings().name, *tokens);
        GoogleSignInUser user;
        user.userId = tokens->subject;
        user.displayName = tokens->name;
        user.email = installed.requestEmail ? tokens->email : std::string();
        if (wantIdToken) {
            user.idToken = tokens->idToken;
        }
        end.status = GoogleSignInStatus::succeeded;
        end.user = std::move(user);
    } else {
        end.status = result.outcome == OAuthOutcome::cancelled ? GoogleSignInStatus::cancelled : GoogleSignInStatus::failed;
        end.error = result.reason;
    }
    // The handler comes last, so it already sees the new account state if it calls back into this
    // object.
    if (handler) {
        handler(end);
    }
}

void OAuthGoogleSignIn::SignIn(SignInHandler handler)
{
    std::vector<std::string> scopes = client.Settings().scopes;
    // OpenID Connect needs this scope before it issues an id token. With configured "profile",
    // email requested and one extra scope "x", the list becomes openid, profile, email, x.
    scopes.insert(scopes.begin(), "openid");
    if (installed.requestEmail) {
        scopes.push_back("email");
    }
    for (const auto& scope : installed.additionalScopes) {
        scopes.push_back(scope);
    }
    const bool wantIdToken = installed.requestIdToken;
    worker.Post([this, scopes, wantIdToken, handler](const std::atomic<bool>& stop) -> std::function<void()> {
        // Shared so that the returned closure, which std::function requires to be copyable,
        // carries the result without copying the tokens.
        auto result = std::make_shared<OAuthResult>(client.Authorize(scopes, stop));
        LogEnd("sign-in", *result);
        return [this, result, wantIdToken, handler] { Finish(*result, wantIdToken, handler); };
    });
}

void OAuthGoogleSignIn::SignInSilently(SignInHandler handler)
{
    const bool wantIdToken = installed.requestIdToken;
    if (!tokens || tokens->refreshToken.empty()) {
        // Even this immediate failure goes through the worker, so the handler is never called from
        // inside SignInSilently.
        worker.Post([handler](const std::atomic<bool>&) -> std::function<void()> {
            return [handler] {
                LogInfo("Sign-in (google): silent sign-in: no stored account");
                GoogleSignInResult end;
                end.status = GoogleSignInStatus::failed;
                end.error = signInRequiredText;
                if (handler) {
                    handler(end);
                }
            };
        });
        return;
    }
    // The job gets a copy because the frame thread may reset or replace `tokens` while the refresh
    // runs.
    const OAuthTokens stored = *tokens;
    worker.Post([this, stored, wantIdToken, handler](const std::atomic<bool>&) -> std::function<void()> {
        auto result = std::make_shared<OAuthResult>(client.Refresh(stored));
        if (result->outcome == OAuthOutcome::succeeded && wantIdToken
            && OAuthClient::IdTokenExpiry(result->tokens.idToken) <= static_cast<int64_t>(std::time(nullptr))) {
            // The grant stands but no id token comes with a refresh here: the user signs in again.
            *result = OAuthResult::Failed("the provider sent no fresh id token; sign in required");
        }
        LogEnd("silent sign-in", *result);
        return [this, result, wantIdToken, handler] {
            // Only a refusal drops the account. An unreachable provider, or the missing fresh id
            // token above, leaves `refused` false and the stored tokens in place for another try.
            if (result->outcome != OAuthOutcome::succeeded && result->refused) {
                // The provider no longer knows the grant: the account is gone.
                tokens.reset();
                vault.Erase(client.Settings().name);
            }
            Finish(*result, wantIdToken, handler);
        };
    });
}

void OAuthGoogleSignIn::SignOut()
{
    tokens.reset();
    vault.Erase(client.Settings().name);
}

void OAuthGoogleSignIn::Disconnect()
{
    // Copied before SignOut clears both memory and vault, since the revocation still needs the
    // tokens.
    std::optional<OAuthTokens> held = tokens;
    if (!held) {
        held = vault.Load(client.Settings().name);
    }
    SignOut();
    if (!held) {
        LogInfo("Sign-in (google): disconnect: no account to revoke");
        return;
    }
    const OAuthTokens revoked = *held;
    worker.Post([this, revoked](const std::atomic<bool>&) -> std::function<void()> {
        std::string why;
        if (client.Revoke(revoked, &why)) {
            LogInfo("Sign-in (google): disconnect: the grant was revoked at the provider");
        } else {
            LogWarning("Sign-in (google): disconnect: revocation failed: " + why);
        }
        // An empty end means there is nothing to deliver: the account is already forgotten
        // locally, whether or not the provider revoked it.
        return {};
    });
}
