// The daily closing of the till (the work behind TSollIst's "Kassenabschluß jetzt
// durchführen"): the counted difference booked (TSE-signed, through the posting engine), the
// day's cash point closing built, sent and recorded (Kassenabschluss, abschluss.h), the
// turnover and accounting postings the installation asks for, the day's journal files moved
// into the archive folder of the year, and a new day opened whose opening balances are the
// counted cash and the old cheque and card balances.
//
// Exactly once, all or nothing:
//  - Before its first write the closing stores a progress record "abschluss.lauf" in the
//    local folder (written as the posting's record is: temporary file, flushed, renamed,
//    folder flushed) and rewrites it before every step: the counted cash, the balances
//    carried over, the export id and closing number before the upload, the year folder and
//    the files of the move. A closing that a crash or a power loss interrupted is finished
//    from it when the till next opens (VorDemOeffnen before the till opens its journal,
//    NachDemOeffnen after it): the difference is booked only when the recomputed book cash
//    still differs, an upload that may have reached the service is asked for under its
//    export id and sent again only when the service does not hold it (under the same id and
//    number), a closing the closings table DSFV_AB records for the day is not sent again.
//  - A closing the service accepted is recorded (DSFV_AB, the closing number, the progress
//    record) before anything else can fail. Turnover and accounting postings after it are
//    best effort: a failure is reported (and logged) and the closing goes on.
//  - The move copies every file of the day into the archive folder of the year (taken from
//    the clock at the move) and verifies each copy byte for byte, flushed to the disk, before
//    any original is deleted. When a copy fails nothing is deleted, the day stays open (its
//    tables open again) and a box says so; the next closing (or the next opening) moves it
//    without sending it again. An archive file that differs from the day's file is never
//    overwritten unless this closing wrote it itself (a copy it began before). While a file
//    of the old day is left in the current-day folder no new day is opened.
//  - Copy-folder mode (command-line parameter 8 not empty, not "N", with a folder separator):
//    the day's files are copied into the archive and into the copy folder first, then the
//    closing is sent; only when all of it succeeded the originals are deleted and the new day
//    opened, else the copies of this attempt are removed again from the copy folder and the
//    archive and the day stays open. After the upload the PROT_ table is copied again, so
//    that both copies hold it as it was sent. No turnover, no accounting, no checklist mark,
//    the central till's marker stays.
//
// Several tills on one network folder: a till closes only the files of its own current-day
// folder (<network folder><till number>/aktuell); its closings table, pending closings and
// archive are its own.
//
// User-interface thread only. Works in the world it is given (abschluss_umfeld.h): needs its
// data module with KVARDAT and the day's journal open, its run-time state, and its till's
// services (posting, printing).
#pragma once

#include "closing/abschluss/abschluss.h"
#include "closing/abschluss/abschluss_umfeld.h"

#include <QJsonObject>
#include <QString>
#include <QStringList>
#include <functional>
#include <optional>

class QProgressBar;

namespace fiscal {
class Tksv;
}

