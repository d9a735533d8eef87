/*
 * Keeps provider tokens between runs, in the Secret Service when it answers a probe and otherwise
 * in a JSON file. Both vaults store the same text, made and parsed by TokenText, under the
 * provider's key. The file vault reads the whole file, changes one entry and replaces the file, so
 * other providers' entries are carried over. Its read and rewrite hold no lock, so callers must
 * not let two changes overlap.
 */
#include "platform/services/oauth/TokenVault.h"

#include "platform/system/Log.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <libsecret/secret.h>
#include <nlohmann/json.hpp>
#include <sstream>
#include <sys/stat.h>
#include <unistd.h>

namespace TokenText {

std::string Write(const OAuthTokens& tokens)
{
    nlohmann::json json = {
        {"access_token", tokens.accessToken},
        {"refresh_token", tokens.refreshToken},
        {"id_token", tokens.idToken},
        {"expires_at", tokens.expiresAt},
        {"sub", tokens.subject},
        {"name", tokens.name},
        {"email", tokens.email},
    };
    return json.dump();
}

std::optional<OAuthTokens> Read(const std::string& text)
{
    // Parsing with exceptions off yields a discarded value for bad text, which the object test
    // below turns into "nothing stored".
    auto json = nlohmann::json::parse(text, nullptr, false);
    if (!json.is_object()) {
        return std::nullopt;
    }
    // A missing or wrongly typed field reads as empty, so one odd field does not lose the
    // remaining ones.
    auto text_of = [&](const char* key) {
        auto it = json.find(key);
        return it != json.end() && it->is_string() ? it->get<std::string>() : std::string();
    };
    OAuthTokens tokens;
    tokens.accessToken = text_of("access_token");
    tokens.refreshToken = text_of("refresh_token");
    tokens.idToken = text_of("id_token");
    tokens.subject = text_of("sub");
    tokens.name = text_of("name");
    tokens.email = text_of("email");
    auto expires = json.find("expires_at");
    // Anything but an integer leaves 0, which stands for an unknown expiry.
    if (expires != json.end() && expires->is_number_integer()) {
        tokens.expiresAt = expires->get<int64_t>();
    }
    // A name or subject without any token is no usable account: {"sub":"1"} alone reads as none.
    if (tokens.Empty()) {
        return std::nullopt;
    }
    return tokens;
}

} // namespace TokenText

// The file.

FileTokenVault::FileTokenVault(std::string dataDir)
    : path((std::filesystem::path(dataDir) / fileName).string())
{
}

namespace {

nlohmann::json ReadAll(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    // A file that cannot be opened counts as empty, which is the normal case before the first
    // save.
    if (!in) {
        return nlohmann::json::object();
    }
    std::ostringstream text;
    text << in.rdbuf();
    auto json = nlohmann::json::parse(text.str(), nullptr, false);
    if (!json.is_object()) {
        LogWarning("Sign-in: the token file is unreadable; it is started afresh");
        // Reading leaves the damaged file in place; the next Save replaces it with an object
        // holding just the saved key.
        return nlohmann::json::object();
    }
    return json;
}

} // namespace

std::optional<OAuthTokens> FileTokenVault::Load(const std::string& key)
{
    const nlohmann::json all = ReadAll(path);
    auto it = all.find(key);
    if (it == all.end() || !it->is_string()) {
        return std::nullopt;
    }
    // Each entry is itself JSON text inside a JSON string, so it is parsed a second time here.
    return TokenText::Read(it->get<std::string>());
}

bool FileTokenVault::Write(const std::string& text)
{
    std::error_code ignored;
    // The error can be ignored because a folder that is still missing makes the open below fail,
    // and that is logged.
    std::filesystem::create_directories(std::filesystem::path(path).parent_path(), ignored);
    // Made 0600 before a byte is written, then renamed over the old file.
    const std::string temporary = path + ".new";
    // A leftover from an interrupted write would make O_EXCL fail below.
    unlink(temporary.c_str());
    const int fd = open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (fd < 0) {
        LogWarning(std::string("Sign-in: cannot write the token file: ") + std::strerror(errno));
        return false;
    }
    // The mode given to open is narrowed by the umask; this sets exactly 0600.
    fchmod(fd, 0600);
    std::size_t written = 0;
    bool ok = true;
    while (written < text.size()) {
        // write may take only part of the text, so the loop goes on from the count accepted so
        // far.
        const ssize_t n = write(fd, text.data() + written, text.size() - written);
        if (n <= 0) {
            ok = false;
            break;
        }
        written += static_cast<std::size_t>(n);
    }
    // The call stands before `&& ok` so that fsync and close run even after a failed write;
    // otherwise the descriptor would leak.
    ok = fsync(fd) == 0 && ok;
    ok = close(fd) == 0 && ok;
    // The rename happens only after all data was flushed and closed without error, so a failed
    // write leaves the old file untouched.
    if (!ok || rename(temporary.c_str(), path.c_str()) != 0) {
        unlink(temporary.c_str());
        LogWarning("Sign-in: cannot write the token file");
        return false;
    }
    return true;
}

