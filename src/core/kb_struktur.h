// The structures of the program's own tables: the till's settings (KVARDAT), the TSE
// credentials (KVAR2), the till's code list (KVARIABLE), the payout accounts (FKONTEN) and
// the stored cash point closings (DSFV_AB).
//
// Every piece of code that creates one of these tables takes its fields and tags from here,
// so that a created table and the structure update (kb_strukturupdate.h) agree. Field lists
// are in file order; tags are ascending and without a condition.
#pragma once

#include "xbase/field_def.h"
#include "xbase/table.h"

#include <QString>
#include <QStringList>
#include <vector>

namespace core {

// File names, as the program writes them when it creates a table.
inline constexpr const char* kKvardatDatei = "KVARDAT.DBF";
inline constexpr const char* kKvar2Datei = "KVAR2.DBF";
inline constexpr const char* kKvariableDatei = "KVARIABLE.DBF";
inline constexpr const char* kFkontenDatei = "FKONTEN.DBF";
inline constexpr const char* kDsfvAbDatei = "DSFV_AB.DBF";

// KVARDAT.DBF: one record, 92 fields, no tags.
xb::FieldList KvardatFelder();
// KVAR2.DBF: one record, no tags; always enciphered under the table password.
xb::FieldList Kvar2Felder();
// KVARIABLE.DBF: code-list rows; tag TYPKZNC.
xb::FieldList KvariableFelder();
std::vector<xb::TagDef> KvariableTags();
// FKONTEN.DBF: payout reasons; tags KONTO and OTEXT.
xb::FieldList FkontenFelder();
std::vector<xb::TagDef> FkontenTags();
// DSFV_AB.DBF: stored closings; tags DATZEIT, ABSCHL, STDZ, BELEG.
xb::FieldList DsfvAbFelder();
std::vector<xb::TagDef> DsfvAbTags();

// The structure of one of the five tables by name ("kvardat", "KVARDAT.DBF", any case).
// false for any other name (felder and tags are then left alone).
bool EigeneStruktur(const QString& tabelle, xb::FieldList* felder, std::vector<xb::TagDef>* tags);

// The name upper-cased without a trailing ".DBF": "kvar2.dbf" -> "KVAR2".
QString EigenerTabellenName(const QString& tabelle);

// true for the tables kept enciphered under the table password (KVAR2).
bool IstVerschluesselteTabelle(const QString& tabelle);

} // namespace core
