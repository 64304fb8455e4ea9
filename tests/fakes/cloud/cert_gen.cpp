/*
 * Generates a throwaway CA and a server certificate signed by it with OpenSSL, and writes both
 * with the server key as PEM files into a folder. erzeugeZertifikate makes two fresh P-256 keys,
 * builds the self-signed CA, then the server certificate whose subject alternative names come from
 * the host names, and then writes three files. Keys and certificates are held in unique_ptr with
 * their OpenSSL free functions, so every early return releases them. Failures come back as false
 * with a short text in error.
 */
#include "cert_gen.h"

#include <QDir>
#include <QFile>
#include <QHostAddress>

#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/x509.h>
#include <openssl/x509v3.h>

#include <functional>
#include <memory>

namespace fakecloud {

namespace {

using KeyPtr = std::unique_ptr<EVP_PKEY, decltype(&EVP_PKEY_free)>;
using CertPtr = std::unique_ptr<X509, decltype(&X509_free)>;

KeyPtr neuerSchluessel()
{
    // EVP_EC_gen returns null on failure, and the caller checks for that.
    return KeyPtr(EVP_EC_gen("P-256"), &EVP_PKEY_free);
}

// Builds one X.509 v3 extension from its text form. Issuer and subject are set in the context so
// that values such as "hash" can be resolved. The extension is freed here once it has been added.
bool erweiterung(X509* cert, X509* issuer, int nid, const char* value)
{
    X509V3_CTX ctx;
    X509V3_set_ctx_nodb(&ctx);
    X509V3_set_ctx(&ctx, issuer, cert, nullptr, nullptr, 0);
    X509_EXTENSION* ext = X509V3_EXT_conf_nid(nullptr, &ctx, nid, value);
    if (!ext)
        return false;
    const bool ok = X509_add_ext(cert, ext, -1) == 1;
    X509_EXTENSION_free(ext);
    return ok;
}

CertPtr zertifikat(
    EVP_PKEY* key, const char* cn, long serial, X509* issuer, EVP_PKEY* issuerKey, const QByteArray& san)
{
    CertPtr cert(X509_new(), &X509_free);
    // Version value 2 means X.509 v3, which the extensions below require.
    X509_set_version(cert.get(), 2);
    ASN1_INTEGER_set(X509_get_serialNumber(cert.get()), serial);
    // Valid from one hour in the past, so small clock differences do not make the certificate not
    // yet valid. It lasts 365 days.
    X509_gmtime_adj(X509_getm_notBefore(cert.get()), -3600);
    X509_gmtime_adj(X509_getm_notAfter(cert.get()), 60L * 60 * 24 * 365);
    X509_set_pubkey(cert.get(), key);
    X509_NAME* name = X509_get_subject_name(cert.get());
    X509_NAME_add_entry_by_txt(
        name, "O", MBSTRING_ASC, reinterpret_cast<const unsigned char*>("Vendaro Test"), -1, -1, 0);
    X509_NAME_add_entry_by_txt(
        name, "CN", MBSTRING_ASC, reinterpret_cast<const unsigned char*>(cn), -1, -1, 0);
    X509* iss = issuer ? issuer : cert.get();
    X509_set_issuer_name(cert.get(), X509_get_subject_name(iss));
    bool ok = true;
    // The CA gets CA:TRUE and certificate-signing usage. The server certificate gets CA:FALSE,
    // serverAuth and the SAN list.
    if (!issuer) {
        ok = ok && erweiterung(cert.get(), iss, NID_basic_constraints, "critical,CA:TRUE");
        ok = ok && erweiterung(cert.get(), iss, NID_key_usage, "critical,keyCertSign,cRLSign");
        ok = ok && erweiterung(cert.get(), iss, NID_subject_key_identifier, "hash");
    } else {
        ok = ok && erweiterung(cert.get(), iss, NID_basic_constraints, "critical,CA:FALSE");
        ok = ok && erweiterung(cert.get(), iss, NID_key_usage, "critical,digitalSignature,keyEncipherment");
        ok = ok && erweiterung(cert.get(), iss, NID_ext_key_usage, "serverAuth");
        ok = ok && erweiterung(cert.get(), iss, NID_subject_alt_name, san.constData());
    }
    // A failed extension or a failed signature gives an empty pointer that still carries the
    // deleter.
    if (!ok || X509_sign(cert.get(), issuerKey ? issuerKey : key, EVP_sha256()) == 0)
        return CertPtr(nullptr, &X509_free);
    return cert;
}

// Opens the file in binary mode and hands it to a PEM writer, which returns 1 on success. The file
// is closed in every case, and both the write and the close must succeed.
bool schreibe(const QString& path, const std::function<int(FILE*)>& w)
{
    FILE* f = fopen(QFile::encodeName(path).constData(), "wb");
    if (!f)
        return false;
    const bool ok = w(f) == 1;
    return fclose(f) == 0 && ok;
}

} // namespace

bool erzeugeZertifikate(const QString& folder, const QStringList& hostNames, CertFiles* out, QString* error)
{
    QDir().mkpath(folder);
    KeyPtr caKey = neuerSchluessel();
    KeyPtr srvKey = neuerSchluessel();
    if (!caKey || !srvKey) {
        *error = QStringLiteral("key generation failed");
        return false;
    }
    QStringList san;
    for (const QString& h : hostNames)
        san << (QHostAddress(h).isNull() ? QStringLiteral("DNS:") : QStringLiteral("IP:")) + h;
    CertPtr ca = zertifikat(caKey.get(), "Vendaro Test CA", 1, nullptr, nullptr, QByteArray());
    if (!ca) {
        *error = QStringLiteral("CA certificate failed");
        return false;
    }
    // The first host name becomes the CN. With an empty list, value(0) yields an empty string.
    CertPtr srv = zertifikat(srvKey.get(), hostNames.value(0).toUtf8().constData(), 2, ca.get(), caKey.get(),
        san.join(QLatin1Char(',')).toUtf8());
    if (!srv) {
        *error = QStringLiteral("server certificate failed");
        return false;
    }
    out->caCert = QDir(folder).filePath(QStringLiteral("ca.pem"));
    out->serverCert = QDir(folder).filePath(QStringLiteral("server.pem"));
    out->serverKey = QDir(folder).filePath(QStringLiteral("server.key"));
    // The three files are written in order, and && stops at the first failure, so the later files
    // are not written.
    const bool ok = schreibe(out->caCert, [&](FILE* f) { return PEM_write_X509(f, ca.get()); })
        && schreibe(out->serverCert, [&](FILE* f) { return PEM_write_X509(f, srv.get()); })
        && schreibe(out->serverKey, [&](FILE* f) {
               return PEM_write_PrivateKey(f, srvKey.get(), nullptr, nullptr, 0, nullptr, nullptr);
           });
    if (!ok)
        *error = QStringLiteral("writing the PEM files failed");
    return ok;
}

} // namespace fakecloud
