#pragma once

// The TLS settings of the server's TLS port: TLS 1.2 and 1.3 only, and on
// TLS 1.2 only forward-secret AEAD suites (no CBC, no RSA key exchange).

#include <openssl/ssl.h>

#include <memory>
#include <string>

class TlsContext {
public:
    struct Result;
    static Result Create(const std::string& certificatePath, const std::string& keyPath);

    ~TlsContext();
    TlsContext(const TlsContext&) = delete;
    TlsContext& operator=(const TlsContext&) = delete;

    SSL_CTX* Get() const { return context; }

    static const char* Tls12Ciphers();

private:
    explicit TlsContext(SSL_CTX* context)
        : context(context)
    {
    }
    SSL_CTX* context;
};

struct TlsContext::Result {
    std::unique_ptr<TlsContext> context;
    std::string error;
};
