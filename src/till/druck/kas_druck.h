// Receipt printing: the dispatcher MantelDruck with its print codes, the line writer
// PrintData, and every layout the till prints (header, lines, foot, VAT table, TSE block,
// duplicate, stored receipts, the cash office's print-outs).
//
// Where lines go. PrintData writes each line to the preview list and to the printer:
//  - "C" mode (KVARDAT druckoncl "C"): a receipt printer on a serial port prints each line at
//    once, with the control bytes of its type (drutyp);
//  - "L" mode (druckoncl "L"): each line of a document becomes a record of the temporary
//    table _finanz.dbf in the temporary folder (VAR_TEMPPFAD); at the end of the document the
//    template Kassenbon.rtm or BonStorno.rtm of the local folder prints the table through the
//    report layer (core::BerichtAusdrucken), and the table is deleted.
// The output target decides as well (core::Ausgabeziel, whose table gives every case): the one
// a print run is handed (DruckArgs::ziel), else the run-time state's: normal false sends lines to the table
// instead of the printer, bildschirm echoes them to the preview list, drucker lets them reach the printer or
// the table. While the till screen is open (lKasseOpen) the preview list and the port are its own
// (KasSchirm); otherwise the preview list and the port this object holds. A port that is not open, or printer
// output switched off, leaves the lines on the preview list only; so does "L" mode for lines written outside
// a template document (normal true). On the preview list a line written without line end is replaced by the
// next line. Control bytes (document start, logo, cuts, feeds, QR code, the printer/display switch of a
// combined device) go to the printer port only: never to the preview list, never into the line table.
//
// Flow control: before a line goes to the port, the writer waits in steps of 1000 ms
// (core::WarteMs, after processing pending window messages) while the port's free transmit
// buffer holds fewer than 120 bytes; after 10 s of waiting the box "Druckfehler" asks the user
// to clear the printer fault, and the wait goes on.
//
// The state of the current receipt (BelegZustand: lKassKopf, snFormNr, nKassArt, nRabGes,
// cNDBon, cNDZeit, the line count nPos) is the open till screen's (KasUmfeld::Beleg());
// without till screen this object keeps its own. The data module, the run-time state (output
// target, folders, till number, operator), the services, the clock and the till screen come
// from the KasUmfeld given at construction (kas_umfeld.h), so the printing runs without a main
// window and includes none.
//
// User-interface thread only. MantelDruck is not re-entered: a call made while one runs (for
// instance from a window message processed during the flow-control wait) prints nothing and
// returns false.
#pragma once

#include "till/kas_dienste.h"
#include "till/kas_umfeld.h"

#include <QByteArray>
#include <QHash>
#include <QString>
#include <QStringList>
#include <functional>
#include <memory>
#include <optional>

namespace core {
class BerichtAusgabe;
}
namespace dev {
class BytePort;
}
namespace xb {
class Table;
}

namespace till {

struct BelegZustand;

// ---------------------------------------------------------------- the till's printer port

// Creates the printer port of a port number (KVARDAT comdrucker) with its baud rate.
using DruckerPortFabrik = std::function<std::unique_ptr<dev::BytePort>(int nummer, qint32 baud)>;
// Replaces the factory (tests give in-memory ports); an empty function restores the default,
// which makes a serial port on dev::comPortDeviceName(nummer), 8N1, transmit buffer 4096.
void SetzDruckerPortFabrik(DruckerPortFabrik fabrik);

// Opens a printer port from KVARDAT comdrucker (0: none), at 115200 baud for drutyp "6", else
// 9600: the till screen's (OeffneDruckerPort(Tfokbkas&) of kb_kas.h) or the report window's
// while the till screen is closed. The open port, or null: no port set, no data module in
// umfeld, or it failed, which shows "Schnittstelle" / "Fehler beim öffnen von comdrucker" (not in
// installation variant 4).
std::unique_ptr<dev::BytePort> OeffneDruckerPort(const KasUmfeld& umfeld = ProgrammUmfeld());

// ---------------------------------------------------------------- rules used at line entry

// True when the current row of kasse carries a VAT code (MWST) that no other row of the
// receipt has while the others already hold nine different codes: the tender record keeps nine
// VAT slots, and a tenth code would vanish from the receipt's VAT table. The table's current
// row is kept.
bool ZehntesMwstKz(xb::Table& kasse);
inline constexpr const char* kZehntesMwstKzTitel = "Kassier-Fehler";
inline constexpr const char* kZehntesMwstKzText
    = "Ein Beleg kann höchstens 9 verschiedene Mehrwertsteuer-Kennzeichen enthalten.\r\n"
      "Diese Position bitte auf einem neuen Beleg erfassen.";

// ---------------------------------------------------------------- texts

inline constexpr const char* kDruckfehlerTitel = "Druckfehler";
inline constexpr const char* kDruckfehlerText
    = "Der Ausdruck kann momentan nicht an den Drucker gesendet werden.\r\n"
      "Beheben Sie das Problem des Druckers und fahren Sie danach fort indem Sie diese Meldung mit OK "
      "bestätigen.\r\nFalls der Drucker keinen Fehler anzeigt, bestätigen Sie bitte einfach mit OK";
// Free transmit space below which a line waits, the step and the time until the box.
inline constexpr int kMindestFreiraum = 120;
inline constexpr int kWarteSchrittMs = 1000;
inline constexpr int kDruckfehlerNachMs = 10000;

// ---------------------------------------------------------------- the printing

// Makes the report that prints a template in "L" mode; parameters holds "tse_qr" (the QR text
// of the document's TSE block, empty without one). Null when no report can be made.
using BerichtFabrik
    = std::function<std::unique_ptr<core::BerichtAusgabe>(const QHash<QString, QString>& parameter)>;

// What PosiZeile prints of one receipt line.
struct PosiDaten {
    double nMenge = 0; // quantity
    double nVk = 0; // unit price as printed
    QString cBez; // text
    QString cGru; // goods group
    QString cMwst; // VAT code
    double nPPreis = 0; // line amount
    double nRabSatz = 0; // line discount in per cent
    QString cLagBes, cIsbn, cRabart; // stock flag, article number, discount kind
    double pp = 0; // price unit (the quantity is printed per unit when above 0)
    double gutNr = 0; // voucher number of a voucher line
};

class BonDruck : public BonDruckDienst {
public:
    // umfeld must outlive this object; the program's parts by default.
    explicit BonDruck(const KasUmfeld& umfeld = ProgrammUmfeld());
    ~BonDruck() override;
    BonDruck(const BonDruck&) = delete;
    BonDruck& operator=(const BonDruck&) = delete;

