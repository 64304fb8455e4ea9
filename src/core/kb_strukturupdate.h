// The structure update of the program's own tables (structures: kb_struktur.h).
//
// Each of the tables is compared with its current structure; one that differs is rebuilt
// and refilled, record by record and field by field by name, so that a newer program
// version can add or widen fields without losing settings. tellboot runs it before every
// start of tellarix; the main program may run it with its data module's TempTable.
//
// Safety of StrukturUpdate (one table):
//   - an empty or missing folder is refused before any file is touched;
//   - an up-to-date table is not written at all;
//   - before a rebuild the table's files are copied into the backup folder and the copy is
//     checked byte for byte; without a good backup nothing else happens;
//   - the new table is built and filled in a work folder beside the table; the old files are
//     replaced only when the new table holds every record. The replacement is marked by a
//     file in the work folder that names the new table's files, so one that was interrupted
//     is completed on the next run, at whatever point it stopped;
//   - every write, rename and removal goes through the engine's file seam (xbase/file_io.h)
//     and is synced, file and folder, before the step that relies on it, so that the same
//     holds after a power cut;
//   - on any failure the backup stays and the message names the folder it lies in.
//
// Messages go through Meldung (lib2.h). The class works with the two table components it is
// given and keeps no global state; it runs on the user-interface thread, and the tables must
// not be open in another program while it runs.
#pragma once

#include "xbase/field_def.h"
#include "xbase/table.h"

#include <QString>
#include <QStringList>
#include <functional>

namespace core {

class TStrukturUpdate {
public:
    // tempTable: the table being checked or created (the data module's or tellboot's
    // TempTable); struUpTable: the backup being read. Both stay owned by the caller and must
    // outlive this object; the update closes and rebinds them.
    TStrukturUpdate(xb::Table& tempTable, xb::Table& struUpTable);

    // Progress of the record copy: records copied so far and records in the backup.
    std::function<void(int position, int maximum)> DatPBar;

    enum class Ergebnis {
        Unveraendert, // the table had the current structure (or the name is none of ours)
        Umgestellt, // rebuilt, every record carried over, backup in the backup folder
        Fehler, // refused or failed; the message has been shown, nothing is lost
    };

    // The update of one table: name "kvardat", "KVARIABLE", ... in folder ordner, backup in
    // altOrdner (created when missing). See the safety notes above.
    Ergebnis StrukturUpdate(const QString& ordner, const QString& name, const QString& altOrdner);

    // ---- field-definition list (at most 501 entries)
    void InitFD();
    // false (entry not added) when the list is full.
    bool AddFD(const QString& name, char typ, int laenge, int dezimalen);
    const xb::FieldList& FD() const { return fd_; }

    // Builds the table when it is missing or differs from its structure. tabelle: one of
    // KVAR2, KVARDAT, KVARIABLE, FKONTEN, DSFV_AB (any case, ".DBF" optional). With
    // lErstellen false only the check is made. true when a new table was created (it is then
    // open shared on tempTable, KVAR2 through OeffneTabellen, so it is enciphered).
    // An existing table that holds records is never replaced here (message, false): that is
    // StrukturUpdate's work, which keeps them.
    bool ErstelleDatei(const QString& ordner, const QString& tabelle, bool lErstellen = true);

    // true when ordner/datei must be rebuilt: it is missing, or opened (through
    // OeffneTabellen, exclusively) it has another number of fields, lacks one of tags, or a
    // field differs in name, type or width. Decimals and tag expressions are not compared.
    // A table that cannot be opened gives false (left unchanged) after the opener's message
    // or "DATEI <NAME> WIRD VERWENDET, UPDATE NICHT MÖGLICH"; LetzterOeffnungsFehler() then
    // is true. The table is closed again.
    bool TableChanged(const QString& ordner, const QString& datei, const QStringList& tags);
    bool LetzterOeffnungsFehler() const { return oeffnungsFehler_; }
    // Records of the table TableChanged looked at (0 when it was missing).
    quint32 LetzteSatzAnzahl() const { return letzteSaetze_; }

    // Replaces ordner/datei by a new empty table of the field list, open exclusively on
    // tempTable (a credential table enciphered under the table password). false after the
    // message "DATEI KONNTE NICHT ERSTELLT WERDEN, DIE DATEI IM ZUGRIFF".
    bool CreateOneTable(const QString& ordner, const QString& datei);
    // Adds an ascending or descending tag to the new table (open exclusively). false after a
    // message when the engine refuses it.
    bool AddNewIndex(const QString& tag, const QString& ausdruck, bool absteigend);
    // The open tempTable has a tag of that name (without regard to case).
    bool IndexVorhanden(const QString& tag) const;

    // Copies the current record of quelle into ziel (a new record with anhaengen, else the
    // record ziel is in Edit or Insert on), field by field by name; NUMMER is never filled.
    // A field that cannot take its value gets "Datensatz Nummer <n> kann nicht vollständig
    // übernommen werden!" and the rest goes on. false when no record could be written
    // ("Es konnte kein neuer Datensatz angelegt werden").
    bool FeldRausRein(xb::Table& quelle, xb::Table& ziel, bool anhaengen);

    // Copies ordner/datei into altOrdner, replacing a copy there; the copy is written beside,
    // synced, compared and then renamed into place. false after "FEHLER BEIM VERSCHIEBEN".
    bool DateiNachAlt(const QString& datei, const QString& ordner, const QString& altOrdner);
    // Deletes the file when it exists. false after "FEHLER BEIM LÖSCHEN DER ALT-DATEI".
    bool DateiAltLoeschen(const QString& datei);

    // The work folder in which StrukturUpdate builds the new table of name.
    static QString NeuOrdner(const QString& ordner, const QString& name);

private:
    xb::Table& temp_;
    xb::Table& struUp_;
    xb::FieldList fd_;
    bool oeffnungsFehler_ = false;
    quint32 letzteSaetze_ = 0;

    bool ordnerGueltig(const QString& ordner, const QString& datei);
    bool erstelleNeu(const QString& ordner, const QString& name, const std::vector<xb::TagDef>& tags);
    bool sichern(const QString& ordner, const QString& name, const QString& altOrdner, QString* altDbf);
    bool umfuellen(const QString& altDbf, quint32* kopiert);
    bool tauschen(const QString& neuOrdner, const QString& ordner, const QString& name);
    bool tauschAbschliessen(const QString& ordner, const QString& name);
    void umstellFehler(const QString& name, const QString& zusatz);
};

} // namespace core
