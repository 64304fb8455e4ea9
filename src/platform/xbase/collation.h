// The engine-wide collation: one weight per byte value, used by every key comparison.
//
// Thread safety: set once at program start, before any table is opened; reading it from
// several threads afterwards is safe. Index files remember the fingerprint of the table they
// were built under and are rebuilt when it differs.
#pragma once

#include <QByteArray>
#include <array>
#include <cstdint>
#include <string>

namespace xb {

using WeightTable = std::array<std::uint8_t, 256>;

class Collation {
public:
    // Identity order until the program hands over its own table.
    static const Collation& current();

    // Hands over the 256 weights in the 512-byte form: 256 unsigned 16-bit little-endian
    // values. A value of 256 or more is read as the Unicode code point that code page 1252
    // gives to a byte of 128..159 and stands for that byte as weight. Throws XBaseError
    // (InvalidArgument) for a buffer of another size or a value that names no weight.
    static void setFromPacked(const QByteArray& packed512);
    static void set(const WeightTable& weights);
    static WeightTable decodePacked(const QByteArray& packed512);

    std::uint8_t weight(unsigned char byte) const { return weights_[byte]; }
    const WeightTable& weights() const { return weights_; }
    // A 64-bit digest of the weights (FNV-1a), stored in index files.
    std::uint64_t fingerprint() const { return fingerprint_; }

    // Orders two byte strings by weight, byte by byte; a shorter string that is a prefix of
    // the longer one orders first. Returns <0, 0, >0.
    int compare(const char* a, int na, const char* b, int nb) const;
    // Appends the weights of the bytes to out (keys are stored as weights, so that stored
    // keys compare with memcmp).
    void appendWeights(const char* data, int n, std::string& out) const;

private:
    WeightTable weights_ {};
    std::uint64_t fingerprint_ = 0;
    void finish();
};

} // namespace xb
