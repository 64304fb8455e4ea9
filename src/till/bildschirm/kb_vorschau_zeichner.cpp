/*
 * Paints list rows through a pixmap cache keyed on everything the drawing of a plain row depends
 * on. paint first checks whether the row qualifies; if it does not, the standard delegate paints
 * it directly. A qualifying row is looked up by its key. On a hit the pixmap is copied at the
 * row's top left. On a miss the standard delegate draws the row into a new pixmap filled with the
 * viewport's background colour; the pixmap is then copied to the screen and stored with its byte
 * size as cost. The counters and the cache are mutable because paint is const.
 */
#include "till/bildschirm/kb_vorschau_zeichner.h"

#include <QAbstractItemView>
#include <QPaintDevice>
#include <QPainter>

#include <cmath>
#include <memory>

namespace till {
namespace {

// An exact whole-number test: 2.0 passes and 1.25 fails.
bool Ganz(qreal v)
{
    return v == std::floor(v);
}

} // namespace

size_t qHash(const VorschauZeichner::Schluessel& s, size_t seed) noexcept
{
    // Only some of the fields are hashed. Equal keys still always hash alike, and operator==
    // compares every field to settle collisions.
    return qHashMulti(seed, s.text, s.zustand, s.groesse.width(), s.groesse.height(), s.palette, s.grund,
        s.ausrichtung, s.stelle, s.schrift);
}

VorschauZeichner::VorschauZeichner(QObject* parent, qsizetype maxBytes)
    : QStyledItemDelegate(parent)
    , cache_(maxBytes)
{
}

void VorschauZeichner::paint(
    QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const
{
    // A copy filled by initStyleOption, so its text, features and font are the ones the standard
    // delegate uses; the original option goes to the base paint.
    QStyleOptionViewItem opt = option;
    initStyleOption(&opt, index);
    const auto* view = qobject_cast<const QAbstractItemView*>(opt.widget);
    const QWidget* flaeche = view ? view->viewport() : nullptr;
    const QBrush grund = flaeche ? flaeche->palette().brush(flaeche->backgroundRole()) : QBrush();
    // A painter without a device counts as ratio 1.
    const qreal dpr = painter->device() ? painter->device()->devicePixelRatio() : 1.0;
    const QTransform& t = painter->deviceTransform();
    // Only where the copy is the standard drawing pixel for pixel: a plain text row on the
    // list's own solid background, painted opaque and straight onto whole device pixels (a
    // screen of whole-numbered pixel ratio scales by that ratio and nothing else).
    const bool schlicht = flaeche && flaeche->autoFillBackground() && grund.style() == Qt::SolidPattern
        && grund.color().alpha() == 255
        && !(opt.features
            & (QStyleOptionViewItem::HasCheckIndicator | QStyleOptionViewItem::HasDecoration
                | QStyleOptionViewItem::WrapText))
        && opt.backgroundBrush.style() == Qt::NoBrush && Ganz(dpr) && dpr >= 1
        && t.type() <= QTransform::TxScale && t.m11() == dpr && t.m22() == dpr && Ganz(t.dx()) && Ganz(t.dy())
        && painter->opacity() == 1.0 && painter->compositionMode() == QPainter::CompositionMode_SourceOver
        && !opt.rect.isEmpty();
    if (!schlicht) {
        ++gezeichnet_;
        QStyledItemDelegate::paint(painter, option, index);
        return;
    }

    // The key is built from the filled option; the style pointer keeps apart views drawn with
    // different styles.
    const Schluessel schluessel { opt.text, int(opt.state), opt.rect.size(), opt.palette.cacheKey(),
        grund.color().rgba(), dpr, int(opt.displayAlignment), int(opt.textElideMode),
        int(opt.viewItemPosition), int(opt.direction), int(opt.features), view->style(), opt.font };

    // On a hit, the pixmap's device pixel ratio makes it cover exactly opt.rect.
    if (const QPixmap* bild = cache_.object(schluessel)) {
        ++ausDemCache_;
        painter->drawPixmap(opt.rect.topLeft(), *bild);
        return;
    }

    ++gezeichnet_;
    // The size is in device pixels: a 200x20 row at ratio 2 gives a 400x40 pixmap, which paints as
    // 200x20 once its ratio is set.
    auto bild = std::make_unique<QPixmap>(opt.rect.size() * dpr);
    bild->setDevicePixelRatio(dpr);
    // The pixmap is filled with the viewport's solid colour first, so the copy matches a row
    // painted over that background.
    bild->fill(grund.color());
    {
        QPainter p(bild.get());
        // Takes the target painter's font and render hints, so the text is shaped as it is on
        // screen.
        p.setFont(painter->font());
        p.setRenderHints(painter->renderHints());
        // Shifted so that the row's rectangle lands at the pixmap's origin.
        p.translate(-opt.rect.topLeft());
        QStyledItemDelegate::paint(&p, option, index);
    }
    painter->drawPixmap(opt.rect.topLeft(), *bild);
    // The cost is bytes at 4 per pixel: a 400x40 pixmap costs 64000, counted against the 8 MiB
    // default bound.
    const qsizetype kosten = qsizetype(bild->width()) * bild->height() * 4;
    // The cache takes ownership. QCache deletes the pixmap at once if its cost alone exceeds the
    // bound.
    cache_.insert(schluessel, bild.release(), kosten);
}

} // namespace till
