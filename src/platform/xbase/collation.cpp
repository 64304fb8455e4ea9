/*
 * Holds one process-wide byte weight table that orders table text. current() fills it lazily with
 * identity weights, and set() and setFromPacked() replace it. Every change recomputes a
 * fingerprint of the weights, and compare() and appendWeights() read the table.
 */
#include "xbase/collation.h"

#include "xbase/codepage.h"
#include "xbase/error.h"

#include <cstring>
#include <string>

namespace xb {
namespace {

Collation& storage()
{
    static Collation c;
    return c;
}

} // namespace

const Collation& Collation::current()
{
    static bool initialised = [] {
        WeightTable w {};
        for (int i = 0; i < 256; ++i)
            w[i] = std::uint8_t(i);
        storage().weights_ = w;
        storage().finish();
        return true;
    }();
    (void)initialised;
    return storage();
}

void Collation::set(const WeightTable& weights)
{
    // Runs the lazy initialiser first; otherwise a first current() after set() would reset the
    // weights to identity.
    current();
    storage().weights_ = weights;
    storage().finish();
}

WeightTable Collation::decodePacked(const QByteArray& packed)
{
    if (packed.size() != 512)
        throw XBaseError(ErrorKind::InvalidArgument, QString(),
            QStringLiteral("collation table must be 512 bytes, got %1").arg(packed.size()));
    WeightTable w {};
    for (int i = 0; i < 256; ++i) {
        const auto lo = static_cast<unsigned char>(packed[2 * i]);
        const auto hi = static_cast<unsigned char>(packed[2 * i + 1]);
        // Each entry is a little-endian 16-bit value; e.g. bytes 0x41 0x00 give weight 0x41. A
        // value of 256 or more must be the code point of a byte in 0x80..0x9F, and that byte
        // becomes the weight.
        const unsigned v = lo | (hi << 8);
        if (v < 256) {
            w[i] = std::uint8_t(v);
            continue;
        }
        int byte = -1;
        for (int b = 128; b < 160; ++b)
            if (cp1252ToUnicode(std::uint8_t(b)) == v)
                byte = b;
        if (byte < 0)
            throw XBaseError(ErrorKind::InvalidArgument, QString(),
                QStringLiteral("collation entry %1 has no weight (%2)").arg(i).arg(v));
        w[i] = std::uint8_t(byte);
    }
    return w;
}

void Collation::setFromPacked(const QByteArray& packed512)
{
    set(decodePacked(packed512));
}

void Collation::finish()
{
    // The hash covers every weight in order, so two equal tables get equal fingerprints.
    std::uint64_t h = 1469598103934665603ull;
    for (auto b : weights_) {
        h ^= b;
        h *= 1099511628211ull;
    }
    fingerprint_ = h;
}

int Collation::compare(const char* a, int na, const char* b, int nb) const
{
    const int n = na < nb ? na : nb;
    for (int i = 0; i < n; ++i) {
        const int wa = weights_[static_cast<unsigned char>(a[i])];
        const int wb = weights_[static_cast<unsigned char>(b[i])];
        if (wa != wb)
            return wa - wb;
    }
    // With equal weights over the common length, the shorter string sorts first: "AB" against
    // "ABC" gives 2 - 3 = -1.
    return na - nb;
}

void Collation::appendWeights(const char* data, int n, std::string& out) const
{
    const auto start = out.size();
    out.resize(start + std::size_t(n));
    for (int i = 0; i < n; ++i)
        out[start + std::size_t(i)] = char(weights_[static_cast<unsigned char>(data[i])]);
}

} // namespace xb
