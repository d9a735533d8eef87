#include "platform/services/SimulatedGoogleSignIn.h"

#include "platform/services/DemoIdentityToken.h"

#include <nlohmann/json.hpp>
#include <openssl/rand.h>

#include <utility>

namespace {

constexpr std::size_t minIdTokenLength = 257;

SimulatedIdentity DefaultIdentity(const std::string& userId)
{
    return { userId, "Demo " + userId, userId + "@demo.invalid" };
}

// Writes two digits per byte, high half first: 0xA7 becomes "a7", and 32 bytes give 64 characters.
// The unsigned casts keep bytes from 0x80 up from becoming negative indexes.
std::string RandomHex(std::size_t bytes)
{
    static constexpr char digits[] = "0123456789abcdef";
    std::string raw(bytes, '\0');
    if (RAND_bytes(reinterpret_cast<unsigned char*>(raw.data()), static_cast<int>(raw.size())) != 1) {
        // Only a uniqueness nonce: a fixed filler still makes a valid token.
        raw.assign(bytes, '\x5a');
    }
    std::string out;
    for (const char c : raw) {
        out.push_back(digits[static_cast<unsigned char>(c) >> 4]);
        out.push_back(digits[static_cast<unsigned char>(c) & 15]);
    }
    return out;
}

} // namespace

SimulatedGoogleSignIn::SimulatedGoogleSignIn(std::string secret)
    : providerSecret(std::move(secret))
    , account(DefaultIdentity(defaultUserId))
{
}

void SimulatedGoogleSignIn::SetConfiguration(const GoogleSignInConfiguration& configuration)
{
    // Also applies to sign-ins already queued, since they read the configuration when delivered.
    installed = configuration;
    ++installs;
}

void SimulatedGoogleSignIn::SignIn(SignInHandler handler)
{
    pending.push_back([this, handler = std::move(handler)] {
        GoogleSignInResult result;
        // Cancel and fail leave the signed-in flag alone, so an earlier sign-in still serves
        // SignInSilently.
        switch (signInOutcome) {
        case GoogleSignInOutcome::ok:
            result = Succeed();
            signedIn = true;
            break;
        case GoogleSignInOutcome::cancel:
            result.status = GoogleSignInStatus::cancelled;
            break;
        case GoogleSignInOutcome::fail:
            result.status = GoogleSignInStatus::failed;
            result.error = failureText;
            break;
        }
        if (handler)
            handler(result);
    });
}

void SimulatedGoogleSignIn::SignInSilently(SignInHandler handler)
{
    pending.push_back([this, handler = std::move(handler)] {
        GoogleSignInResult result;
        // Tested on delivery, so a silent sign-in queued right behind a SignIn succeeds if that
        // one did.
        if (signedIn) {
            result = Succeed();
        } else {
            result.status = GoogleSignInStatus::failed;
            result.error = signInRequiredText;
        }
        if (handler)
            handler(result);
    });
}

void SimulatedGoogleSignIn::SignOut()
{
    ++signOuts;
    // Queued work is not cancelled: a SignIn still waiting will set the flag again when it is
    // delivered.
    signedIn = false;
}

void SimulatedGoogleSignIn::Disconnect()
{
    ++disconnects;
    signedIn = false;
}

void SimulatedGoogleSignIn::DeliverCompletions()
{
    // Swapped out first, so a handler may start another sign-in; it runs at the next call.
    auto ready = std::exchange(pending, {});
    for (auto& work : ready)
        work();
}

void SimulatedGoogleSignIn::SetAccount(SimulatedIdentity identity)
{
    account = std::move(identity);
}

void SimulatedGoogleSignIn::SetAccount(const std::string& userId)
{
    account = DefaultIdentity(userId);
}

// Reads the current account, so after SetAccount even a silent sign-in returns the new user.
GoogleSignInResult SimulatedGoogleSignIn::Succeed() const
{
    GoogleSignInResult result;
    result.status = GoogleSignInStatus::succeeded;
    GoogleSignInUser user;
    user.userId = account.userId;
    user.displayName = account.name;
    // Without requestEmail the user's address stays empty.
    user.email = installed.requestEmail ? account.email : std::string();
    // A games sign-in hands out no id token, whatever else was asked.
    if (installed.requestIdToken && !installed.useGameSignIn)
        user.idToken = MintIdToken();
    result.user = std::move(user);
    return result;
}

std::string SimulatedGoogleSignIn::MintIdToken() const
{
    const std::int64_t exp = DemoIdentityToken::NowSeconds() + 3600;
    nlohmann::ordered_json claims {
        { "iss", DemoIdentityToken::googleIssuer },
        { "sub", account.userId },
        { "aud", installed.webClientId },
        { "name", account.name },
        { "email", account.email },
        { "picture", "https://demo.invalid/avatars/" + account.userId + ".png" },
        { "exp", exp },
        { "nonce", RandomHex(32) },
    };
    std::string token = DemoIdentityToken::Mint(providerSecret, claims);
    // Each round makes the nonce 64 characters longer and signs again. The loop ends because the
    // token grows with its claims, so the nonce must stay among them.
    while (token.size() < minIdTokenLength) {
        claims["nonce"] = claims["nonce"].get<std::string>() + RandomHex(32);
        token = DemoIdentityToken::Mint(providerSecret, claims);
    }
    return token;
}
