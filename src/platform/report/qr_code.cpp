/*
 * Encodes bytes into a QrCode with libqrencode. The library's symbol is held by a unique_ptr with
 * QRcode_free, so it is released on every path, including the throws. Its width-by-width byte grid
 * is copied into the object's own module vector.
 */
#include "report/qr_code.h"

#include <QString>
#include <memory>
#include <qrencode.h>
#include <stdexcept>

namespace rpt {

QrCode QrCode::encode(const QByteArray& data)
{
    if (data.isEmpty())
        throw std::runtime_error("Für einen QR-Code fehlt der Text.");
    // Version 0 lets the library choose the smallest symbol that holds the data at level M.
    const std::unique_ptr<QRcode, decltype(&QRcode_free)> code(
        QRcode_encodeData(
            int(data.size()), reinterpret_cast<const unsigned char*>(data.constData()), 0, QR_ECLEVEL_M),
        &QRcode_free);
    if (!code || code->width <= 0)
        throw std::runtime_error(QStringLiteral(
            "Der QR-Code kann nicht erzeugt werden (%1 Zeichen sind zu lang für einen QR-Code).")
                                     .arg(data.size())
                                     .toStdString());
    QrCode q;
    q.size_ = code->width;
    const std::size_t n = std::size_t(code->width) * std::size_t(code->width);
    q.modules_.resize(n);
    // Bit 0 of each byte is the module's colour; the other bits say what the module is part of.
    for (std::size_t i = 0; i < n; ++i)
        q.modules_[i] = code->data[i] & 1;
    return q;
}

} // namespace rpt
