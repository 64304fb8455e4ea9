/*
 * Reports the program's windows as text lines on standard output. An application-wide event filter
 * sees every widget's show, hide, paint, title and destroy events, and a focusChanged connection
 * reports focus moves. Paint events only mark their window; one zero-delay timer then writes the
 * first-paint line and the window's buttons and texts for all marked windows at once. Three
 * pointer sets per window carry the state between events: shown but not yet painted, marked since
 * the last look, and the button lines written last. Destroy events remove a window from all three.
 */
#include "fenster_protokoll.h"

#include <QAbstractButton>
#include <QApplication>
#include <QEvent>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QTabBar>
#include <QTimer>

#include <cstdio>

namespace app {
namespace {

// The widget's geometry as "x y width height"; for a top-level window x and y are the client
// area's place on the screen.
QString ort(const QWidget* w)
{
    const QRect r = w->geometry();
    return QStringLiteral("%1 %2 %3 %4").arg(r.x()).arg(r.y()).arg(r.width()).arg(r.height());
}

// The native window id as a decimal number, the <id> field of every line.
QString kennung(QWidget* w)
{
    return QString::number(quint64(w->effectiveWinId()));
}

QString titel(const QWidget* w)
{
    QString t = w->windowTitle();
    t.replace(QLatin1Char('\n'), QLatin1Char(' '));
    return t;
}

// Line breaks become blanks and runs of white space shrink to one, so each text fits one protocol
// line.
QString einzeilig(QString t)
{
    t.replace(QLatin1Char('\n'), QLatin1Char(' '));
    return t.simplified();
}

// What a widget shows as text, its mnemonic marks taken out; empty for any other widget.
QStringList texte(QWidget* k)
{
    QStringList l;
    // A doubled "&&" is parked as \x01 while single "&" marks are removed, then restored as one
    // "&", so "Save && &Close" becomes "Save & Close".
    const auto ohneMarke = [](QString t) {
        t.replace(QStringLiteral("&&"), QStringLiteral("\x01"));
        t.remove(QLatin1Char('&'));
        t.replace(QStringLiteral("\x01"), QStringLiteral("&"));
        return einzeilig(t);
    };
    if (auto* b = qobject_cast<QAbstractButton*>(k))
        l << ohneMarke(b->text());
    else if (auto* la = qobject_cast<QLabel*>(k))
        l << ohneMarke(la->text());
    else if (auto* g = qobject_cast<QGroupBox*>(k))
        l << ohneMarke(g->title());
    else if (auto* t = qobject_cast<QTabBar*>(k))
        for (int i = 0; i < t->count(); ++i)
            l << ohneMarke(t->tabText(i));
    // Empty captions, such as a label showing only a picture, give no TEXT line.
    l.removeAll(QString());
    return l;
}

} // namespace

FensterProtokoll::FensterProtokoll(QObject* parent)
    : QObject(parent)
{
    // Installed on qApp, the filter sees the events of every widget in the program, not only of
    // its parent.
    qApp->installEventFilter(this);
    connect(qApp, &QApplication::focusChanged, this, [this](QWidget*, QWidget* neu) { FokusSchreiben(neu); });
}

void FensterProtokoll::FokusSchreiben(QWidget* neu)
{
    // Widgets without a created native window are skipped, as are widgets whose window has none
    // yet.
    if (!neu || !neu->window() || !neu->window()->testAttribute(Qt::WA_WState_Created))
        return;
    Schreiben(QStringLiteral("FOKUS %1 %2").arg(kennung(neu->window()), neu->objectName()));
}

bool FensterProtokoll::Gewuenscht()
{
    return qEnvironmentVariable("VENDARO_FENSTERPROTOKOLL") == QLatin1String("1");
}

void FensterProtokoll::Schreiben(const QString& zeile)
{
    const QByteArray b = zeile.toUtf8() + '\n';
    std::fwrite(b.constData(), 1, std::size_t(b.size()), stdout);
    std::fflush(stdout);
}

bool FensterProtokoll::eventFilter(QObject* watched, QEvent* event)
{
    const QEvent::Type typ = event->type();
    // Only these five event types matter; everything else passes through at once. The filter
    // returns false on every path, so it never swallows an event.
    if ((typ != QEvent::Show && typ != QEvent::Hide && typ != QEvent::Paint && typ != QEvent::Destroy
            && typ != QEvent::WindowTitleChange)
        || !watched->isWidgetType())
        return false;
    auto* w = static_cast<QWidget*>(watched);
    if (typ == QEvent::WindowTitleChange) {
        // A caption set after the window was shown (the main window names its till only once
        // the start-up has read the till number, with the login on top of it).
        if (w->isWindow() && w->isVisible() && w->testAttribute(Qt::WA_WState_Created))
            Schreiben(QStringLiteral("FENSTER TITEL %1 %2").arg(kennung(w), titel(w)));
        return false;
    }
    if (typ == QEvent::Destroy) {
        // Every set holds raw pointers, and KnoepfeSchreiben dereferences the marked ones. A
        // destroyed window must leave all three here.
        ungemalt_.remove(w);
        vorgemerkt_.remove(w);
        knoepfe_.remove(w);
        return false;
    }
    if (!w->isWindow()) {
        // A child's painting changes what its window shows, so the window, not the child, is
        // marked.
        if (typ == QEvent::Paint)
            KnoepfeVormerken(w->window());
        return false;
    }
    switch (typ) {
    case QEvent::Show:
        Schreiben(QStringLiteral("FENSTER GEZEIGT %1 %2 %3").arg(kennung(w), ort(w), titel(w)));
        // Forgetting the last button lines makes the next look write the full set again after
        // every show.
        ungemalt_.insert(w);
        knoepfe_.remove(w);
        break;
    case QEvent::Hide:
        // A window hidden before it ever got a native window reports no hide line.
        if (w->testAttribute(Qt::WA_WState_Created))
            Schreiben(QStringLiteral("FENSTER VERSTECKT %1 %2").arg(kennung(w), titel(w)));
        ungemalt_.remove(w);
        knoepfe_.remove(w);
        break;
    default:
        // Only Paint reaches here for a top-level window.
        KnoepfeVormerken(w);
        break;
    }
    return false;
}

void FensterProtokoll::KnoepfeVormerken(QWidget* fenster)
{
    if (!fenster)
        return;
    vorgemerkt_.insert(fenster);
    // One pending timer collects every window marked before it fires.
    if (zeitgeber_)
        return;
    // After the painting that is under way: its result has then reached the window system.
    zeitgeber_ = true;
    QTimer::singleShot(0, this, [this] { KnoepfeSchreiben(); });
}

void FensterProtokoll::KnoepfeSchreiben()
{
    zeitgeber_ = false;
    // The set is taken and emptied before the loop, so windows marked while it runs wait for the
    // next timer.
    const QSet<QWidget*> fenster = std::exchange(vorgemerkt_, {});
    for (QWidget* w : fenster) {
        if (!w->isVisible())
            continue;
        const QString id = kennung(w);
        // remove returns true only on the first look after a show, so GEMALT is written once per
        // showing.
        if (ungemalt_.remove(w))
            Schreiben(QStringLiteral("FENSTER GEMALT %1 %2 %3").arg(id, ort(w), titel(w)));
        QString zeilen;
        // Buttons, and the edit fields a test double-clicks (the code fields' pick lists).
        for (QWidget* k : w->findChildren<QWidget*>()) {
            // Children inside another top-level window (a dialog parented here) are left to that
            // window's own lines.
            if (k->isVisibleTo(w) && k->window() == w)
                for (const QString& t : texte(k))
                    zeilen += QStringLiteral("TEXT %1 %2\n").arg(id, t);
            // TEXT lines cover every visible text widget; KNOPF lines only named buttons and line
            // edits.
            if (!qobject_cast<QAbstractButton*>(k) && !qobject_cast<QLineEdit*>(k))
                continue;
            if (k->objectName().isEmpty() || !k->isVisibleTo(w) || k->window() != w)
                continue;
            const QPoint p = k->mapToGlobal(QPoint(0, 0));
            // The main menu's entries and category headers share one name each; their caption
            // tells them apart.
            QString name = k->objectName();
            if (name == QLatin1String("cgKnopf") || name == QLatin1String("cgKopf"))
                name += QLatin1Char(':')
                    + static_cast<QAbstractButton*>(k)->text().simplified().replace(
                        QLatin1Char(' '), QLatin1Char('_'));
            zeilen += QStringLiteral("KNOPF %1 %2 %3 %4 %5 %6 %7\n")
                          .arg(id, name)
                          .arg(p.x())
                          .arg(p.y())
                          .arg(k->width())
                          .arg(k->height())
                          .arg(k->isEnabled() ? 1 : 0);
        }
        // An unchanged set is not repeated, so repaints without change write nothing.
        if (knoepfe_.value(w) == zeilen)
            continue;
        knoepfe_.insert(w, zeilen);
        Schreiben(zeilen + QStringLiteral("KNOPFENDE ") + id);
    }
}

} // namespace app
