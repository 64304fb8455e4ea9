// The output of a report printed line by line from the report window: the output mode
// (receipt printer or A4), the lines through the till's line writer, and the end of the report
// (the printer's feeds and cut, or the A4 preview of Finanzbericht.rtm).
//
// Output mode: KVARDAT druckoncl "L" or fibucrlf ("Alle Berichte auf DinA4 drucken") send the
// report to A4 (output target not normal), as does a target not normal set by the caller; only where the mode
// allows it (the financial reports) the closing checklist's lForceBelegDruck wins over both.
// On A4 the preview list gets the mode's note alone, the line table _finanz.dbf is created
// empty and every line becomes one of its records; the template then shows them in a preview.
//
// The report window puts the main window's output target back after every report
// (kb_bericht_rahmen.h); this object only changes it for the report's time.
//
// User-interface thread only. Lives for one report, within TBerichtDrucken::BerichtAusfuehren.
#pragma once

#include "till/druck/kas_druck.h"

#include <QByteArray>
#include <QDateTime>
#include <QString>
#include <QStringList>

namespace closing {

class TBerichtDrucken;

struct BerichtModus {
    // The note on the preview list for A4.
    QString hinweisDinA4;
    // Notes on the preview list for the receipt printer (none: the preview list is kept).
    QStringList hinweiseBeleg;
    // No preview on the receipt printer either (bildschirm false): the lines reach the printer only.
    bool ohneVorschau = false;
    // The closing checklist's lForceBelegDruck sends the report to the receipt printer.
    bool belegDruckErzwingbar = false;
};

class Berichtsdruck {
public:
    // Applies the output mode; the report's lines follow through Zeile, the end through Ende.
    Berichtsdruck(TBerichtDrucken& w, const BerichtModus& modus);
    ~Berichtsdruck();
    Berichtsdruck(const Berichtsdruck&) = delete;
    Berichtsdruck& operator=(const Berichtsdruck&) = delete;

    // The columns of the receipt printer (KVARDAT druspalten, 40 when not set).
    int Breite() const { return breite_; }
    bool DinA4() const { return dinA4_; }
    // False when the line table could not be created (shown in a box); nothing is printed then.
    bool Bereit() const { return bereit_; }

    // The receipt header (header texts of the settings, then an empty line).
    void Kopf();
    void Zeile(const QString& zeile);
    void Zeilen(const QStringList& zeilen);
    // A receipt line as the till prints it.
    void Position(const till::PosiDaten& p);
    // Control bytes, to the receipt printer only (never into the line table).
    void Steuerzeichen(const QByteArray& bytes);
    // Waits ms milliseconds on the program's clock (on the receipt printer only).
    void Pause(int ms);

    // End of the report: the printer's end of document, or the A4 preview of Finanzbericht.rtm.
    // True when every line reached the printer or the line table and the preview ran; each
    // failure has been shown in a box.
    bool Ende();

private:
    TBerichtDrucken& w_;
    till::BonDruck* druck_ = nullptr;
    int breite_ = 40;
    bool dinA4_ = false;
    bool bereit_ = true;
    bool beendet_ = false;
};

// The head block of the summary reports: an empty line, the title centred in W - 2, an empty
// line, cStart, cEnde, an empty line, "Datum: ... Uhrzeit: ...", two empty lines (after the
// receipt header).
QStringList KopfBlock(
    const QString& titel, int breite, const QString& cStart, const QString& cEnde, const QDateTime& jetzt);

} // namespace closing
