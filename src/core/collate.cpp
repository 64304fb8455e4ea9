#include "core/collate.h"

#include "xbase/codepage.h"
#include "xbase/collation.h"

#include <vector>

namespace core {

std::array<std::uint8_t, 256> SortFolgeGewichte()
{
    struct Moved {
        int code;
        int behind;
    };
    // Each letter is placed right behind its base letter, by its code in code page 1252, the
    // code page the tables hold (the DOS code page 437 codes of the same letters, which an
    // older table named, left every umlaut of a table behind "Z").
    const Moved moved[] = { { 0xC4, 'A' }, { 0xD6, 'O' }, { 0xDC, 'U' }, { 0xE4, 'a' }, { 0xF6, 'o' },
        { 0xFC, 'u' }, { 0xDF, 's' } };
    std::vector<int> order;
    order.reserve(256);
    auto isMoved = [&](int c) {
        for (const auto& m : moved)
            if (m.code == c)
                return true;
        return false;
    };
    for (int c = 0; c < 256; ++c) {
        if (isMoved(c))
            continue;
        order.push_back(c);
        for (const auto& m : moved)
            if (m.behind == c)
                order.push_back(m.code);
    }
    std::array<std::uint8_t, 256> weights {};
    for (int pos = 0; pos < 256; ++pos)
        weights[std::size_t(order[std::size_t(pos)])] = std::uint8_t(pos);
    return weights;
}

QByteArray SortFolgeTabelle()
{
    const auto w = SortFolgeGewichte();
    QByteArray out(512, '\0');
    for (int c = 0; c < 256; ++c) {
        unsigned v = w[std::size_t(c)];
        if (v >= 128 && v <= 159)
            v = xb::cp1252ToUnicode(std::uint8_t(v));
        out[2 * c] = char(v & 0xFF);
        out[2 * c + 1] = char(v >> 8);
    }
    return out;
}

void SetzSortFolge()
{
    xb::Collation::setFromPacked(SortFolgeTabelle());
}

} // namespace core
