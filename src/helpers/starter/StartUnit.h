// The starter tellboot: its one window "Datenbanken werden aktualisiert...".
//
// It finds the three data folders (command line, else the settings aliases/kaslokal,
// aliases/kasnetz and ordavia/data_folder or aliases/ordavdat), brings newer program and help
// files from the network folder into the local folder and a newer tellarix beside itself,
// brings copies of Ordavia's tables into the local folder, brings the program's own tables to
// their current structure, starts tellarix with the three folders and its own parameters 4 to
// 12, and ends one second later.
//
// Every program and table copy is checked and replaces its target only when it matches the
// source (core/kb_kopie.h), so a running program or a table held open elsewhere is never
// truncated. The till's own tables (settings with the receipt counter, credentials, code
// list, payout accounts, slips, closings) are taken from Ordavia's folder only while the local
// folder has none: a copy there never replaces the till's own.
//
// User-interface thread only.
#pragma once

#include "xbase/table.h"

#include <QString>
#include <QStringList>
#include <QTimer>
#include <QWidget>

class QProgressBar;

namespace starter {

class Ttellbootunit : public QWidget {
    Q_OBJECT
public:
    // argumente: the command line without the program name. programmOrdner: the folder of
    // tellboot (tellarix is started from there); empty: the program's own folder.
    explicit Ttellbootunit(
        const QStringList& argumente, const QString& programmOrdner = {}, QWidget* parent = nullptr);

    // The folders, without a trailing '/'.
    QString cLokal, cNetz, cAuftrag, cOldPath;
    QProgressBar* DatPBar = nullptr;
    QProgressBar* GesPBar = nullptr;
    xb::Table TempTable { QStringLiteral("TempTable") };
    xb::Table StruUpTable { QStringLiteral("StruUpTable") };
    QTimer Timer1;

    // Parameter n (1 to 12) of tellboot's command line; empty when missing.
    QString Parameter(int n) const;
    const QString& ProgrammOrdner() const { return programmOrdner_; }

    // The folders as the command line and the settings give them.
    void OrdnerBestimmen();
    // The whole preparation (folders first). Any error not handled inside is shown as
    // "Update" / "Allgemeiner Fehler"; the start goes on.
    void DateiStruUp();
    // Starts tellarix from ProgrammOrdner() with its argument list; false after a message.
    bool TellarixStarten();
    // The argument list tellarix gets: the three folders, then parameters 4 to 12 (an empty
    // one keeps its place).
    QStringList TellarixArgumente() const;

    // The program and help files the network folder brings (lokalMitKvardat: the local folder
    // holds KVARDAT.DBF).
    static QStringList ProgrammDateien(bool lokalMitKvardat);
    // The 21 pairs of folder kind and table name, in order: "L" local, "N" network, "A" closings.
    static const QList<QPair<QChar, QString>>& TabellenListe();

    // Copies each named file that exists in quelle into ziel when the target is missing or its
    // file date differs from the source's (nurWennFehlt: only when missing); checked and
    // replaced beside (a failed copy keeps the old file and is not reported). Returns the
    // names copied.
    static QStringList CopyFiles(
        const QString& quelle, const QString& ziel, const QStringList& namen, bool nurWennFehlt = false);
    // Drops trailing '/' (not of the root).
    static QString NormPfad(const QString& pfad);

signals:
    void fertig();

protected:
    void showEvent(QShowEvent* e) override;

private:
    QStringList argumente_;
    QString programmOrdner_;
    bool aktiviert_ = false;

    void FormCreate();
    void FormActivate();
    void Timer1Timer();
    QString Abschlussordner() const;
    void Strukturen();
};

} // namespace starter
