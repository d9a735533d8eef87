#pragma once

// The login payload codec. A payload is a list of decimal numbers joined by "x";
// number i is UTF-16 code unit i of a JSON text plus the salt plus i. The salt is
// the sum of the payload key's UTF-16 code units, so only that sum matters.
//
// The key is a setting shared with the server. It is never a literal in code and
// never logged. The app sets `encryptionKey` once from its settings; code that
// must not share state (the server, tests) passes the key explicitly.

#include <cstdint>
#include <optional>
#include <string>

class EncDec {
public:
    // Outcome of a decode: the text, or the failure message.
    struct DecryptResult {
        std::optional<std::string> text;
        std::string error;

        explicit operator bool() const { return text.has_value(); }
    };

    struct DecryptUnitsResult {
        std::optional<std::u16string> units;
        std::string error;

        explicit operator bool() const { return units.has_value(); }
    };

    static constexpr const char* decryptionErrorText = "Message Decryption Exception";

    // The payload key used by the argument-less operations.
    static inline std::string encryptionKey;

    // Sum of the key's UTF-16 code units in 32-bit signed arithmetic.
    static int32_t SaltKey();
    static int32_t SaltKey(const std::string& key);

    // Decodes a payload into UTF-8 text. Lone surrogates become U+FFFD.
    static DecryptResult Decrypt(const std::string& str);
    static DecryptResult Decrypt(const std::string& str, const std::string& key);

    // Decodes a payload into raw UTF-16 code units (surrogates kept as they are).
    static DecryptUnitsResult DecryptUnits(const std::string& str, const std::string& key);

    // The server's side: encodes UTF-8 text (invalid bytes become U+FFFD).
    static std::string Encrypt(const std::string& utf8Plain, const std::string& key);
    static std::string EncryptUnits(const std::u16string& units, const std::string& key);
};
