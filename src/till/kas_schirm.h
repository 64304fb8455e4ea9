// The open till screen as the rules reach it: the receipt being entered, the receipt's preview
// list, the ports the screen holds, the customer display and the card terminal.
//
// The till screen (kb_kas.h) implements it; the printing, the posting, the devices and the card
// terminal reach it through KasUmfeld::Kasse() and never include the window. A rule asks the
// KasUmfeld at each call and keeps no pointer to it: the screen is created and freed while the
// program runs.
//
// User-interface thread only.
#pragma once

#include <QString>
#include <QStringList>

namespace dev {
class BytePort;
}

namespace till {

class ECTerminal;
struct BelegZustand;

class KasSchirm {
public:
    // The receipt being entered.
    virtual BelegZustand& Beleg() = 0;

    // ---- the receipt's preview list
    // Shows a line. A line written without line end (lLF false) is replaced by the next one.
    // With nachziehen the list moves to its last line at once; otherwise it stays where it is
    // until VorschauNachziehen.
    virtual void VorschauZeile(const QString& zeile, bool lLF, bool nachziehen) = 0;
    // Makes the last line the current one (nothing on an empty list).
    virtual void VorschauNachziehen() = 0;
    // Empties the list.
    virtual void VorschauLeeren() = 0;
    // The lines the list holds, first to last.
    virtual QStringList VorschauZeilen() const = 0;

    // ---- devices
    // The receipt printer's port (KVARDAT comdrucker); null when none is set or it could not be
    // opened. Owned by the screen.
    virtual dev::BytePort* DruckerPort() const = 0;
    // The drawer's own port (KVARDAT comlade); null when none is set or it could not be opened.
    // Owned by the screen.
    virtual dev::BytePort* LadePort() const = 0;
    // Writes text to line 1 or 2 of the customer display (any other number is line 1); false
    // when no display is reachable.
    virtual bool KundenDisplay(int nZeile, const QString& cDispData) = 0;
    // The card terminal (kas_ec.h); null before the first activation and after the close.
    virtual ECTerminal* Terminal() const = 0;

    // ---- what the card terminal tells the screen that owns it
    // The terminal is registered: it is logged off when the till closes.
    virtual void ECAngemeldet() = 0;
    // Whether the till may close: false while a log-off waits for its answer.
    virtual void ECSchliessenErlaubt(bool ja) = 0;
    // The log-off is answered or timed out: the till closes. The close is queued, never run from
    // inside the terminal's receive or timer handler, and dropped when the screen is freed first.
    virtual void ECSchliessen() = 0;

protected:
    ~KasSchirm() = default;
};

} // namespace till
