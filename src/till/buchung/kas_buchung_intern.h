// Inside the posting engine: one run of a posting (Buchungslauf), shared by the units of
// kas_buchung_*.cpp. Not for use outside them.
//
// A run works only from its BuchDaten (never from the receipt tables as they are now), so a
// run that finishes an interrupted posting makes the same decisions as the first one. Its
// steps are numbered in the order they run. Before each step the progress record is
// written and the test hook called. In a first run every step writes. In a run that
// finishes an interrupted posting (wiederaufnahme) with the record at step s0:
//  - journal records (POS_, GELDEA_, EBELEGE) are written only when missing: the records of
//    a number with the posting's date and time are counted, and a record whose place among
//    the posting's records of that table and number is already taken exists;
//  - the counter moves only when it still stands at the number; the entry line of kasse.dbf
//    is dropped only when it is still there; a slip of a slip run is changed only while it
//    is still found as it was;
//  - steps before s0 (done) change no voucher and print nothing; step s0 (in flight) changes
//    the voucher record only when the change is not in it already (GsinfoBuchen), and then
//    applies it to the record as it is now, so another till's later change stays;
//  - the TSE transaction of the posting is taken up from the protocol (or started anew when
//    its start never succeeded), every amount of it is collected again, and it is finished
//    unless the protocol or the service says it is finished.
#pragma once

#include "till/buchung/kas_buchung.h"
#include "till/buchung/kas_buchung_lauf.h"
#include "till/kas_dienste.h"

#include <QVariant>
#include <array>
#include <functional>
#include <map>
#include <memory>
#include <utility>
#include <vector>

namespace core {
class TdmKasse;
struct Laufzeitzustand;
}
namespace vdsys {
class Clock;
}
namespace xb {
class Table;
}

namespace till {

class Preisfindung;

// A journal record, filled whole before it is appended: field -> value (QString, double,
// QDate, bool). Fields the table lacks are skipped.
class Satz {
public:
    // Sets (or replaces) a field.
    Satz& operator()(const char* feld, const QVariant& wert);
    // The fields of other, set over these.
    void Uebernimm(const Satz& other);
    // Appends the record to t and posts it; on an engine error the append is cancelled and
    // the error passed on.
    void Anhaengen(xb::Table& t) const;

private:
    std::vector<std::pair<QString, QVariant>> felder_;
};

// VarNummer over the open KVARDAT table (kas_buchung_nummer.cpp). sichern false: the record
// is written but not flushed, not even by the table's afterPost: for a posting whose progress
// record, on the disk already, names the number (a run that finishes it takes the number
// again while the counter still stands at it), and whose end flushes KVARDAT before the record
// is emptied.
double VarNummerIn(xb::Table& kvardat, bool lInkrement, bool sichern = true);
// Clears the crash marker; written only when it is set.
void MarkerLoeschen(xb::Table& kvardat);

// The process-wide test hook (kas_buchung.cpp).
const KassBuchung::TestHaken& AktiverTestHaken();

class Buchungslauf {
public:
    // s0: the step a record read back stands at (0 in a first run); gespeichert: the
    // before-image stored with that step; barrechnungGedruckt: the record says that the cash
    // invoice was printed.
    // The parts must outlive the run.
    Buchungslauf(core::TdmKasse& dm, const core::Laufzeitzustand& zustand, KasDienste& dienste,
        vdsys::Clock& uhr, OrdaviaBuchung& ordavia, BuchDaten daten, bool wiederaufnahme, int s0,
        GsinfoAbbild gespeichert, bool barrechnungGedruckt = false);
    ~Buchungslauf();
    Buchungslauf(const Buchungslauf&) = delete;
    Buchungslauf& operator=(const Buchungslauf&) = delete;

    // Runs the posting's steps to the end (the journal flushed, the marker cleared, the
    // empty progress record stored). The receipt number used (BELEGE: the last one).
    double Ausfuehren();

    const BuchDaten& Daten() const { return d_; }

private:
    enum class Stand {
        Erledigt, // done before the interruption
        Offen, // in flight at the interruption: its writes may exist in part
        Neu, // not begun
    };

    // ---- steps and the progress record
    // dauerhaft false: the step only appends journal records (found again by their content
    // when a posting is finished later) and collects TSE amounts, so the progress record is
    // not stored for it; an interruption then finishes the posting from the last stored step.
    Stand Schritt(const QString& name, bool dauerhaft = true);
    // After a write of the current step: the test hook with "<step>: <was>".
    void Nach(const char* was);
    void Abschluss(); // the last step: flush, marker 0, empty record stored

