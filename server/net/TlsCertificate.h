#pragma once

// The self-signed certificate of the TLS port, for "localhost" and 127.0.0.1.
// Made with the OpenSSL API on first start and reused while it stays valid.

#include <optional>
#include <string>

class TlsCertificate {
public:
    std::string certificatePath; // PEM, absolute
    std::string keyPath;         // PEM, readable by the owner only

    struct Result;
    // Loads the pair from `dataDir`, or makes a new one when missing, unreadable or near expiry.
    static Result LoadOrCreate(const std::string& dataDir);
};

struct TlsCertificate::Result {
    std::optional<TlsCertificate> certificate;
    std::string error;
};
