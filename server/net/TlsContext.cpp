/*
 * Builds the OpenSSL server context for a certificate and key. Create sets the protocol limits
 * first, then loads and checks the pair, and returns either an object that owns the context or an
 * error text.
 */
#include "server/net/TlsContext.h"

#include <openssl/err.h>

const char* TlsContext::Tls12Ciphers()
{
    return "ECDHE-ECDSA-AES128-GCM-SHA256:ECDHE-RSA-AES128-GCM-SHA256:"
           "ECDHE-ECDSA-AES256-GCM-SHA384:ECDHE-RSA-AES256-GCM-SHA384:"
           "ECDHE-ECDSA-CHACHA20-POLY1305:ECDHE-RSA-CHACHA20-POLY1305:"
           "DHE-RSA-AES128-GCM-SHA256:DHE-RSA-AES256-GCM-SHA384:DHE-RSA-CHACHA20-POLY1305";
}

TlsContext::Result TlsContext::Create(const std::string& certificatePath, const std::string& keyPath)
{
    SSL_CTX* context = SSL_CTX_new(TLS_server_method());
    if (!context) {
        return {nullptr, "cannot make a TLS context"};
    }
    // From here on each early return frees the context through its owner.
    std::unique_ptr<TlsContext> owner(new TlsContext(context));
    // The cipher list governs TLS 1.2 and the suites call TLS 1.3, so both are needed; automatic
    // DH parameters serve the DHE suites.
    const bool configured = SSL_CTX_set_min_proto_version(context, TLS1_2_VERSION) == 1
        && SSL_CTX_set_cipher_list(context, Tls12Ciphers()) == 1
        && SSL_CTX_set_ciphersuites(context, "TLS_AES_128_GCM_SHA256:TLS_AES_256_GCM_SHA384:TLS_CHACHA20_POLY1305_SHA256") == 1
        && SSL_CTX_set_dh_auto(context, 1) == 1;
    if (!configured) {
        // Entries left in this thread's error queue could be mistaken for the failure of a later
        // TLS call.
        ERR_clear_error();
        return {nullptr, "cannot set the TLS versions and cipher suites"};
    }
    SSL_CTX_set_options(context, SSL_OP_NO_COMPRESSION | SSL_OP_NO_RENEGOTIATION);
    // A write may finish in part, and a retry may pass the same bytes from another address.
    SSL_CTX_set_mode(context, SSL_MODE_ENABLE_PARTIAL_WRITE | SSL_MODE_ACCEPT_MOVING_WRITE_BUFFER);
    if (SSL_CTX_use_certificate_chain_file(context, certificatePath.c_str()) != 1
        || SSL_CTX_use_PrivateKey_file(context, keyPath.c_str(), SSL_FILETYPE_PEM) != 1
        || SSL_CTX_check_private_key(context) != 1) {
        ERR_clear_error();
        return {nullptr, "cannot use the certificate " + certificatePath};
    }
    return {std::move(owner), {}};
}

TlsContext::~TlsContext()
{
    SSL_CTX_free(context);
}
