/*
 * Turns a table password into an AES-256-CTR cipher. PBKDF2-HMAC-SHA256 over the UTF-8 password
 * and the salt gives the key. An HMAC of a fixed label under that key gives the check value, which
 * derive compares to spot a wrong password. The OpenSSL context gets the key once, and each apply
 * call only loads a new IV.
 */
#include "xbase/cipher.h"

#include "xbase/error.h"

#include <algorithm>
#include <openssl/crypto.h>
#include <openssl/evp.h>
#include <openssl/hmac.h>
#include <openssl/rand.h>

namespace xb {

namespace {

constexpr char kCheckLabel[] = "vendaro table key check 1";
// The domain bytes put record n and memo block n on different IVs, so they never share a
// keystream.
constexpr unsigned char kDomainRecord = 0x01;
constexpr unsigned char kDomainMemo = 0x02;

std::array<unsigned char, 32> deriveKey(const QString& password, const CipherParams& p, const QString& label)
{
    std::array<unsigned char, 32> key {};
    QByteArray pw = password.toUtf8();
    const int ok = PKCS5_PBKDF2_HMAC(pw.constData(), int(pw.size()), p.salt.data(), int(p.salt.size()),
        int(p.iterations), EVP_sha256(), int(key.size()), key.data());
    // The UTF-8 copy of the password is wiped whether or not derivation succeeded.
    OPENSSL_cleanse(pw.data(), std::size_t(pw.size()));
    if (ok != 1)
        throw XBaseError(ErrorKind::Io, label, QStringLiteral("key derivation failed"));
    return key;
}

std::array<unsigned char, 32> checkValue(const std::array<unsigned char, 32>& key, const QString& label)
{
    std::array<unsigned char, 32> out {};
    unsigned int len = 0;
    if (!HMAC(EVP_sha256(), key.data(), int(key.size()), reinterpret_cast<const unsigned char*>(kCheckLabel),
            sizeof(kCheckLabel) - 1, out.data(), &len)
        || len != out.size())
        throw XBaseError(ErrorKind::Io, label, QStringLiteral("check value failed"));
    return out;
}

} // namespace

// Wraps the OpenSSL context so the header needs no OpenSSL types and the context is freed with the
// cipher.
struct TableCipher::Ctx {
    EVP_CIPHER_CTX* ctx = nullptr;
    ~Ctx() { EVP_CIPHER_CTX_free(ctx); }
};

TableCipher::TableCipher(
    const std::array<unsigned char, 32>& key, const std::array<unsigned char, 16>& salt, const QString& label)
    : ctx_(std::make_unique<Ctx>())
    , key_(key)
    , salt_(salt)
    , label_(label)
{
    ctx_->ctx = EVP_CIPHER_CTX_new();
    // No IV is given here; apply supplies one on every call while the key stays loaded.
    if (!ctx_->ctx || EVP_EncryptInit_ex(ctx_->ctx, EVP_aes_256_ctr(), nullptr, key_.data(), nullptr) != 1)
        throw XBaseError(ErrorKind::Io, label, QStringLiteral("cipher set-up failed"));
}

TableCipher::~TableCipher()
{
    OPENSSL_cleanse(key_.data(), key_.size());
}

std::unique_ptr<TableCipher> TableCipher::create(const QString& password, CipherParams* params)
{
    CipherParams p;
    p.iterations = kDefaultIterations;
    if (RAND_bytes(p.salt.data(), int(p.salt.size())) != 1)
        throw XBaseError(ErrorKind::Io, QString(), QStringLiteral("no random bytes for the salt"));
    auto key = deriveKey(password, p, QString());
    p.check = checkValue(key, QString());
    std::unique_ptr<TableCipher> c(new TableCipher(key, p.salt, QString()));
    // The cipher holds its own copy of the key, so the local one is wiped; params is written only
    // after every step succeeded.
    OPENSSL_cleanse(key.data(), key.size());
    *params = p;
    return c;
}

std::unique_ptr<TableCipher> TableCipher::derive(
    const QString& password, const CipherParams& params, const QString& label)
{
    auto key = deriveKey(password, params, label);
    const auto check = checkValue(key, label);
    std::unique_ptr<TableCipher> c;
    // CRYPTO_memcmp takes the same time wherever the bytes differ. On a mismatch c stays null, and
    // the key is wiped either way.
    if (CRYPTO_memcmp(check.data(), params.check.data(), check.size()) == 0)
        c.reset(new TableCipher(key, params.salt, label));
    OPENSSL_cleanse(key.data(), key.size());
    return c;
}

void TableCipher::apply(unsigned char domain, std::uint32_t number, unsigned char* data, std::size_t n) const
{
    // IV: salt bytes 0..11 with the domain mixed into byte 0 and the number (big-endian) into
    // bytes 8..11; bytes 12..15 are the block counter, starting at 0, so no counter run of
    // one record or memo (up to 64 GiB) reaches into another's IV.
    unsigned char iv[16];
    for (int i = 0; i < 12; ++i)
        iv[i] = salt_[std::size_t(i)];
    iv[0] ^= domain;
    iv[8] ^= std::uint8_t(number >> 24);
    iv[9] ^= std::uint8_t(number >> 16);
    iv[10] ^= std::uint8_t(number >> 8);
    iv[11] ^= std::uint8_t(number);
    iv[12] = iv[13] = iv[14] = iv[15] = 0;
    // Setting only the IV restarts the counter, so each call ciphers from the first keystream byte
    // of that record or memo block. Data must therefore be passed from its start.
    if (EVP_EncryptInit_ex(ctx_->ctx, nullptr, nullptr, nullptr, iv) != 1)
        throw XBaseError(ErrorKind::Io, label_, QStringLiteral("cipher failed"));
    std::size_t done = 0;
    while (done < n) {
        // EVP_EncryptUpdate takes an int length, so data goes in pieces of at most 1 GiB; 3 GiB
        // takes three calls. CTR must return exactly as many bytes as it was given.
        const int chunk = int(std::min<std::size_t>(n - done, 1 << 30));
        int out = 0;
        if (EVP_EncryptUpdate(ctx_->ctx, data + done, &out, data + done, chunk) != 1 || out != chunk)
            throw XBaseError(ErrorKind::Io, label_, QStringLiteral("cipher failed"));
        done += std::size_t(chunk);
    }
}

void TableCipher::applyRecord(std::uint32_t recno, unsigned char* data, std::size_t n) const
{
    apply(kDomainRecord, recno, data, n);
}

void TableCipher::applyMemo(std::uint32_t block, unsigned char* data, std::size_t n) const
{
    apply(kDomainMemo, block, data, n);
}

} // namespace xb
