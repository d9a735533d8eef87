/*
 * Runs a real OpenID Connect provider as a child process and sets it up for sign-in tests. The
 * constructor works in order: load the schema into a SQLite file, write the config and the browser
 * script, start the watchdog and the provider, make a key, then create the plugin instance,
 * scopes, user and client through Admin(). A step that fails leaves its reason in `failure`. The
 * `pid` member tells Start() and Stop() whether a child is there, and `cookie` carries the admin
 * session from one Admin() call to the next.
 */
#include "tests/support/OidcProvider.h"
#include "tests/support/LoopbackPort.h"

#include <arpa/inet.h>
#include <chrono>
#include <csignal>
#include <curl/curl.h>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <netinet/in.h>
#include <nlohmann/json.hpp>
#include <sstream>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

namespace {

const char* const schemaPath = "/usr/share/dbconfig-common/data/glewlwyd/install/sqlite3";

// A file that cannot be opened reads as empty text, so for the watchdog a missing pid file becomes
// 0.
std::string ReadFile(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

// libcurl's callback for both the body and the header lines, appending to the string behind
// `user`. It has to return the full byte count, since libcurl ends the transfer on another number.
size_t Collect(char* data, size_t size, size_t count, void* user)
{
    static_cast<std::string*>(user)->append(data, size * count);
    return size * count;
}

// What a user does in the browser, and the ways it can go otherwise.
const char* const browserScript = R"SH(mode=$1; url=$2; dir=$(dirname "$0")
param() { sed -n "s/.*[?&]$1=\([^&]*\).*/\1/p" <<<"$2"; }
urldecode() { local s="${1//+/ }"; printf '%b' "${s//%/\\x}"; }
redirect=$(urldecode "$(param redirect_uri "$url")")
state=$(param state "$url")
lport=$(sed -n 's#http://127.0.0.1:\([0-9]*\)/.*#\1#p' <<<"$redirect")
case "$mode" in
    close) exit 1 ;;
    never) exit 0 ;;
    deny) curl -s -o /dev/null "$redirect?error=access_denied&state=$state"; exit 0 ;;
esac
if [ "$mode" = slow ]; then
    ( exec 3<>/dev/tcp/127.0.0.1/$lport; printf 'GET /cal' >&3; sleep 1; printf 'lback' >&3; sleep 6 ) &
    sleep 0.3
fi
if [ "$mode" = junk ]; then
    printf '\x00\x01\x02 junk \xff\r\n\r\n' | timeout 3 bash -c "cat > /dev/tcp/127.0.0.1/$lport" 2>/dev/null
    a=$(curl -s -o /dev/null -w '%{http_code}' "http://127.0.0.1:$lport/favicon.ico")
    b=$(curl -s -o /dev/null -w '%{http_code}' -X POST "http://127.0.0.1:$lport/callback?code=x&state=$state")
    echo "$a $b" > "$dir/last-junk"
fi
# Log in with the user's name and password, grant the scopes, follow the redirect.
login() {
    local auth=$1 jar api client loc cb
    jar=$(mktemp); api=${auth%%/api/*}/api
    client=$(param client_id "$auth")
    loc=$(curl -s -o /dev/null -w '%{redirect_url}' -c "$jar" -b "$jar" "$auth")
    curl -s -o /dev/null -c "$jar" -b "$jar" -X POST "$api/auth/" -H 'Content-Type: application/json' \
        -d "{\"username\":\"$BROWSER_USER\",\"password\":\"$BROWSER_PASSWORD\"}"
    curl -s -o /dev/null -c "$jar" -b "$jar" -X PUT "$api/auth/grant/$client" -H 'Content-Type: application/json' \
        -d "{\"scope\":\"$(urldecode "$(param scope "$auth")")\"}"
    cb=$(urldecode "$(param callback_url "$loc")")
    curl -s -o /dev/null -w '%{redirect_url}' -c "$jar" -b "$jar" "$cb&g_continue"
    rm -f "$jar"
}
if [ "$mode" = foreign-code ]; then
    # A code obtained by someone else, with his own PKCE challenge, slipped into this redirect.
    other=$(sed -e 's/code_challenge=[^&]*/code_challenge=E9Melhoa2OwvFrEMTJguCHaoeK1t8URWbuGJSstw-cM/' <<<"$url")
    final=$(login "$other")
    code=$(param code "$final")
    curl -s -o /dev/null "$redirect?state=$state&code=$code"
    exit 0
fi
final=$(login "$url")
code=$(param code "$final")
case "$mode" in
    replay) code=$(cat "$dir/last-code"); final="$redirect?state=$state&code=$code" ;;
    wrong-state) final=$(sed -e 's/state=[^&]*/state=forged-state/' <<<"$final") ;;