    // ---- the service
    using BonDruckDienst::MantelDruck;
    // Prints the document part of the print code (kas_dienste.h lists them); args.lFF ends the
    // document. False when nothing could be printed (no run-time state or data module, an unknown
    // code, a call while another runs) or when the print failed: a port that refused the bytes,
    // a line table that could not be written, a template print that failed or was cancelled.
    // Each failure has been shown to the user in a box.
    bool MantelDruck(const QString& cKz, const DruckArgs& args) override;
    // One line (with lLF a line end) to the preview list and the printer or the line table.
    void PrintData(const QString& cZeile, bool lLF) override;
    // Empties the preview list in force.
    void VorschauLeeren() override;
    // DruckeSteuerzeichen.
    void Steuerzeichen(const QByteArray& bytes) override { DruckeSteuerzeichen(bytes); }

    // ---- the line writer's helpers
    // A caption and a long value wrapped to the line width (drucktext::UmbrochenZeilen).
    void PrintDataAutoCrLF(const QString& cBez, const QString& cDaten);
    // Control bytes to the printer port only (no echo, no line table), with the shared-line
    // switch and the flow control of PrintData; nothing while printer output is off, in "L"
    // mode (druckoncl "L" in any case), or without open port. The drawer command of a printer
    // goes this way.
    void DruckeSteuerzeichen(const QByteArray& bytes);
    // "SPALTEN": druspalten, "BLFANZ": drublfanz, "LFANZ": drulfanz; any other name 0.
    int DruckBefehl(const QString& cFeldBez) const;
    // "BLF": ESC followed by drublf; any other name "".
    QString DruckBefehlS(const QString& cFeldBez) const;
    // n times CR LF.
    QString CrLf(int nAnz) const;
    // The receipt identity line: branch, till number, " Bon " and the receipt number (the
    // reprinted receipt's cNDBon when set, else nBelegNr when given, else KVARDAT belegnr),
    // "   Bed.:" and the operator's name while one is logged in; variant 72 " bon " and
    // "  verkoper:". nBelegNr is the number of a posting printed after it (DruckArgs).
    QString BelegIdent(double nBelegNr = 0) const;
    // The form number of the receipt kind: "Liefersch" VARDAT lifnr, "Rechnung" VARDAT rechnr,
    // "LKRechnung" KVARDAT erechnr; the value before incrementing, the stored number raised by
    // one and posted with lInkrement. Other kinds 0.
    double KaNeuNummer(bool lInkrement);
    // One field of the QR text of the receipt's TSE protocol row (drucktext::QrFeld).
    QString GibQRInfo(const QString& cKz) const;
    // The TSE protocol row of the receipt whose TSE block is printed, made current: the
    // reprinted receipt's cNDBon when set, else the number the last posting took (KVARDAT
    // belegnr - 1). Null when the protocol has no row of that number, so that a block never
    // shows another receipt's signature.
    xb::Table* ProtZeileDesBelegs() const;

