/*
 * Keeps a self-signed certificate and its key as two PEM files in a data directory. LoadOrCreate
 * works out the paths and asks UsableCertificate whether the stored pair can still serve. If not,
 * Create makes a new pair in memory, writes it to temporary files and renames them into place.
 * Failures travel back as text in the Result.
 */
#include "server/net/TlsCertificate.h"

#include <openssl/bn.h>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/rand.h>
#include <openssl/x509.h>
#include <openssl/x509v3.h>

#include <cstdio>
#include <ctime>
#include <filesystem>
#include <memory>
#include <sys/stat.h>

namespace {

// Turns an OpenSSL free function into a deleter type without state, so each unique_ptr below stays
// as small as a plain pointer.
template <auto Free>
struct Deleter {
    template <class T>
    void operator()(T* p) const { Free(p); }
};

using KeyPtr = std::unique_ptr<EVP_PKEY, Deleter<EVP_PKEY_free>>;
using CertPtr = std::unique_ptr<X509, Deleter<X509_free>>;
using ExtensionPtr = std::unique_ptr<X509_EXTENSION, Deleter<X509_EXTENSION_free>>;

constexpr long validDays = 825;
// Seven days, 604800 seconds; the remaining time is looked at only when LoadOrCreate is called.
constexpr long renewBeforeSeconds = 7 * 24 * 3600;

struct FileCloser {
    // A unique_ptr skips its deleter when it holds null, so a failed fopen never reaches fclose.
    void operator()(FILE* file) const { std::fclose(file); }
};
using FilePtr = std::unique_ptr<FILE, FileCloser>;

// True when both files parse, the key belongs to the certificate and more than the renewal margin
// is left. The match test also catches a pair of which only one half was replaced.
bool UsableCertificate(const std::string& certPath, const std::string& keyPath)
{
    FilePtr certFile(std::fopen(certPath.c_str(), "rb"));
    FilePtr keyFile(std::fopen(keyPath.c_str(), "rb"));
    if (!certFile || !keyFile) {
        return false;
    }
    CertPtr cert(PEM_read_X509(certFile.get(), nullptr, nullptr, nullptr));
    KeyPtr key(PEM_read_PrivateKey(keyFile.get(), nullptr, nullptr, nullptr));
    if (!cert || !key || X509_check_private_key(cert.get(), key.get()) != 1) {
        return false;
    }
    time_t soon = time(nullptr) + renewBeforeSeconds;
    // The comparison gives 0 when the date cannot be read, so that counts as unusable too. With 8
    // days left the pair is kept; with 6 it is replaced.
    return X509_cmp_time(X509_get0_notAfter(cert.get()), &soon) > 0;
}

// The certificate is passed as both issuer and subject because it signs itself. Its public key
// must be set before this is called, since the "hash" key identifier is computed from it.
// X509_add_ext stores a copy, so the local extension is freed here.
bool AddExtension(X509* cert, int nid, const char* value)
{
    X509V3_CTX context;
    X509V3_set_ctx_nodb(&context);
    X509V3_set_ctx(&context, cert, cert, nullptr, nullptr, 0);
    ExtensionPtr extension(X509V3_EXT_conf_nid(nullptr, &context, nid, value));
    return extension && X509_add_ext(cert, extension.get(), -1) == 1;
}

std::optional<std::string> Create(const std::string& certPath, const std::string& keyPath)
{
    KeyPtr key(EVP_EC_gen("P-256"));
    if (!key) {
        return "cannot make a key";
    }
    CertPtr cert(X509_new());
    if (!cert) {
        return "cannot make a certificate";
    }
    // The field counts from zero: 2 means X.509 version 3, the one that allows extensions.
    X509_set_version(cert.get(), 2);
    unsigned char serial[16];
    if (RAND_bytes(serial, sizeof serial) != 1) {
        return "no random source";
    }
    // Keeps the serial below 2^127, so its encoded form needs no extra leading zero byte: a first
    // byte of 0xFF becomes 0x7F.
    serial[0] &= 0x7F;
    BIGNUM* serialNumber = BN_bin2bn(serial, sizeof serial, nullptr);
    BN_to_ASN1_INTEGER(serialNumber, X509_get_serialNumber(cert.get()));
    BN_free(serialNumber);
    // Starts an hour in the past, so a client whose clock runs a little slow still accepts it.
    X509_gmtime_adj(X509_getm_notBefore(cert.get()), -3600);
    X509_gmtime_adj(X509_getm_notAfter(cert.get()), validDays * 24 * 3600);
    X509_set_pubkey(cert.get(), key.get());
    X509_NAME* name = X509_get_subject_name(cert.get());
    X509_NAME_add_entry_by_txt(name, "O", MBSTRING_ASC, reinterpret_cast<const unsigned char*>("College demo server"), -1, -1, 0);
    X509_NAME_add_entry_by_txt(name, "CN", MBSTRING_ASC, reinterpret_cast<const unsigned char*>("localhost"), -1, -1, 0);
    // Copies the subject as it is now, so it must follow the name entries.
    X509_set_issuer_name(cert.get(), name);
    // It is its own trust anchor, so clients can pin it as the CA file.
    if (!AddExtension(cert.get(), NID_basic_constraints, "critical,CA:TRUE")
        || !AddExtension(cert.get(), NID_key_usage, "critical,digitalSignature,keyCertSign")
        || !AddExtension(cert.get(), NID_ext_key_usage, "serverAuth")
        || !AddExtension(cert.get(), NID_subject_key_identifier, "hash")
        || !AddExtension(cert.get(), NID_subject_alt_name, "DNS:localhost,IP:127.0.0.1")) {
        return "cannot add certificate extensions";
    }
    // Signing comes last because the signature covers every field set above. It returns the
    // signature's length, so 0 is the failure value.
    if (X509_sign(cert.get(), key.get(), EVP_sha256()) == 0) {
        return "cannot sign the certificate";
    }

    // Next to the final files, so each rename stays within one directory and replaces the old file
    // in one step.
    const std::string keyTemp = keyPath + ".tmp";
    const std::string certTemp = certPath + ".tmp";
    {
        // The key file is created owner-only before anything is written into it.
        const mode_t previous = umask(077);
        FilePtr keyFile(std::fopen(keyTemp.c_str(), "wb"));
        // The mask belongs to the whole process, so it is put back right after the open.
        umask(previous);
        if (!keyFile || PEM_write_PrivateKey(keyFile.get(), key.get(), nullptr, nullptr, 0, nullptr, nullptr) != 1) {
            return "cannot write the key file";
        }
    }
    {
        // The block closes the file, which flushes its buffer, before the renames.
        FilePtr certFile(std::fopen(certTemp.c_str(), "wb"));
        if (!certFile || PEM_write_X509(certFile.get(), cert.get()) != 1) {
            return "cannot write the certificate file";
        }
    }
    std::error_code error;
    // If only this rename succeeds, the new key does not match the old certificate;
    // UsableCertificate then rejects the pair and the next start makes another.
    std::filesystem::rename(keyTemp, keyPath, error);
    if (!error) {
        std::filesystem::rename(certTemp, certPath, error);
    }
    if (error) {
        return "cannot store the certificate: " + error.message();
    }
    return std::nullopt;
}

} // namespace

TlsCertificate::Result TlsCertificate::LoadOrCreate(const std::string& dataDir)
{
    std::error_code error;
    std::filesystem::create_directories(dataDir, error);
    const std::filesystem::path dir = std::filesystem::absolute(dataDir, error);
    if (error) {
        return {std::nullopt, "cannot use data directory " + dataDir + ": " + error.message()};
    }
    TlsCertificate certificate;
    certificate.certificatePath = (dir / "college-demo-cert.pem").lexically_normal().string();
    certificate.keyPath = (dir / "college-demo-key.pem").lexically_normal().string();
    if (!UsableCertificate(certificate.certificatePath, certificate.keyPath)) {
        if (auto failure = Create(certificate.certificatePath, certificate.keyPath)) {
            return {std::nullopt, *failure};
        }
    }
    return {std::move(certificate), {}};
}