esac
echo "$code" > "$dir/last-code"
curl -s -o /dev/null "$final"
if [ "$mode" = twice ]; then
    curl -s -o /dev/null "$final"; echo $? > "$dir/last-second"
fi
exit 0
)SH";

} // namespace

OidcProvider& OidcProvider::Shared()
{
    static OidcProvider instance;
    return instance;
}

OidcProvider::OidcProvider()
{
    if (access("/usr/bin/glewlwyd", X_OK) != 0 || access(schemaPath, R_OK) != 0) {
        failure = "glewlwyd is not installed (./run setup installs it)";
        return;
    }
    // mkdtemp writes the chosen name over the X's, so the pattern has to be a writable array.
    char pattern[] = "/tmp/college-oidc-XXXXXX";
    if (!mkdtemp(pattern)) {
        failure = "cannot make a temporary folder";
        return;
    }
    folder = pattern;
    port = FreeLoopbackPort();
    if (RunProgram({.arguments = {"sqlite3", folder + "/glewlwyd.db"}, .logPath = folder + "/setup.log", .stdinPath = schemaPath}) != 0) {
        failure = "cannot load glewlwyd's schema; see " + folder + "/setup.log";
        return;
    }
    configPath = folder + "/glewlwyd.conf";
    // The unnamed stream is flushed and closed at the end of the statement, so the file is
    // complete before the provider reads it.
    std::ofstream(configPath) << "port=" << port << "\nbind_address=\"127.0.0.1\"\nexternal_url=\"" << BaseUrl() << "\"\n"
                              << "login_url=\"login.html\"\napi_prefix=\"api\"\nstatic_files_path=\"/usr/share/glewlwyd/webapp/\"\n"
                              << "log_mode=\"console\"\nlog_level=\"WARNING\"\ncookie_secure=0\nsession_key=\"GLEWLWYD2_SESSION_ID\"\n"
                              << "admin_session_authentication=\"cookie\"\nprofile_session_authentication=\"cookie\"\n"
                              << "allow_multiple_user_per_session=true\nlogin_api_enabled=true\n"
                              << "admin_scope=\"g_admin\"\nprofile_scope=\"g_profile\"\n"
                              << "user_module_path=\"/usr/lib/glewlwyd/user\"\nclient_module_path=\"/usr/lib/glewlwyd/client\"\n"
                              << "user_auth_scheme_module_path=\"/usr/lib/glewlwyd/scheme\"\nplugin_module_path=\"/usr/lib/glewlwyd/plugin\"\n"
                              << "hash_algorithm=\"SHA512\"\ndatabase = { type = \"sqlite3\"; path = \"" << folder
                              << "/glewlwyd.db\" }\n";
    const std::string script = folder + "/browser.sh";
    // The script text has no first line or login data of its own, so they go ahead of it. Name and
    // password stand in single quotes and must not contain one. The script's login() walks the
    // provider's pages with a cookie jar and prints the final redirect without following it, which
    // lets a mode change the state or the code first.
    std::ofstream(script) << "#!/bin/bash\nBROWSER_USER='" << userName << "'\nBROWSER_PASSWORD='" << userPassword << "'\n"
                          << browserScript;
    chmod(script.c_str(), 0755);

    // The watchdog outlives a crash of this program and stops the provider then.
    const bool watching = watchdog.Start(folder, [this] {
        // The pid is read from the file and not from the member, because the watchdog starts
        // before Start() has set one and each restart writes a new one.
        const int running = std::atoi(ReadFile(folder + "/glewlwyd.pid").c_str());
        if (running > 0) {
            kill(running, SIGTERM);
            // Signal 0 only asks whether the process still exists. The wait is at most about 50 x
            // 20 ms, or one second, before SIGKILL.
            for (int i = 0; i < 50 && kill(running, 0) == 0; ++i) {
                usleep(20000);
            }
            kill(running, SIGKILL);
        }
    });
    // Checked before Start(), so that no provider runs without something to stop it after a crash.
    if (!watching) {
        failure = "no watchdog process";
        return;
    }

    curl = curl_easy_init();
    std::string why;
    // Order matters: Configure() needs a listening provider, the curl handle for Admin() and the
    // key pair that PluginJson() puts in the instance.
    if (!Start()) {
        failure = "glewlwyd did not start; see " + folder + "/glewlwyd.log";
    } else if (!MakeKey(&why) || !Configure(&why)) {
        failure = "glewlwyd could not be configured: " + why;
    }
}

