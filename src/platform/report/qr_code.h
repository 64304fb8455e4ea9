// A QR code symbol: the grid of dark and light modules for a text, made by libqrencode.
#pragma once

#include <QByteArray>
#include <vector>

namespace rpt {

class QrCode {
public:
    // Modules of the quiet zone drawn around the symbol (the standard's minimum).
    static constexpr int kQuietZone = 4;

    // Encodes data (taken as bytes, 8-bit mode) with error correction level M. Throws
    // std::runtime_error with a German text when data is empty or too long for a QR code.
    static QrCode encode(const QByteArray& data);

    // Modules per side of the symbol, quiet zone not included.
    int size() const { return size_; }
    // True for a dark module; x and y from 0 to size() - 1.
    bool dark(int x, int y) const
    {
        return modules_[std::size_t(y) * std::size_t(size_) + std::size_t(x)] != 0;
    }

private:
    int size_ = 0;
    std::vector<unsigned char> modules_; // row by row, 1 = dark
};

} // namespace rpt