namespace closing {

// The counted cash as typed: a German number (a decimal point is taken as the comma, no
// thousands separators), 0 or more, below 1 000 000 000, rounded by RundeBetrag; nothing
// for anything else.
std::optional<double> LiesGezaehltenBestand(const QString& text);

// ---------------------------------------------------------------- the service

// The DSFinV-K service as the daily closing uses it: the closing's own calls and what it
// needs to go on after an interruption.
class TagesDienst : public AbschlussDienst {
public:
    // The next Senden sends under this export id (the service's UUID form).
    virtual void SetzExportId(const QString& id) = 0;
    enum class Bekannt { Ja, Nein, KeineAntwort };
    // Whether the service holds a closing under the export id (Ja with its state), does not
    // hold it (Nein), or could not be asked (KeineAntwort). Signs in first.
    virtual Bekannt Nachfragen(
        const QString& cKey, const QString& cSecret, const QString& id, QString& zustand)
        = 0;
};

// The program's client (fiscal::Tksv). k must outlive the object.
class TksvTagesDienst : public TagesDienst {
public:
    explicit TksvTagesDienst(fiscal::Tksv& k);
    ~TksvTagesDienst() override;
    bool Anmelden(const QString& cKey, const QString& cSecret) override;
    QString Senden(const AbschlussTexte& t, const QString& cClosingID) override;
    QString Status(const QString& cExportId) override;
    QString Inhalt(const QString& cExportId) override;
    void Loeschen(const QString& cExportId) override;
    void Vormerken(const QString& cOrdner, const QString& cExportId) override;
    QString LetzterFehler() const override;
    void SetzLetzterFehler(const QString& t) override;
    QString ClientId() const override;
    bool SignierendeClients(const QList<SignierteTransaktion>& tx, QHash<QString, QString>& von) override;
    void SetzExportId(const QString& id) override;
    Bekannt Nachfragen(
        const QString& cKey, const QString& cSecret, const QString& id, QString& zustand) override;

private:
    fiscal::Tksv& k_;
    std::unique_ptr<AbschlussDienst> d_;
};

// ---------------------------------------------------------------- postings after the closing

// The postings of the installation after an accepted closing. Both are best effort: an
// exception or false is reported and the closing goes on. wiederholung: the call may have run
// before, wholly or in part, when an interruption ended the closing; the implementation looks
// for what it wrote and writes only what is missing.
class AbschlussBuchungen {
public:
    virtual ~AbschlussBuchungen() = default;
    // The day's turnover into Ordavia's turnover table (BuchUmsatz with 0). Called only where
    // the installation asks for it (parameter 6 "UMSAB", installation variant 56 or 73).
    // True when it was posted. The default is the till's posting of the day's turnover
    // (till::BuchUmsatzTag, which writes each line once also when it is repeated); it posts
    // nothing without the order link and network mode, and the closing then warns that no
    // turnover reached Ordavia (except in variant 64) and writes BuchUmsatz.log.
    virtual bool TagesUmsatz(const AbschlussUmfeld& u, bool wiederholung);
    // The accounting file records of the day (Akt2FDFI with false): the default is
    // UebergabeFibudatei (fibu_uebergabe.h), which writes only where the accounting folder holds
    // Ordavia's accounting file and a cash account is set.
    virtual void Buchhaltung(const AbschlussUmfeld& u, bool wiederholung);
};

// ---------------------------------------------------------------- the progress record

inline constexpr const char* kAbschlussLaufDatei = "abschluss.lauf";

// Steps of the record, in order; each names the step about to run (every one before it is
// done).
enum class AbschlussPhase {
    Buchen, // the difference booking
    Senden, // the upload (exportId and nummer fixed)
    Umsatz, // the turnover posting (after the closing was recorded)
    Fibu, // the accounting records
    Kopieren, // the copies into the archive (and the copy folder)
    Loeschen, // every copy verified: the originals are deleted
    NeuerTag, // the originals are gone: the new day is opened with its balances
};

struct AbschlussLauf {
    AbschlussPhase phase = AbschlussPhase::Buchen;
    QString kenn; // cKenn, yyyymmdd_hhmmss of the day's POS_ table
    QString kassnr;
    bool kopieModus = false;
    double bar = 0; // counted cash (rounded)
    double scheck = 0, kredit = 0; // balances carried over (after the difference booking)
    bool gebucht = false; // the difference booking ran (scheck and kredit are set)
    QString exportId; // the upload's export id (empty before Senden)
    double nummer = 0; // the closing number sent
    bool gesendet = false; // the service holds the closing and it was recorded
    bool umsatzBegonnen = false, fibuBegonnen = false; // the posting was called (maybe in part)
    QString jahr; // year folder of the move ("/2024")
    QStringList dateien; // the day's files of the move (names in the current-day folder)
    QStringList geschrieben; // archive and copy-folder files this closing created (full paths)