OidcProvider::~OidcProvider()
{
    Stop();
    if (curl) {
        curl_easy_cleanup(static_cast<CURL*>(curl));
    }
    watchdog.Finish();
}

// Polls with a fresh TCP connection until one is accepted: up to 200 tries 25 ms apart, about five
// seconds. When time runs out `pid` still names the child, so Stop() can end it.
bool OidcProvider::WaitListening()
{
    for (int i = 0; i < 200; ++i) {
        const int fd = socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in address {};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        address.sin_port = htons(static_cast<uint16_t>(port));
        const bool up = connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
        close(fd);
        if (up) {
            return true;
        }
        int status = 0;
        // A child that died, for example after a failed exec, ends the wait early. It is reaped
        // here, so `pid` is cleared to keep Stop() from signalling a number the system may reuse.
        if (waitpid(pid, &status, WNOHANG) == pid) {
            pid = -1;
            return false;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(25));
    }
    return false;
}

bool OidcProvider::Start()
{
    if (pid > 0) {
        return true;
    }
    const pid_t child = fork();
    if (child == 0) {
        // Appending keeps the output of earlier runs when a test restarts the provider.
        const int out = open((folder + "/glewlwyd.log").c_str(), O_WRONLY | O_CREAT | O_APPEND, 0644);
        dup2(out, STDOUT_FILENO);
        dup2(out, STDERR_FILENO);
        const int in = open("/dev/null", O_RDONLY);
        dup2(in, STDIN_FILENO);
        const std::string option = "--config-file=" + configPath;
        execl("/usr/bin/glewlwyd", "glewlwyd", option.c_str(), static_cast<char*>(nullptr));
        // Reached only when execl fails. _exit skips the exit handlers and static destructors
        // copied from the parent, and WaitListening() then sees the exit.
        _exit(127);
    }
    if (child < 0) {
        return false;
    }
    pid = child;
    std::ofstream(folder + "/glewlwyd.pid") << pid;
    return WaitListening();
}

