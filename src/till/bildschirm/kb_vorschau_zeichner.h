// The rows of the receipt preview (the till screen's lbBonVor) drawn from a cache.
//
// The preview is repainted whole whenever the focus enters or leaves it (an item view
// repaints its viewport then), which happens twice for every receipt when TOTAL disables the
// line entry and the next receipt takes it up again. Laying out and shaping the text of every
// visible row each time is most of the till's own time from TOTAL to the next line. So each
// row is drawn once by the standard item delegate into a pixmap over the list's background,
// and later paints of a row in the same state copy that pixmap.
//
// What the cashier sees stays the same pixel for pixel: the pixmap is the standard drawing of
// the row on the same background. A row is drawn without the cache whenever that cannot be
// guaranteed: anything but plain text (a check box, an icon, a background brush, wrapped
// text), a background that is not one solid colour, a painter that does more than move by
// whole device pixels and scale by the screen's pixel ratio, a ratio that is not a whole
// number.
//
// User-interface thread only, as the list it serves.
#pragma once

#include <QCache>
#include <QFont>
#include <QPixmap>
#include <QStyledItemDelegate>

namespace till {

class VorschauZeichner : public QStyledItemDelegate {
    Q_OBJECT
public:
    // maxBytes bounds the pixmaps kept (the least recently used go first).
    explicit VorschauZeichner(QObject* parent = nullptr, qsizetype maxBytes = 8 * 1024 * 1024);

    void paint(
        QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override;

    // Rows drawn by the standard delegate (cache misses and rows never cached) and rows
    // copied from the cache, since construction; for tests.
    int Gezeichnet() const { return gezeichnet_; }
    int AusDemCache() const { return ausDemCache_; }

    // Everything the standard drawing of a plain row depends on.
    struct Schluessel {
        QString text;
        int zustand = 0;
        QSize groesse;
        qint64 palette = 0;
        QRgb grund = 0;
        qreal dpr = 1;
        int ausrichtung = 0;
        int kuerzen = 0;
        int stelle = 0;
        int richtung = 0;
        int merkmale = 0;
        const void* stil = nullptr;
        QFont schrift;
        bool operator==(const Schluessel&) const = default;
    };
    friend size_t qHash(const Schluessel& s, size_t seed) noexcept;

private:
    mutable QCache<Schluessel, QPixmap> cache_;
    mutable int gezeichnet_ = 0;
    mutable int ausDemCache_ = 0;
};

} // namespace till
