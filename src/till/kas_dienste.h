// The services the till screen calls at the points where a receipt leaves its hands: the
// TSE transaction of a receipt, the posting, the payment dialog, the printing of receipt
// lines and the customer display.
//
// Each service is a small interface with a do-nothing default, so the till screen runs
// before the real services exist; the program installs the real ones, tests install doubles.
// The till screen reaches them through kasDienste() at the moment it calls them.
//
// User-interface thread only.
#pragma once

#include <QString>
#include <memory>

namespace till {

// The TSE transaction of the receipt being entered.
class TseDienst {
public:
    virtual ~TseDienst() = default;
    // True when the TSE protocol holds a started transaction (id and start time) for the
    // receipt number.
    virtual bool HatTransaktion(double belegNr) = 0;
    // Starts a transaction of the kind ("RECEIPT", "OTHER") for the receipt number. A failure
    // never stops selling; the service records it itself.
    virtual void StartTrans(const QString& art, int retry, double belegNr) = 0;
    // The revision counter of the open transaction (written into LASTREV of a printed line).
    // A line with LASTREV 0 counts as never confirmed, so a working TSE gives at least 1.
    virtual int nRevCount() const = 0;
};

// The posting engine.
class BuchungsDienst {
public:
    virtual ~BuchungsDienst() = default;
    // The receipt number without taking it: the current counter. With inkrement the number is
    // taken (the counter moves on). Either way the crash marker names the number afterwards.
    virtual double VarNummer(bool inkrement) = 0;
    // Posts under the code ("Kassieren", "Schub1", ...); the receipt number used, 0 when
    // nothing was posted. Clears the crash marker at the end.
    virtual double KassBuchen(const QString& code, const QString& grund) = 0;
};

// The payment dialog.
class ZahlungsDienst {
public:
    virtual ~ZahlungsDienst() = default;
    // Runs the payment dialog modally for the total. True when the receipt was paid and
    // posted (the dialog then starts the next receipt); false when it was left unpaid.
    virtual bool Bezahlen(double total) = 0;
    // Pays the total at once in the tender of the index (0 "Bar") without the dialog and posts.
    virtual void ZahlVerarb(int zahlArtIndex, double total) = 0;
    // The total the dialog holds after it closed.
    virtual double Total() const = 0;
};

// Printing of receipt lines, header and foot.
class BonDruckDienst {
public:
    virtual ~BonDruckDienst() = default;
    // Print codes: "POS" (the current kasse.dbf line, with the header first when it is due),
    // "FUSS", "FUSSTSE", "LADE". fortsetzung: the receipt is being reprinted after an
    // interruption (the open TSE transaction is taken up again). text: the reason of "LADE".
    // False when the print failed (the caller tells the user).
    virtual bool MantelDruck(const QString& code, bool fortsetzung, const QString& text) = 0;
};

// The customer display.
class DisplayDienst {
public:
    virtual ~DisplayDienst() = default;
    // Shows the two lines (20 characters each).
    virtual void DispData(const QString& zeile1, const QString& zeile2) = 0;
};

// The services in force. Members are never null.
struct KasDienste {
    KasDienste();
    ~KasDienste();
    std::unique_ptr<TseDienst> tse;
    std::unique_ptr<BuchungsDienst> buchung;
    std::unique_ptr<ZahlungsDienst> zahlung;
    std::unique_ptr<BonDruckDienst> druck;
    std::unique_ptr<DisplayDienst> display;
};

// The services in force: the do-nothing defaults until SetzKasDienste installs others.
KasDienste& kasDienste();
// Installs dienste (the caller keeps it alive while it is in force); null restores the
// defaults. Returns the previous set (null for the defaults).
KasDienste* SetzKasDienste(KasDienste* dienste);

// Installs a set for the lifetime of this object.
class ScopedKasDienste {
public:
    explicit ScopedKasDienste(KasDienste& d)
        : vorher_(SetzKasDienste(&d))
    {
    }
    ~ScopedKasDienste() { SetzKasDienste(vorher_); }
    ScopedKasDienste(const ScopedKasDienste&) = delete;
    ScopedKasDienste& operator=(const ScopedKasDienste&) = delete;

private:
    KasDienste* vorher_;
};

} // namespace till