    // ---- layouts (each prints through PrintData)
    // "K": the header texts (in installation variant 64 two empty lines first; each non-empty
    // KOZ1 to KOZ7 centred in the width, "LOGO" as the logo command, which is left out while
    // the output target is not normal), then an empty line. "F": each non-empty FUZ1 to FUZ3 centred, then an
    // empty line. Any other text prints nothing.
    void KopfFussDruck(const QString& cWas);
    // The receipt header: preview cleared, storno title for "BONSTORNO", document start in
    // "C" mode (not for drutyp "5"), header texts with "LOGO", form title, the text cLiText.
    void KassKopf(const QString& cKz, const DruckArgs& args);
    // Form title, identity line, customer block. A form number is drawn only for a receipt
    // that has none (snFormNr 0) and never for a reprint ("NDNDRUCK"), which prints the
    // number it was given.
    void BonKopf(const QString& cKz);
    // The current line of kasse.dbf (header first while lKassKopf), with the customer display.
    void KassPosition(const QString& cKz, const DruckArgs& args);
    void PosiZeile(const PosiDaten& p);
    // The receipt foot (the Dutch twin in installation variant 72).
    void KassFuss(const QString& cKz);
    // The VAT table into the VAT slots of zahlung.dbf.
    void BonMWST();
    // The TSE block of the receipt's row of the TSE protocol table (tabProt): the signature
    // fields when its QR text has a transaction number, else "KEINE VERBINDUNG ZUR TSE"; for
    // drutyp "5" and "6" in "C" mode the QR code follows the block.
    void KassFussTSE();

    // ---- a report printed line by line (not through MantelDruck)
    // BerichtBeginnen starts it: the settings are read once for it, and a failure of the
    // printer port or the line table is shown once. MantelDruck is refused until
    // BerichtBeenden, which tells whether every line reached the printer or the line table
    // (false: the failure has been shown).
    void BerichtBeginnen();
    bool BerichtBeenden();

    // ---- while the till screen is closed
    // The preview list in force then.
    const QStringList& Vorschau() const { return vorschau_; }
    // The port used then (not owned; null: none).
    void SetzBerichtPort(dev::BytePort* port) { berichtPort_ = port; }
    // The report of "L" mode's template print; the default is the program's core::Bericht with
    // the parameters set. An empty function makes none, which is reported as a failed print.
    void SetzBerichtFabrik(BerichtFabrik fabrik) { berichtFabrik_ = std::move(fabrik); }

    // The settings a document is printed with (read from KVARDAT and VARDAT).
    struct Einstellungen;

private:
    const KasUmfeld& u_;
    struct Zustand;
    std::unique_ptr<Zustand> z_;
    QStringList vorschau_;
    bool vorschauOffen_ = false;
    dev::BytePort* berichtPort_ = nullptr;
    BerichtFabrik berichtFabrik_;
    bool laeuft_ = false;
    bool vorschauNachziehen_ = false; // a line went to the preview list within the document

    // The receipt being printed: the open till screen's, else this object's own.
    BelegZustand& Beleg() const;
    // The output target in force: the running print's own when it was handed one, else the
    // run-time state's (which must exist).
    core::Ausgabeziel& Ziel();
    // The running print's own output target (DruckArgs::ziel); nothing outside a run.
    std::optional<core::Ausgabeziel> laufZiel_;
    const Einstellungen& E() const;
    int Breite() const;
    dev::BytePort* Port() const;
    void Echo(const QString& zeile, bool lLF);
    // Makes the preview list's last line its current one when a line was echoed since.
    void VorschauNachziehen();
    bool AnPort(const QByteArray& bytes);
    void Fehler(const QString& text);
    QString Datum() const;
    QString ZahlArtName(const QString& art) const;

    // The receipt foot, in its steps: the overall discount, the discount tenders, the sum, the
    // tenders and the change, the VAT lines, date and form blocks with the foot texts, and for a
    // storno the signature lines.
    void Fuss(const QString& cKz, bool holland);
    void FussRabatt(double nRabGes);
    void FussNachlass(xb::Table* zahlung, bool holland, bool birkenhaag);
    void FussSumme(double total, bool holland);
    void FussZahlung(xb::Table& zahlung, bool holland, bool birkenhaag);
    void FussMwst(xb::Table& zahlung, bool holland);
    void FussSchluss(const BelegZustand& b);
    void FussUnterschrift();
    // A line printed whole: wider than breite it gives way over several lines (Passend).
    void DruckePassend(const QString& zeile, int breite, bool rechts = true);
    // A tender line: name, currency and amount.
    void TenderZeile(const QString& name, double betrag);
    void DokumentStartWennC();
    bool DokumentEnde(const QString& cKz);

    bool FinanzNeu();
    void FinanzZeile(const QString& zeile);
    void FinanzLoeschen();

    void DruckBarAusgabe(const DruckArgs& a);
    void DruckLade(const DruckArgs& a);
    void DruckKorrektur(const DruckArgs& a);
    void DruckBelege(const QString& cKz);
    void DruckSorten(const DruckArgs& a);
    void DruckSollIst(const DruckArgs& a);
    void DruckNachdruck();
    void DruckGespeichert(const QString& cKz, const DruckArgs& a);
};

} // namespace till