    QJsonObject Json() const;
    static AbschlussLauf AusJson(const QJsonObject& o);
};

// <lokalPfad>/abschluss.lauf
QString AbschlussLaufPfad(const QString& lokalPfad);
bool AbschlussLaufVorhanden(const QString& lokalPfad);
// False (with *fehler) when the record cannot be read.
bool LiesAbschlussLauf(const QString& lokalPfad, AbschlussLauf& lauf, QString* fehler = nullptr);

// ---------------------------------------------------------------- the closing

class Tagesabschluss {
public:
    // The closing in the world u (its service, its postings and its test hook among it); u must
    // outlive the object.
    explicit Tagesabschluss(const AbschlussUmfeld& u);

    // Progress: the overall bar "Gesamt" (0 to 8) and the bar of the current step; may be
    // null. schritt is called after every advance (the dialog processes its window messages
    // there so that it repaints).
    QProgressBar* GPBar = nullptr;
    QProgressBar* PBar = nullptr;
    std::function<void()> schritt;

    enum class Ergebnis {
        Abgebrochen, // stopped before anything was written (a box said why)
        Offen, // stopped later: the day stays open (a box said why)
        Fertig, // the day is archived and the new day open
    };

    // The closing with the counted cash (rounded), from the sign-in on. Requires that no
    // progress record exists (else Fortsetzen).
    Ergebnis Durchfuehren(double bar);
    // Finishes the closing the progress record names (with its counted cash). Abgebrochen
    // when there is none.
    Ergebnis Fortsetzen();

    // Before the till opens its journal after a start: a closing interrupted while its
    // originals were deleted, or before the new day was opened, is finished (no service
    // needed). True when it left nothing for later.
    static bool VorDemOeffnen(const AbschlussUmfeld& u);
    // After the till opened: any other interrupted closing is finished (Fortsetzen).
    static void NachDemOeffnen(const AbschlussUmfeld& u);

    // The closing's identifier: the stamp yyyymmdd_hhmmss at the end of the current POS_
    // table's name (till::JournalNameLesen; a till number may hold '_'), "LOKAL_" for the
    // offline day; empty when the table is not open or its name is not a journal name.
    static QString GibKenn(const AbschlussUmfeld& u);
    // The identifier of the one POS_ table in the current-day folder (empty unless exactly one).
    static QString KennImOrdner(const AbschlussUmfeld& u);
    // Copy-folder mode and its folder (with trailing separator) from parameter 8.
    static bool KopieModus(const AbschlussUmfeld& u);
    static QString KopieOrdner(const AbschlussUmfeld& u);

    // The world's test hook (AbschlussUmfeld::Punkt) is called after every write of the
    // progress record and at every point of the upload and the move, with a name ("Buchen",
    // "Senden", "gesendet", "Kopie POS_...", ...).

private:
    Ergebnis Lauf(AbschlussLauf& l);
    bool Schreiben(const AbschlussLauf& l, const QString& punkt) const;
    void Entfernen() const;
    void Weiter(int n = 1);
    bool Differenz(AbschlussLauf& l);
    Ergebnis Senden(AbschlussLauf& l);
    void Buchungen(AbschlussLauf& l);
    bool SchonGesendet(const QString& kenn) const;
    bool Verschieben(AbschlussLauf& l);
    bool Kopieren(AbschlussLauf& l, const QString& aktuell, const QString& ziel);
    void KopienEntfernen(AbschlussLauf& l) const;
    void PfadImAbschluss(const AbschlussLauf& l) const;
    bool Loeschen(AbschlussLauf& l, bool& weiter) const;
    bool NeuerTag(AbschlussLauf& l) const;
    void TagOeffnen() const;
    // The day's closing was sent and its day stays closed (its move or the new day failed):
    // the till takes no new receipt (core::Laufzeitzustand::lTagGesendet) until a later run
    // finishes the closing.
    void SperreSetzen() const;
    // The end of a finished closing: the report table closed, the central till's marker
    // removed (not in the copy-folder mode), the progress record removed.
    void Beenden(const AbschlussLauf& l) const;
    void TagSchliessen() const;

    const AbschlussUmfeld& u_;
    TagesDienst& d_;
};

} // namespace closing
