// The consistency check of a built cash point closing, its parse error log, and the reader
// of one member of a flat JSON text.
//
// User-interface thread (the check may show a box).
#pragma once

#include <QString>

namespace fiscal {

// Caption of the check's box: "FEHLER HOTLINE ANRUFEN!".
extern const QString kDsfPruefTitel;
// File name of the check's log: "dsfParseError.log".
extern const QString kDsfParseLog;

// The folder of the closing's diagnostic logs (dsfParseError.log, dsfError.log): the main
// window's temporary folder when it is set, else the configured temporary folder (a folder
// of this user's own). Empty when neither can be had.
QString DsfLogOrdner();

// Writes a diagnostic log that may hold customer names: created or rewritten readable and
// writable by the owner only (mode 0600, also when the file existed with other modes).
// False with *cFehler set when it could not be written.
bool SchreibeDsfLog(const QString& cDatei, const QString& cInhalt, QString* cFehler);

// True when the closing is consistent. cBC is the content of the cash statement's
// "business_cases" array, cPay the content of its "payment" object, cTrans the content of the
// "transactions" array, exactly as they go into the closing (built with dsf_bausteine.h and
// the spacing of dsf_json.h); cFirstTrans and cLastTrans are not examined.
//
// Checked by a text scan (no parser; malformed text never crashes it, it only fails to
// match):
// - per business case of the statement (except "Anfangsbestand"), per VAT id: the sum of its
//   "incl_vat" amounts equals the sum over the transaction lines of that business case
//   (the first entry of each line's business case), in whole cents:
//   "Fehler bei business_case: \"Umsatz\"\r\n (1) Gesamt= 11,9 / Positionen= 10"
// - every business case of the transaction lines has a sum in the statement:
//   "Fehler bei business_case: \"Umsatz\"\r\n Keine Summeneintrag im cash_statement gefunden!"
// - per payment type of the statement, its "amount" equals the sum of that type over the
//   transactions' "payment_types" (each section ends with its transaction):
//   "Fehler bei payment_type: \"Bar\": Gesamt= 20 / Positionen= 19,5"
// - no "incl_vat" holds the placeholder 9999999 (gross unequal net + VAT):
//   "Fehler bei business_case: \"Umsatz\"\r\n Brutto ungleich Netto + USt (9999999)" for the
//   statement, "Fehler in transactions: Brutto ungleich Netto + USt (9999999)" for the lines
// - every "vat_definition_export_id" is a DSFinV-K VAT id (1 to 7):
//   "Fehler: USt-ID 0 ist keine DSFinV-K-USt-ID (Steuersatz ohne Zuordnung)"
// On failure the messages (joined by CR LF) are written with the three texts into
// cLogOrdner/dsfParseError.log (DsfLogOrdner() when empty; owner-only), then shown in a
// warning box captioned kDsfPruefTitel. When the log cannot be written the box still comes,
// with a last line naming the log and the reason. *cMeldungen (when given) receives the
// messages.
bool CPClosingOK(const QString& cFirstTrans, const QString& cLastTrans, const QString& cBC,
    const QString& cPay, const QString& cTrans, const QString& cLogOrdner = QString(),
    QString* cMeldungen = nullptr);

// Value of the member cName in a flat JSON text: the text after "\"cName\":" up to the next
// ",\"" (or the rest without its last character when none follows), every double quote
// removed. A blank after the colon stays at the front. Empty when the key is absent.
QString GibJSONFeld(const QString& cText, const QString& cName);

} // namespace fiscal
