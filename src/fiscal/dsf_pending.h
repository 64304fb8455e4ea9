// The pending closings: cash point closings sent to the DSFinV-K service whose processing
// had not finished when the closing ended, checked again at every activation of the till.
//
// The table "pending.dbf" lies in the closings folder (the folder DSFV_AB below the till's
// archive folder). It has one field, ABID (character 200: the export id of the closing), no
// index tags, is opened exclusively for one check or insertion, and exists only while it
// holds rows. The folder argument may end with a separator or not ("\" or "/").
//
// User-interface thread only (the check shows boxes and blocks on the service).
#pragma once

#include <QString>

namespace fiscal {

class Tksv;

// Caption and texts of the boxes, used exactly.
extern const QString kPendingTitel; // "VENDARO!"
extern const QString kPendingFehler; // "Es ist ein Fehler in einem Kasssenabschluss aufgetreten. ..."
extern const QString kPendingMehrAls10; // "Es wurden bislang mehr als 10 Kassenabschlüsse nicht ..."
// The file name, "pending.dbf".
extern const QString kPendingDatei;

// The path of pending.dbf in the folder; empty when the folder is empty.
QString PendingPfad(const QString& cPath);

// Appends a row with cAbId, then CloseAndDeletePendingDBF (with the "mehr als 10" box).
// False, with a German text in *cFehler, when the folder is missing or the table cannot be
// created, opened or written; nothing is then lost that was there.
bool InsertPending(const QString& cPath, const QString& cAbId, QString* cFehler = nullptr);

// Asks the service for the state of every pending closing, signing in at the DSFinV-K API
// (dsfSendAuth with cK, cS) before each: "COMPLETED" and "DELETED" rows leave the table;
// "ERROR" shows kPendingFehler (the row stays, so the box returns at every check); any other
// state, an empty one (the request or the sign-in failed) included, keeps the row silently.
// Then CloseAndDeletePendingDBF. Without pending.dbf nothing is sent. A table held by another
// program is left for the next activation; a damaged one is reported in a box and left as it
// is. A silent service costs one sign-in's time-out: after it the client sends nothing to the
// service for its pause (TksvEinstellungen::nAusfallPauseMs).
void CheckAndCompletePending(const QString& cPath, const QString& cK, const QString& cS, Tksv& k);
void CheckAndCompletePending(const QString& cPath, const QString& cK, const QString& cS);

// Packs the open table (given by its folder) and closes it: more than 10 rows left give the
// kPendingMehrAls10 box; no row left deletes the file. Does nothing when the file is absent.
void CloseAndDeletePendingDBF(const QString& cPath);

// The export ids in pending.dbf, in table order (for tests and diagnostics); empty without
// the file.
QStringList PendingIds(const QString& cPath);

} // namespace fiscal
