// The cipher of enciphered tables: a key from the table password by PBKDF2-HMAC-SHA256 with
// the table's salt, a check value that tells a right password from a wrong one, and
// AES-256-CTR over record and memo bytes with an IV made from the salt and the record or
// memo block number. Layout of the parameters in the header: doc/dbf_format.md.
//
// A TableCipher holds key material; it is wiped when the object is destroyed. One thread.
#pragma once

#include <QString>
#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>

namespace xb {

struct CipherParams {
    std::uint32_t iterations = 0;
    std::array<unsigned char, 16> salt {};
    std::array<unsigned char, 32> check {};
};

class TableCipher {
public:
    static constexpr std::uint32_t kDefaultIterations = 20000;
    static constexpr std::uint32_t kMinIterations = 10000;
    static constexpr std::uint32_t kMaxIterations = 10000000;

    // New parameters (random salt) for password; the returned cipher is ready to use.
    static std::unique_ptr<TableCipher> create(const QString& password, CipherParams* params);
    // Derives the key from password and params; null when the check value does not match
    // (wrong password). Throws Io (label) when the crypto library fails.
    static std::unique_ptr<TableCipher> derive(
        const QString& password, const CipherParams& params, const QString& label);

    ~TableCipher();
    TableCipher(const TableCipher&) = delete;
    TableCipher& operator=(const TableCipher&) = delete;

    // Enciphers or deciphers (the same in CTR mode) n bytes in place.
    void applyRecord(std::uint32_t recno, unsigned char* data, std::size_t n) const;
    void applyMemo(std::uint32_t block, unsigned char* data, std::size_t n) const;

private:
    TableCipher(const std::array<unsigned char, 32>& key, const std::array<unsigned char, 16>& salt,
        const QString& label);
    void apply(unsigned char domain, std::uint32_t number, unsigned char* data, std::size_t n) const;

    struct Ctx;
    std::unique_ptr<Ctx> ctx_;
    std::array<unsigned char, 32> key_ {};
    std::array<unsigned char, 16> salt_ {};
    QString label_;
};

} // namespace xb
