// The progress record of a posting (in the local folder): what a posting works from and the
// step it is at, so that a posting an interruption left unfinished can be finished exactly
// once. Byte layout: doc/buchungslauf_format.md.
//
// The record is one JSON object in UTF-8, kept in two slot files, "buchung.lauf.1" and
// "buchung.lauf.2" (LaufAblage). Each write goes in place into the slot that does not hold the
// newest record, with a sequence number and a checksum, and is flushed (fdatasync): a reader
// takes the newest whole slot, so it finds either the old or the new record, after a crash and
// after a power loss alike, with one flush a write. "No posting under way" is a slot of its
// own (an empty record), so the files stay and their folder is flushed only when a slot file
// is made. A record of the earlier format (the whole file "buchung.lauf", written by rename)
// is still read when no slot holds a record, so that a till updated while a posting was
// interrupted finishes it. All file access goes through the engine's file seam
// (xb::io::fileSystem()).
//
// LaufSchreiben and LaufEntfernen write a whole file by rename (temporary name, fdatasync,
// rename, fsync of the folder); the daily and branch closings keep their own markers with them.
// The temporary name is "<name>.neu", without the process id that xb::io::writeFileDurably puts
// in: the branch closing's marker lies in the branch folder, which a run must leave empty, and
// a temporary of a killed run is then replaced by the next run's write of the same name.
//
// Plain data and file routines; no table is written here. User-interface thread only.
#pragma once

#include "till/kas_dienste.h"
#include "till/kas_tabellen.h"

#include <QByteArray>
#include <QDate>
#include <QJsonObject>
#include <QString>
#include <array>
#include <cstdint>
#include <memory>
#include <vector>

namespace xb {
class Table;
}

namespace till {

inline constexpr const char* kLaufDatei = "buchung.lauf";
inline constexpr int kLaufVersion = 1;

// A record of any table as field name -> value: C and other text fields as text without
// trailing blanks, N and F as numbers, D as "yyyy-MM-dd" ("" when empty), L as true/false,
// M and B as text.
using SatzAbbild = QJsonObject;
// The current record of t.
SatzAbbild LiesSatz(const xb::Table& t);
// Writes the values into the current record of t (Edit or Insert state); names the table
// lacks are skipped.
void SchreibSatz(xb::Table& t, const SatzAbbild& abbild);

// One line of kasse.dbf as the posting uses it.
struct BuchZeile {
    QString GRU, ISBN, BEZ, RABART, MWST, LAGBES, SOKZ, ORGIBEZ, KDNR, ZEITEAN, LORT, WKZ;
    double MENGE = 0, VK = 0, RABATT = 0, RECHNR = 0, PP = 0, GUTNR = 0, BASVK = 0, LASTREV = 0;

    static BuchZeile Lesen(const xb::Table& kasse);
    // The compact JSON text, as QJsonDocument writes Json() (members by name); Json() is read
    // from it.
    QByteArray JsonText() const;
    QJsonObject Json() const;
    static BuchZeile AusJson(const QJsonObject& o);
};

// The tender record of zahlung.dbf.
struct ZahlSlot {
    QString ZAHLART, WKZ, INST;
    double BETRAG = 0, GUTNR = 0;
};
struct MwstSlot {
    QString MWKZ;
    double MWBETR = 0, MWBAS = 0;
};
struct ZahlDaten {
    double POS = 0, TOTAL = 0;
    std::array<ZahlSlot, kZahlSlots> slot {};
    QString ZAZURUECK;
    double BETZURUECK = 0, GUTNRZUR = 0;
    std::array<MwstSlot, kMwstSlots> mwst {};

    // The first visible record (all 0 when the table is closed or empty).
    static ZahlDaten Lesen(const xb::Table& zahlung);
    // Field names as in the table: "TOTAL", "ZAHLART1", ... "MWBAS9". JsonText: the compact
    // text, as QJsonDocument writes Json(); Json() is read from it.
    QByteArray JsonText() const;
    QJsonObject Json() const;
    static ZahlDaten AusJson(const QJsonObject& o);
    // A slot holds an amount.
    bool HatZahlungen() const;
};

// The till screen's and main window's state a posting reads.
struct BuchZustand {
    QString kassnr, bednummer, kunde;
    int kassArt = 0;
    int formNr = 0; // snFormNr
    double rabGes = 0, rabBetr = 0;
    bool gutvw = false, auftrag = false, netz = false, umbBuch = false;
    bool barrechnung = false; // the cashier asked for a cash invoice (branch variants)
};

// What a posting works from; fixed when it begins.
struct BuchDaten {
    QString code, grund;
    double beleg = 0; // the (first) receipt number
    QDate datum; // date and time of the posting, taken once
    QString zeit;
    BuchungsEingaben eingaben;
    BuchZustand zustand;
    std::vector<BuchZeile> kasse; // the receipt lines, in table order
    std::uint32_t kasseEingabeZeile = 0; // record of kasse.dbf to drop (the entry line); 0: none
    ZahlDaten zahlung; // the tender record as it was when the posting began
    std::vector<SatzAbbild> belege; // the slips a slip run handles, in table order
    double betrag = 0; // payout / correction amount, closing difference (rounded)
    QString posDatei, geldDatei, belegeDatei; // the journal files (names without folder)

