// Sign-in with a provider's identity token, sign-out, and the device token of a signed-in user.

#include "server/routes/Routes.h"

#include "app/account/EncDec.h"

namespace Routes {

namespace {

const std::string textLoginRefused = "تعذر التحقق من حسابك حاول مرة اخرى";
const std::string textMissingDeviceToken = "رمز الجهاز مفقود";

// Shared by both providers, which differ only in name and token field. The identity token is
// verified before anything is stored; the user's id, name and email come from the verified claims,
// while country, referrer and device token are taken from the form.
void Login(const RouteContext& context, const httplib::Request& request, httplib::Response& response,
    const std::string& provider, const std::string& tokenField)
{
    // The exact reason goes to the log alone; the client gets one general text whatever failed.
    auto refuse = [&](const std::string& reason) {
        context.Log("login refused (" + provider + "): " + reason);
        Reply(response, 401, json {{"data", ""}, {"message", textLoginRefused}, {"status", 0}});
    };
    auto token = FormField(request, tokenField);
    if (!token) {
        refuse("no " + tokenField + " field");
        return;
    }
    auto verified = context.verifier.Verify(*token, provider, context.Now());
    if (!verified.claims) {
        refuse(verified.reason);
        return;
    }
    CourseStore::LoginDetails details;
    details.provider = provider;
    details.sub = verified.claims->sub;
    details.name = verified.claims->name;
    details.email = verified.claims->email;
    details.country = CountryCode(FormField(request, "cc"));
    details.referrer = FormField(request, "ref");
    // A missing, empty or oversized device token is dropped and the sign-in goes on, whereas
    // UpdateDeviceToken answers 422 for the same input. Exactly 4096 bytes still pass.
    if (auto device = FormField(request, "did"); device && !device->empty() && device->size() <= 4096) {
        details.deviceToken = device;
    }
    const std::string sessionToken = context.store.SignIn(details, context.Now());
    // The session token travels inside an encrypted JSON text, so `data` is a string that the
    // client must decrypt and then parse, not a nested object.
    const std::string payload = Dump(json {{"result", {{"token", sessionToken}}}});
    Reply(response, 200,
        json {{"data", EncDec::Encrypt(payload, context.config.loginPayloadKey)}, {"message", "Success"}, {"status", 1}});
}

void UpdateDeviceToken(const RouteContext& context, const httplib::Request& request, httplib::Response& response)
{
    // On failure Authenticate has already written the 401 reply, so returning is all that is left
    // to do.
    auto userId = context.Authenticate(request, response);
    if (!userId) {
        return;
    }
    auto device = FormField(request, "did");
    if (!device || device->empty() || device->size() > 4096) {
        context.Log("device token refused: missing or oversized did");
        ErrorReply(response, 422, textMissingDeviceToken);
        return;
    }
    context.store.UpdateDeviceToken(*userId, *device);
    Reply(response, 200, json {{"message", "Success"}});
}

// Sign-out ends the session on the server too: its token opens nothing afterwards.
void Logout(const RouteContext& context, const httplib::Request& request, httplib::Response& response)
{
    auto userId = context.Authenticate(request, response);
    if (!userId) {
        return;
    }
    // Authenticate has found the "Bearer " prefix in this same header, so the cut cannot start
    // past its end.
    const std::string header = request.get_header_value("Authorization");
    context.store.EndSession(header.substr(std::string("Bearer ").size()));
    Reply(response, 200, json {{"message", "Success"}});
}

} // namespace

// The handlers keep a reference to `context`, not a copy, so it must outlive the server's last
// request.
void RegisterSessions(httplib::Server& server, const RouteContext& context)
{
    using Request = httplib::Request;
    using Response = httplib::Response;
    server.Post("/api/auth/fblogin",
        [&context](const Request& q, Response& r) { Login(context, q, r, "facebook", "fbtoken"); });
    server.Post("/api/auth/glogin", [&context](const Request& q, Response& r) { Login(context, q, r, "google", "gtoken"); });
    server.Post("/api/auth/logout", [&context](const Request& q, Response& r) { Logout(context, q, r); });
    server.Post("/api/auth/updateDeviceToken",
        [&context](const Request& q, Response& r) { UpdateDeviceToken(context, q, r); });
}

} // namespace Routes
