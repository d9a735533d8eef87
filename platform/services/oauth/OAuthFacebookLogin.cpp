/*
 * Offers a Facebook-style log-in on top of OAuthClient, keeping the session in memory and in a
 * token vault. Work for the provider comes in two halves: the function given to the worker makes
 * the blocking call, and the function it returns updates the session and calls the handler. The
 * worker half uses captured copies and leaves the tokens member alone, so the session needs no
 * lock here. Init has to come first, as it stores the hide handler and restores a saved session.
 */
#include "platform/services/oauth/OAuthFacebookLogin.h"

#include "platform/system/Log.h"

#include <ctime>
#include <memory>

namespace {

// One permission may need several scopes: "public_profile" brings "openid", which also makes
// OAuthClient::Authorize demand an id token with a matching nonce.
struct PermissionScopes {
    const char* permission;
    std::vector<std::string> scopes;
};

// Facebook's read permissions as OpenID Connect scopes.
const std::vector<PermissionScopes>& PermissionTable()
{
    static const std::vector<PermissionScopes> table = {
        {"public_profile", {"openid", "profile"}},
        {"email", {"email"}},
    };
    return table;
}

} // namespace

// Appends to the configured scopes without removing repeats. Configured {"openid"} with
// "public_profile" gives openid, openid, profile; JoinScopes later sends openid once.
std::vector<std::string> OAuthFacebookLogin::ScopesFor(const std::vector<std::string>& configured,
    const std::vector<std::string>& permissions)
{
    std::vector<std::string> scopes = configured;
    for (const auto& permission : permissions) {
        bool known = false;
        for (const auto& entry : PermissionTable()) {
            if (permission == entry.permission) {
                scopes.insert(scopes.end(), entry.scopes.begin(), entry.scopes.end());
                known = true;
            }
        }
        if (!known) {
            // An unknown permission is skipped rather than failing the log-in. The name comes from
            // the caller, so it is cut and escaped for the log.
            LogInfo("Sign-in (facebook): no scope for the permission " + LogEscape(permission.substr(0, 64)));
        }
    }
    return scopes;
}

OAuthFacebookLogin::OAuthFacebookLogin(OAuthProviderSettings settings, ITokenVault& vault)
    : client(std::move(settings))
    , vault(vault)
{
}

void OAuthFacebookLogin::Init(InitHandler onInitComplete, HideHandler onHideUnity)
{
    hideHandler = std::move(onHideUnity);
    // Set-up ends later on the frame thread, as the SDK's does.
    worker.Post([this, onInitComplete](const std::atomic<bool>&) -> std::function<void()> {
        return [this, onInitComplete] {
            tokens = vault.Load(client.Settings().name);
            // An entry without an access token counts as not logged in.
            if (tokens && tokens->accessToken.empty()) {
                tokens.reset();
            }
            // Set after the vault has been read and before the handler runs, so the handler
            // already sees the restored session.
            initialized = true;
            if (onInitComplete) {
                onInitComplete();
            }
        };
    });
}

void OAuthFacebookLogin::LogInWithReadPermissions(const std::vector<std::string>& permissions, LoginHandler handler)
{
    const auto scopes = ScopesFor(client.Settings().scopes, permissions);
    // The false here is paired with the true in the completion below, which is sent first there
    // and whatever the outcome.
    if (hideHandler) {
        hideHandler(false);
    }
    worker.Post([this, scopes, handler](const std::atomic<bool>& stop) -> std::function<void()> {
        // Held by shared_ptr so that copying the returned std::function does not copy the tokens.
        auto result = std::make_shared<OAuthResult>(client.Authorize(scopes, stop));
        return [this, result, handler] {
            if (hideHandler) {
                hideHandler(true);
            }
            FacebookLoginResult end;
            if (result->outcome == OAuthOutcome::succeeded) {
                // Stored before the handler is called, so CurrentAccessToken already answers with
                // the new token inside it.
                tokens = result->tokens;
                vault.Save(client.Settings().name, *tokens);
            } else if (result->outcome == OAuthOutcome::cancelled) {
                LogInfo("Sign-in (facebook): log-in cancelled: " + result->reason);
            } else {
                LogWarning("Sign-in (facebook): log-in failed: " + result->reason);
                end.error = result->reason;
            }
            if (handler) {
                handler(end);
            }
        };
    });
}

std::optional<FacebookAccessToken> OAuthFacebookLogin::CurrentAccessToken() const
{
    if (!tokens || tokens->accessToken.empty()) {
        return std::nullopt;
    }
    return FacebookAccessToken {tokens->accessToken, tokens->subject};
}

void OAuthFacebookLogin::RefreshCurrentAccessToken(RefreshHandler handler)
{
    if (!tokens) {
        // The answer is known already, but it still travels through the worker, so the handler is
        // called the same way as after a real refresh.
        worker.Post([handler](const std::atomic<bool>&) -> std::function<void()> {
            return [handler] {
                FacebookRefreshResult end;
                end.error = "not logged in";
                if (handler) {
                    handler(end);
                }
            };
        });
        return;
    }
    // Copied because the worker uses it while the member may change on the other thread.
    const OAuthTokens held = *tokens;
    if (held.refreshToken.empty()) {
        // Nothing to refresh with: the token held serves while it lasts.
        const bool valid = held.expiresAt == 0 || held.expiresAt > static_cast<int64_t>(std::time(nullptr));
        // An expiresAt of 0 means the lifetime is unknown and counts as valid. A token with
        // expiresAt 1000 is already expired at 1000. Logging out before the post is what makes
        // CurrentAccessToken come back empty in the completion and selects the error there.
        if (!valid) {
            LogOut();
        }
        worker.Post([this, handler](const std::atomic<bool>&) -> std::function<void()> {
            return [this, handler] {
                FacebookRefreshResult end;
                end.accessToken = CurrentAccessToken();
                if (!end.accessToken) {
                    end.error = "the token has expired";
                }
                if (handler) {
                    handler(end);
                }
            };
        });
        return;
    }
    worker.Post([this, held, handler](const std::atomic<bool>&) -> std::function<void()> {
        auto result = std::make_shared<OAuthResult>(client.Refresh(held));
        return [this, result, handler] {
            FacebookRefreshResult end;
            if (result->outcome == OAuthOutcome::succeeded) {
                tokens = result->tokens;
                vault.Save(client.Settings().name, *tokens);
                end.accessToken = CurrentAccessToken();
            } else if (result->refused) {
                // The provider no longer honours the grant: the session is over.
                LogWarning("Sign-in (facebook): token refresh refused: " + result->reason);
                // Memory and vault are cleared together; an entry left in the vault would be
                // loaded again by the next Init.
                tokens.reset();
                vault.Erase(client.Settings().name);
                end.error = result->reason;
            } else {
                // Out of reach: the token held is still the best there is; the server decides.
                LogWarning("Sign-in (facebook): token refresh failed: " + result->reason);
                // Token and error are both set here, so a handler must not take an error to mean
                // that there is no token.
                end.accessToken = CurrentAccessToken();
                end.error = result->reason;
            }
            if (handler) {
                handler(end);
            }
        };
    });
}

// Works on local state only: the provider is not contacted, and its tokens are not revoked by this
// call.
void OAuthFacebookLogin::LogOut()
{
    tokens.reset();
    vault.Erase(client.Settings().name);
}