// Asks with SIGTERM and polls for 100 x 20 ms, about two seconds, then uses SIGKILL and a blocking
// wait. Either way the child is reaped and `pid` is -1, so Start() can fork again.
bool OidcProvider::Stop()
{
    if (pid <= 0) {
        return true;
    }
    kill(pid, SIGTERM);
    int status = 0;
    for (int i = 0; i < 100; ++i) {
        if (waitpid(pid, &status, WNOHANG) == pid) {
            pid = -1;
            return true;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    kill(pid, SIGKILL);
    waitpid(pid, &status, 0);
    pid = -1;
    // The admin session lives in the database and survives; the cookie stays good.
    return true;
}

long OidcProvider::Admin(const std::string& method, const std::string& path, const std::string& json, std::string* body)
{
    CURL* handle = static_cast<CURL*>(curl);
    std::string reply;
    // The reset drops the options of the previous call, including pointers to its local strings,
    // so each call sets what it needs again.
    curl_easy_reset(handle);
    curl_slist* headers = curl_slist_append(nullptr, "Content-Type: application/json");
    const std::string url = BaseUrl() + "/api" + path;
    curl_easy_setopt(handle, CURLOPT_URL, url.c_str());
    // The admin session's cookie, kept by hand (no cookie engine to outlive the handle's resets).
    if (!cookie.empty()) {
        curl_easy_setopt(handle, CURLOPT_COOKIE, cookie.c_str());
    }
    std::string headerLines;
    curl_easy_setopt(handle, CURLOPT_HEADERFUNCTION, Collect);
    curl_easy_setopt(handle, CURLOPT_HEADERDATA, &headerLines);
    // CURLOPT_POSTFIELDS alone would make the request a POST, and the enable and disable calls are
    // PUTs without a body, so the verb is set by name.
    curl_easy_setopt(handle, CURLOPT_CUSTOMREQUEST, method.c_str());
    curl_easy_setopt(handle, CURLOPT_HTTPHEADER, headers);
    curl_easy_setopt(handle, CURLOPT_TIMEOUT, 20L);
    if (!json.empty()) {
        // libcurl does not copy this text, so `json` has to live until curl_easy_perform returns.
        curl_easy_setopt(handle, CURLOPT_POSTFIELDS, json.c_str());
    }
    curl_easy_setopt(handle, CURLOPT_WRITEFUNCTION, Collect);
    curl_easy_setopt(handle, CURLOPT_WRITEDATA, &reply);
    long status = 0;
    if (curl_easy_perform(handle) == CURLE_OK) {
        curl_easy_getinfo(handle, CURLINFO_RESPONSE_CODE, &status);
    }
    curl_slist_free_all(headers);
    // The 12 is the length of "Set-Cookie: ". A line "Set-Cookie: id=abc; Path=/" leaves "id=abc",
    // without the attributes. The last match wins, and a reply without one keeps the current
    // cookie.
    for (std::size_t at = 0; (at = headerLines.find("Set-Cookie: ", at)) != std::string::npos; ++at) {
        const std::size_t start = at + 12;
        const std::size_t end = headerLines.find_first_of(";\r\n", start);
        cookie = headerLines.substr(start, end - start);
    }
    if (body) {
        *body = reply;
    }
    return status;
}

// Each call uses a new number, key1 then key2, so the files of earlier keys stay in the folder.
// The members change only after both openssl runs succeed.
bool OidcProvider::MakeKey(std::string* why)
{
    const std::string stem = folder + "/key" + std::to_string(++keyCount);
    const std::string log = folder + "/setup.log";
    if (RunProgram({.arguments = {"openssl", "genpkey", "-algorithm", "RSA", "-pkeyopt", "rsa_keygen_bits:2048", "-out", stem + ".pem"},
            .logPath = log})
            != 0
        || RunProgram({.arguments = {"openssl", "pkey", "-in", stem + ".pem", "-pubout", "-out", stem + ".pub"}, .logPath = log}) != 0) {
        *why = "openssl could not make a key";
        return false;
    }
    privateKey = ReadFile(stem + ".pem");
    publicKey = ReadFile(stem + ".pub");
    return true;
}

// Built afresh from the current key members, so RotateKey() sends the same settings with only the
// key pair changed. PKCE is required and its plain method is off, so a sign-in has to send a
// hashed challenge.
std::string OidcProvider::PluginJson() const
{
    // In nlohmann::json a list of pairs becomes an object and a list such as {"openid"} an array.
    // Empty arrays need json::array(), because bare braces do not give one.
    nlohmann::json parameters = {
        {"iss", Issuer()},
        {"jwt-type", "rsa"},
        {"jwt-key-size", "256"},
        {"key", privateKey},
        {"cert", publicKey},
        {"jwks-show", true},
        {"access-token-duration", 3600},
        {"refresh-token-duration", 1209600},
        {"code-duration", 600},
        {"refresh-token-rolling", false},
        {"auth-type-code-enabled", true},
        {"auth-type-refresh-enabled", true},
        {"auth-type-implicit-enabled", false},
        {"auth-type-password-enabled", false},
        {"auth-type-client-enabled", false},
        {"auth-type-device-enabled", false},
        {"auth-type-token-enabled", false},
        {"auth-type-id-token-enabled", false},
        {"auth-type-none-enabled", false},
        {"pkce-allowed", true},
        {"pkce-required", true},
        {"pkce-method-plain-allowed", false},
        {"allowed-scope", {"openid", "profile", "email"}},
        {"name-claim", "on-demand"},
        {"name-claim-scope", {"profile"}},
        {"email-claim", "on-demand"},
        {"email-claim-scope", {"email"}},
        {"scope", nlohmann::json::array()},
        {"claims", nlohmann::json::array()},
        {"subject-type", "public"},
        {"introspection-revocation-allowed", true},
        {"introspection-revocation-auth-scope", {"openid"}},
        {"introspection-revocation-allow-target-client", true},
    };
    return nlohmann::json {{"module", "oidc"}, {"name", "oidc"}, {"display_name", "oidc"}, {"parameters", parameters}}.dump();
}

// Stops at the first reply other than 200 and puts the reason in `why`. The log-in comes first
// because its cookie opens the later calls, and the scopes come before the user that is given
// them.
bool OidcProvider::Configure(std::string* why)
{
    std::string body;
    if (Admin("POST", "/auth/", R"({"username":"admin","password":"password"})", &body) != 200) {
        *why = "admin log-in refused";
        return false;
    }
    if (Admin("POST", "/mod/plugin/", PluginJson(), &body) != 200) {
        *why = "OIDC instance refused: " + body;
        return false;
    }
    for (const char* scope : {"profile", "email"}) {
        nlohmann::json json = {{"name", scope}, {"display_name", scope}, {"description", scope}, {"password_required", false},
            {"scheme", nlohmann::json::object()}};
        if (Admin("POST", "/scope/", json.dump(), &body) != 200) {
            *why = "scope refused: " + body;
            return false;
        }
    }
    nlohmann::json user = {{"username", userName}, {"name", userDisplayName}, {"email", userEmail}, {"password", userPassword},
        {"enabled", true}, {"scope", {"g_profile", "openid", "profile", "email"}}};
    if (Admin("POST", "/user/", user.dump(), &body) != 200) {
        *why = "user refused: " + body;
        return false;
    }
    // A public client has no secret, so PKCE is what ties a code to its requester. The redirect
    // address only fills the field until SetRedirectUris() sends the real ones.
    nlohmann::json client = {{"client_id", clientId}, {"name", "College"}, {"confidential", false},
        {"token_endpoint_auth_method", {"none"}}, {"authorization_type", {"code", "refresh_token"}},
        {"redirect_uri", {"http://127.0.0.1:1/callback"}}, {"enabled", true}, {"scope", nlohmann::json::array()}};
    if (Admin("POST", "/client/", client.dump(), &body) != 200) {
        *why = "client refused: " + body;
        return false;
    }
    return true;
}

// Sends the whole client record again, equal to the one in Configure() except for the addresses; a
// field changed there has to change here too.
bool OidcProvider::SetRedirectUris(const std::vector<std::string>& uris)
{
    nlohmann::json client = {{"client_id", clientId}, {"name", "College"}, {"confidential", false},
        {"token_endpoint_auth_method", {"none"}}, {"authorization_type", {"code", "refresh_token"}}, {"redirect_uri", uris},
        {"enabled", true}, {"scope", nlohmann::json::array()}};
    return Admin("PUT", std::string("/client/") + clientId, client.dump()) == 200;
}

// Sends the new pair, then switches the instance off and on. The && chain keeps that order and
// stops at the first step that fails.
bool OidcProvider::RotateKey()
{
    std::string why;
    if (!MakeKey(&why)) {
        return false;
    }
    // The instance reads its key when it is enabled.
    return Admin("PUT", "/mod/plugin/oidc", PluginJson()) == 200 && Admin("PUT", "/mod/plugin/oidc/disable", "") == 200
        && Admin("PUT", "/mod/plugin/oidc/enable", "") == 200;
}

// The script also takes replay, which resends the code in last-code and so needs an earlier run,
// and foreign-code, which brings a code made for another PKCE challenge. The junk mode leaves two
// HTTP statuses in last-junk.
std::string OidcProvider::BrowserCommand(const std::string& mode) const
{
    return folder + "/browser.sh " + mode;
}
