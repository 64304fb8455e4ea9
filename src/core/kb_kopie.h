// Checked copies of program and table files.
//
// A program that may be running, or a table another till has open, is never truncated in
// place: the copy is written into a new file beside the target, flushed to the disk, read
// back and compared with the source (size and SHA-256), and only then renamed over the
// target. On any failure the old target stays as it was and the new file is removed.
//
// User-interface thread only; no state of their own.
#pragma once

#include <QString>
#include <QStringList>

namespace core {

// What a checked copy reports.
struct KopieErgebnis {
    bool ok = false;
    QString fehler; // German text when not ok
};

// The file in ordner whose name equals name without regard to case (the exact name wins);
// empty when there is none.
QString DateiImOrdner(const QString& ordner, const QString& name);

// Copies quelle into the new file neu (which must not be the target itself), checked: the
// source's bytes are hashed as they are read, the written file is synced, read back and must
// match in size and SHA-256; a source that changed its size meanwhile fails too. The
// permissions go along; with zeitUebernehmen the source's modification time too. A failed
// copy removes neu.
KopieErgebnis DateiPruefKopie(const QString& quelle, const QString& neu, bool zeitUebernehmen);

// Renames neu over ziel and syncs the folder. false (neu removed) when the rename fails.
bool DateiEinsetzen(const QString& neu, const QString& ziel);

// DateiPruefKopie into a file beside ziel, then DateiEinsetzen: the whole checked replacement.
KopieErgebnis DateiSicherErsetzen(const QString& quelle, const QString& ziel, bool zeitUebernehmen);

// The name of the new file written beside ziel before it replaces it.
QString NebenDatei(const QString& ziel);

} // namespace core