    // The compact JSON text of the record's "daten", written directly (the same text as
    // QJsonDocument writes of Json(): members by name, shortest numbers); Json() is read from
    // it, so the two never differ.
    QByteArray JsonText() const;
    QJsonObject Json() const;
    static BuchDaten AusJson(const QJsonObject& o);
};

// The before-image of the voucher record a step changes, read under the record's lock.
struct GsinfoAbbild {
    bool gesetzt = false; // the step changes a voucher record
    double gsnr = 0;
    bool vorhanden = false; // the record existed
    SatzAbbild felder;
    bool geschrieben = false; // the step's change is in the table

    QJsonValue Json() const;
    static GsinfoAbbild AusJson(const QJsonValue& v);
};

// A whole progress record as read back.
struct Lauf {
    int schritt = 0; // the step about to run: every step before it is done
    QString name;
    GsinfoAbbild gsinfo;
    BuchDaten daten;
    bool barrechnungGedruckt = false; // the cash invoice was printed by an earlier attempt
};

// <lokalPfad>/buchung.lauf.
QString LaufDateiPfad(const QString& lokalPfad);

// The compact JSON text of the record. datenJson: BuchDaten::JsonText()
// (kept by the writer, since it does not change during a posting). barrechnungGedruckt: the
// posting's cash invoice is printed already.
QByteArray LaufText(int schritt, const QString& name, const GsinfoAbbild& gsinfo, const QByteArray& datenJson,
    bool barrechnungGedruckt = false);

// Writes the whole file pfad (temporary name, fdatasync, rename, fsync of the folder): once it
// returns, it survives a power loss. Throws xb::XBaseError (Io) when it cannot. The posting
// stores its record through LaufAblage; this writes the earlier format (and the closings'
// markers).
void LaufSchreiben(const QString& pfad, const QByteArray& text);

enum class LaufStand { Keiner, Gelesen, Unlesbar };
// Reads the posting's record of pfad (LaufDateiPfad): the newest whole slot of
// "<pfad>.1"/"<pfad>.2"; when neither holds one, the file pfad of the earlier format.
// Keiner: no posting under way (the newest slot is empty, or there is no record at all).
// Unlesbar (with *fehler): the record found is no record of this version, or both slot files
// hold data and neither is whole (one interrupted write damages only the slot it writes).
LaufStand LiesLauf(const QString& pfad, Lauf& lauf, QString* fehler);
// A posting's record is there (LiesLauf gives Gelesen or Unlesbar).
bool LaufOffen(const QString& pfad);
// The file pfad exists (a marker of the closings).
bool LaufVorhanden(const QString& pfad);
// Removes the file pfad and flushes the folder. Throws xb::XBaseError (Io) when it cannot.
void LaufEntfernen(const QString& pfad);

// The writer of a posting's record in its two slots (pfad: LaufDateiPfad). One instance per
// posting run; it learns the slots' state at its first write.
class LaufAblage {
public:
    explicit LaufAblage(QString pfad);
    ~LaufAblage();
    LaufAblage(const LaufAblage&) = delete;
    LaufAblage& operator=(const LaufAblage&) = delete;

    // Stores the record (the text of LaufText) in the slot not holding the newest one and
    // flushes it (and the folder when the slot file was made now): once it returns, the record
    // survives a power loss. Throws xb::XBaseError (Io) when it cannot.
    void Schreiben(const QByteArray& text);
    // Stores the empty record (no posting under way), durably as Schreiben, and removes a
    // record of the earlier format.
    void Beenden();

private:
    void Ablegen(const QByteArray& text);
    QString pfad_;
    bool bekannt_ = false; // the slots were read
    int naechster_ = 0; // the slot written next (0 or 1)
    std::uint64_t nummer_ = 0; // the sequence number of the next write
};

} // namespace till
