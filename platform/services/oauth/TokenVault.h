#pragma once

// Where a provider's tokens live between runs: the desktop's Secret Service
// (libsecret) where one answers, otherwise a file only its owner may read in the
// app's data folder. Values are never logged.

#include "platform/services/oauth/OAuthTypes.h"

#include <memory>
#include <optional>
#include <string>

class ITokenVault {
public:
    virtual ~ITokenVault() = default;
    virtual std::optional<OAuthTokens> Load(const std::string& key) = 0;
    // False (with a log line) when they could not be kept; they then last this run only.
    virtual bool Save(const std::string& key, const OAuthTokens& tokens) = 0;
    virtual void Erase(const std::string& key) = 0;
    virtual const char* Kind() const = 0;
};

class FileTokenVault final : public ITokenVault {
public:
    static constexpr const char* fileName = "oauth-tokens.json";
    explicit FileTokenVault(std::string dataDir);
    std::optional<OAuthTokens> Load(const std::string& key) override;
    bool Save(const std::string& key, const OAuthTokens& tokens) override;
    void Erase(const std::string& key) override;
    const char* Kind() const override { return "file"; }
    const std::string& Path() const { return path; }

private:
    bool Write(const std::string& text);
    std::string path;
};

class SecretServiceTokenVault final : public ITokenVault {
public:
    // None when no Secret Service answers on the session bus.
    static std::unique_ptr<SecretServiceTokenVault> Open();
    std::optional<OAuthTokens> Load(const std::string& key) override;
    bool Save(const std::string& key, const OAuthTokens& tokens) override;
    void Erase(const std::string& key) override;
    const char* Kind() const override { return "secret-service"; }

private:
    SecretServiceTokenVault() = default;
};

// The Secret Service where one runs, else the file in `dataDir`.
std::unique_ptr<ITokenVault> OpenTokenVault(const std::string& dataDir);

namespace TokenText {
std::string Write(const OAuthTokens& tokens);
std::optional<OAuthTokens> Read(const std::string& text);
} // namespace TokenText
