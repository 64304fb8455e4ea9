// Structures of the tables the till creates itself: the receipt tables kasse.dbf and
// zahlung.dbf, the temporary tables chosen by list name, and the journal tables of a till
// and day (POS_, GELDEA_, BESTAND_, PROT_, EBELEGE).
//
// Plain data, no file access: kas_register.h creates and binds the tables from these lists.
#pragma once

#include "xbase/field_def.h"
#include "xbase/table.h"

#include <QString>
#include <QStringList>
#include <optional>
#include <vector>

namespace core {
class TdmKasse;
}

namespace till {

// Decimals of the quantity fields (N 9.m): MNKOMMA of Ordavia's settings record, limited to
// 0..7 so that the field keeps at least one digit before the point. 3 when the settings
// record is not open or holds no record.
int MengenNachkomma(const core::TdmKasse& dm);
// The same limit applied to a value already read.
int BegrenzeMengenNachkomma(double mnkomma);

// ---- receipt tables
inline constexpr const char* kKasseDatei = "kasse.dbf";
inline constexpr const char* kKassLastDatei = "kasslast.dbf";
inline constexpr const char* kZahlungDatei = "zahlung.dbf";
inline constexpr int kZahlSlots = 21; // tender slots of zahlung.dbf
inline constexpr int kMwstSlots = 9; // VAT slots of zahlung.dbf

// kasse.dbf: the lines of the receipt being entered (24 fields, no index).
xb::FieldList KasseFelder(int mengeNachkomma);
// zahlung.dbf: POS, TOTAL, 21 tender slots, change, 9 VAT slots (137 fields, no index).
xb::FieldList ZahlungFelder();

// ---- temporary tables
enum class TempOrt { Temp, Lokal }; // VAR_TEMPPFAD or VAR_LOKALPFAD

// A temporary table of fixed structure, as the list name chooses it.
struct TempTabelle {
    QString liste; // "Sorten", "WGUms", ...
    QString datei; // "_sorten.dbf"
    QString komponente; // component of the data module: "SortenTable", "TempTable", ...
    TempOrt ort = TempOrt::Temp;
    xb::FieldList felder;
    std::vector<xb::TagDef> tags; // at most one
    QString aktiverTag; // tag active after creation; empty: record order
};

// Every list name TempTableErzeugen knows, the two copying ones ("TempAusBestehenderDatei",
// "FakTemp") included.
QStringList TempListen();
// The fixed-structure definition of a list: "Sorten", "WGUms", "Zeitbericht", "Abverkauf",
// "Finanz", "Fibu" (its first file name), "Kasse", "Zahlung". std::nullopt for the copying
// lists and for unknown names.
std::optional<TempTabelle> TempTabellenDefinition(const QString& liste, int mengeNachkomma);

// ---- journal tables
enum class Journal { Pos, Geld, Bestand, Prot, Belege };
inline constexpr const char* kBelegeDatei = "ebelege.dbf";

// File name prefix: "POS_", "GELDEA_", "BESTAND_", "PROT_"; "" for EBELEGE.
QString JournalPraefix(Journal art);
xb::FieldList JournalFelder(Journal art, int mengeNachkomma);
std::vector<xb::TagDef> JournalTags(Journal art);

} // namespace till