bool FileTokenVault::Save(const std::string& key, const OAuthTokens& tokens)
{
    nlohmann::json all = ReadAll(path);
    all[key] = TokenText::Write(tokens);
    return Write(all.dump());
}

void FileTokenVault::Erase(const std::string& key)
{
    nlohmann::json all = ReadAll(path);
    // erase returns how many entries went, so an unknown key causes no rewrite.
    if (all.erase(key) > 0) {
        Write(all.dump());
    }
}

// The Secret Service.

namespace {

const SecretSchema* Schema()
{
    // Static, so the returned pointer stays valid for every libsecret call. The null name ends the
    // attribute list.
    static const SecretSchema schema = {
        "org.college.app.ProviderTokens",
        SECRET_SCHEMA_NONE,
        {
            {"provider", SECRET_SCHEMA_ATTRIBUTE_STRING},
            {nullptr, SECRET_SCHEMA_ATTRIBUTE_STRING},
        },
        0, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
    };
    return &schema;
}

void LogSecretError(const char* what, GError* error)
{
    // Takes ownership of the error and frees it; callers must not use it afterwards.
    LogWarning(std::string("Sign-in: Secret Service: cannot ") + what + ": " + (error ? LogEscape(error->message) : "unknown error"));
    if (error) {
        g_error_free(error);
    }
}

} // namespace

std::unique_ptr<SecretServiceTokenVault> SecretServiceTokenVault::Open()
{
    const char* bus = std::getenv("DBUS_SESSION_BUS_ADDRESS");
    // Without a session bus address the answer is no at once, and the caller falls back to the
    // file.
    if (!bus || !*bus) {
        return nullptr;
    }
    GError* error = nullptr;
    SecretService* service = secret_service_get_sync(SECRET_SERVICE_OPEN_SESSION, nullptr, &error);
    if (!service) {
        if (error) {
            g_error_free(error);
        }
        return nullptr;
    }
    // A bus without the service answers the first real call with an error: ask once.
    gchar* probe = secret_password_lookup_sync(Schema(), nullptr, &error, "provider", "-probe-", nullptr);
    g_object_unref(service);
    // Only an error counts against the service. A null probe without one just means that nothing
    // is stored under the probe name.
    if (error) {
        g_error_free(error);
        return nullptr;
    }
    secret_password_free(probe);
    // The constructor is private, so std::make_unique could not reach it.
    return std::unique_ptr<SecretServiceTokenVault>(new SecretServiceTokenVault());
}

std::optional<OAuthTokens> SecretServiceTokenVault::Load(const std::string& key)
{
    GError* error = nullptr;
    gchar* secret = secret_password_lookup_sync(Schema(), nullptr, &error, "provider", key.c_str(), nullptr);
    if (error) {
        LogSecretError("read the tokens", error);
        return std::nullopt;
    }
    // Null without an error means that no tokens are stored, so nothing is logged.
    if (!secret) {
        return std::nullopt;
    }
    std::string text = secret;
    // The text was copied first because this call wipes and frees libsecret's buffer.
    secret_password_free(secret);
    return TokenText::Read(text);
}

bool SecretServiceTokenVault::Save(const std::string& key, const OAuthTokens& tokens)
{
    GError* error = nullptr;
    const std::string label = "College sign-in (" + key + ")";
    const std::string text = TokenText::Write(tokens);
    // An item with the same provider attribute is updated, so saving again does not pile up
    // entries. The trailing nullptr ends the attribute list.
    if (!secret_password_store_sync(Schema(), SECRET_COLLECTION_DEFAULT, label.c_str(), text.c_str(), nullptr, &error,
            "provider", key.c_str(), nullptr)) {
        LogSecretError("keep the tokens", error);
        return false;
    }
    return true;
}

void SecretServiceTokenVault::Erase(const std::string& key)
{
    GError* error = nullptr;
    secret_password_clear_sync(Schema(), nullptr, &error, "provider", key.c_str(), nullptr);
    // The return value is no guide here, since it is also false when nothing matched; only `error`
    // marks a failure.
    if (error) {
        LogSecretError("forget the tokens", error);
    }
}

std::unique_ptr<ITokenVault> OpenTokenVault(const std::string& dataDir)
{
    if (auto service = SecretServiceTokenVault::Open()) {
        LogInfo("Sign-in: provider tokens are kept in the Secret Service");
        return service;
    }
    LogInfo("Sign-in: no Secret Service answers; provider tokens are kept in a private file in the data folder");
    return std::make_unique<FileTokenVault>(dataDir);
}
