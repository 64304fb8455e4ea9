// The progress record of a posting ("buchung.lauf" in the local folder): what a posting
// works from and the step it is at, so that a posting an interruption left unfinished can
// be finished exactly once. Byte layout: doc/buchungslauf_format.md.
//
// The record is one JSON object in UTF-8. It is written to "buchung.lauf.neu", flushed to
// the disk (fdatasync) and renamed over "buchung.lauf", so a reader finds either the old or
// the new record whole, after a crash and after a power loss alike; the folder is flushed
// after every rename and after the removal, so that the record a power loss leaves is the
// last one written. All file access goes through the engine's file seam
// (xb::io::fileSystem()).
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
    // Field names as in the table: "TOTAL", "ZAHLART1", ... "MWBAS9".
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

// The compact JSON text of the record. datenJson: the compact JSON text of BuchDaten::Json()
// (kept by the writer, since it does not change during a posting). barrechnungGedruckt: the
// posting's cash invoice is printed already.
QByteArray LaufText(int schritt, const QString& name, const GsinfoAbbild& gsinfo, const QByteArray& datenJson,
    bool barrechnungGedruckt = false);

// Writes the record (temporary name, fdatasync, rename, fsync of the folder): once it
// returns, the record survives a power loss. Throws xb::XBaseError (Io) when it cannot.
void LaufSchreiben(const QString& pfad, const QByteArray& text);

enum class LaufStand { Keiner, Gelesen, Unlesbar };
// Reads the record; Unlesbar (with *fehler) when the file is there but is no record of this
// version.
LaufStand LiesLauf(const QString& pfad, Lauf& lauf, QString* fehler);
bool LaufVorhanden(const QString& pfad);
// Removes the record and flushes the folder. Throws xb::XBaseError (Io) when it cannot.
void LaufEntfernen(const QString& pfad);

} // namespace till