    // ---- writes that look first
    enum class J { Pos, Geld, Belege };
    xb::Table& Tabelle(J j);
    // Appends s unless, in a run that finishes a posting, the record exists; either way the
    // table is left on the record. Numbers must be the record's BELEGNR.
    void JournalSatz(J j, double nr, const Satz& s);
    std::vector<std::uint32_t> SaetzeDesBelegs(J j, double nr);
    // VarNummer(true) when the counter still stands at nr.
    void NummerNehmen(double nr);
    // VarNummer(false).
    void NummerFragen();

    // ---- TSE
    void GruppeBeginnen(double nr, const QString& startTyp, bool schonGestartet);
    void TseStarten(Stand st);
    void Tse(std::function<void(TseDienst&)> aufruf);
    void TseAbschliessen(Stand st, const QString& typ, const QString& meta);
    void Uebernehmen();
    void Lebendig();

    // ---- vouchers
    // The voucher record gsnr after a line of amount a of receipt nr (a > 0 sold, else
    // redeemed or returned), read, computed and written under the record's lock (a lock held
    // by another till is waited for, a few seconds at most). The before-image is stored in
    // the progress record before the record changes, and marked written afterwards. In the
    // step in flight of a finishing run the change is made only when the record does not hold
    // it yet, and then on the record as it is now.
    void GsinfoBuchen(double gsnr, double a, double nr, Stand st);
    // A line of the receipt sells voucher gsnr.
    bool VerkauftImBeleg(double gsnr) const;
    void GsinfoStandSchreiben(const GsinfoAbbild& g);
    xb::Table* Gsinfo();

    // ---- sale (kas_buchung_verkauf.cpp)
    double BuchBonPos();
    double SetRueckGabe();
    // The storno's first step: the receipt it cancels (eingaben.stornoVon) claimed under the
    // record lock of its first POS_ line and linked to n on every line, its slips deleted.
    // False when that receipt is gone or linked to another number (the posting is then
    // dropped: nothing else was written).
    bool StornoVerknuepfen(double n);
    void BuchKRegi(const BuchZeile& z, std::size_t index, double n, int nFormNr);
    void StdKRegiData(Satz s, double n, const QString& cLB, const QString& cGru, const QString& cISBN,
        const QString& cOrgiBez, double nMenge, double nVk, const QString& cMwst, double nRabatt,
        const QString& cArt, const QString& cRabArt, const QString& cLOrt, double nPP, double nGutNr,
        Stand st);
    void BuchGeld(double n);
    void BuchEinBeleg(double n, const QString& cZArt, const QString& cInst, double nBetrag);
    // The records of the receipt's own lines in POS_ (not the voucher lines of its tenders).
    std::vector<std::uint32_t> BelegZeilen(double n);
    // The receipt total over those lines (the sum of their VAT split).
    double BelegSumme(double n);
    void SlotProtokoll(int slot, const ZahlSlot& s, double t, double c);
    OrdaviaKontext Kontext(bool wiederholung, int zeile = -1) const;

    // ---- cash office (kas_buchung_kassenbuero.cpp)
    double BuchBarAusgabe();
    double BuchBarKorrektur();
    double BuchBelKorrektur();
    double BuchAbschluss();
    double BuchSchubKontrolle();
    double AndereBeginnen(double nr, bool mitAnmeldung);
    Satz GeldSatz(double nr, const QString& art, const QString& kennz, double betrag) const;
    void Drucken(Stand st, const QString& code, bool lFF = false);
    void Drucken(Stand st, const QString& code, const DruckArgs& args);

    core::TdmKasse& dm_;
    const core::Laufzeitzustand& zustand_;
    KasDienste& dienste_;
    vdsys::Clock& uhr_;
    OrdaviaBuchung& ordavia_;
    BuchDaten d_;
    bool wieder_;
    int s0_;
    GsinfoAbbild gespeichert_;
    std::unique_ptr<Preisfindung> preise_;

    int k_ = 0; // the next step
    QString name_; // the current step
    QString pfad_;
    std::unique_ptr<LaufAblage> ablage_; // the progress record's slots
    QByteArray datenJson_;
    bool ersterSchrieb_ = true;
    bool abgebrochen_ = false; // a storno found its receipt claimed: nothing is posted
    // The cash invoice is printed (by this run or an earlier attempt of the posting): every
    // record stored from then on says so, and it is not printed again.
    bool barrechnungGedruckt_ = false;
    void BarrechnungDrucken(bool offen);

    // Records found at the start of the run and records written, per table and number.
    std::map<std::pair<int, double>, std::vector<std::uint32_t>> vorhanden_;
    std::map<std::pair<int, double>, std::size_t> platz_;
    std::array<bool, 3> angehaengt_ {}; // per J: this run appended a record

    struct Gruppe {
        double nr = 0;
        QString startTyp;
        bool aktiv = false;
        bool gestartet = false;
        bool live = false;
        bool erledigt = false;
        std::vector<std::function<void(TseDienst&)>> puffer;
    } g_;
};

} // namespace till
