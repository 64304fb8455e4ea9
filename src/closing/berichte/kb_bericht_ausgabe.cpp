/*
 * Drives the output of one report through the till's print service. Output goes either to the
 * receipt printer, with an optional preview, or, for DIN A4, into the temporary table Finanz,
 * which a report template then shows as a preview. The constructor picks the target and sets
 * bereit_. Kopf, Zeile, Zeilen and Position write only while bereit_ holds; Steuerzeichen and
 * Pause act only on receipt output. Ende finishes the report and, for DIN A4, commits the table
 * and opens the preview. The destructor ends an unfinished report, closes a table named
 * _finanz.dbf and hides the progress bar.
 */
#include "closing/berichte/kb_bericht_ausgabe.h"

#include "closing/berichte/kb_bericht_rahmen.h"
#include "core/kb_bericht.h"
#include "core/kb_berichtausgabe.h"
#include "core/kb_dm.h"
#include "core/kb_hau.h"
#include "core/kb_kvardat.h"
#include "core/kb_zeit.h"
#include "core/lib2.h"
#include "till/druck/kas_druck_format.h"
#include "till/kas_dienste.h"
#include "till/kas_register.h"
#include "xbase/error.h"
#include "xbase/table.h"

#include <QProgressBar>

namespace closing {

using namespace till::drucktext;

namespace {

// The UTF-8 text passed through the translation.
QString S(const char* text)
{
    return core::Uebersetze(QString::fromUtf8(text));
}

} // namespace

Berichtsdruck::Berichtsdruck(TBerichtDrucken& w, const BerichtModus& modus)
    : w_(w)
{
    core::Laufzeitzustand* h = w_.Umfeld().Zustand();
    core::TdmKasse* dm = w_.Umfeld().Dm();
    druck_ = w_.Druck();
    // Without state, data module or print service, bereit_ is false and every output method does
    // nothing.
    if (!h || !dm || !druck_) {
        bereit_ = false;
        return;
    }
    core::Kvardat kv(dm->tabVardat);
    const int spalten = int(kv.DRUSPALTEN());
    // A column count of 0 or less falls back to 40.
    breite_ = spalten > 0 ? spalten : 40;
    // Mode L or FIBUCRLF switches to DIN A4. A forced receipt print allowed by the mode switches
    // back, so it wins.
    if (kv.DRUCKONCL().trimmed().toUpper() == QLatin1String("L") || kv.FIBUCRLF())
        h->ausgabeziel.normal = false;
    if (modus.belegDruckErzwingbar && h->lForceBelegDruck)
        h->ausgabeziel.normal = true;
    dinA4_ = !h->ausgabeziel.normal;

    druck_->BerichtBeginnen();
    till::BonDruckDienst& dienst = *druck_;
    // Prints a notice to the screen only: the printer flag is cleared for the call and then
    // restored.
    const auto hinweis = [&](const QString& text) {
        const bool drucker = h->ausgabeziel.drucker;
        h->ausgabeziel.drucker = false;
        dienst.PrintData(text, true);
        h->ausgabeziel.drucker = drucker;
    };
    if (dinA4_) {
        dienst.VorschauLeeren();
        h->ausgabeziel.bildschirm = true;
        hinweis(modus.hinweisDinA4);
        // Output is ready only when the temporary table was created.
        bereit_ = till::TempTableErzeugen(*dm, *h, QStringLiteral("Finanz"), dm->Temp2Table)
            == till::TempErgebnis::Erzeugt;
        h->ausgabeziel.bildschirm = false;
    } else {
        if (!modus.hinweiseBeleg.isEmpty()) {
            dienst.VorschauLeeren();
            const bool screen = h->ausgabeziel.bildschirm;
            h->ausgabeziel.bildschirm = true;
            for (const QString& t : modus.hinweiseBeleg)
                hinweis(t);
            h->ausgabeziel.bildschirm = screen;
        }
        // The screen flag is dropped for the whole report when the mode wants no preview.
        if (modus.ohneVorschau)
            h->ausgabeziel.bildschirm = false;
    }
}

Berichtsdruck::~Berichtsdruck()
{
    if (!beendet_ && druck_)
        druck_->BerichtBeenden();
    core::TdmKasse* dm = w_.Umfeld().Dm();
    if (dm && dm->Temp2Table.tableName().compare(QLatin1String("_finanz.dbf"), Qt::CaseInsensitive) == 0)
        dm->Temp2Table.close();
    w_.PBar->hide();
}

void Berichtsdruck::Kopf()
{
    if (bereit_)
        druck_->KopfFussDruck(QStringLiteral("K"));
}

void Berichtsdruck::Zeile(const QString& zeile)
{
    if (bereit_)
        druck_->PrintData(zeile, true);
}

void Berichtsdruck::Zeilen(const QStringList& zeilen)
{
    for (const QString& z : zeilen)
        Zeile(z);
}

void Berichtsdruck::Position(const till::PosiDaten& p)
{
    if (bereit_)
        druck_->PosiZeile(p);
}

void Berichtsdruck::Steuerzeichen(const QByteArray& bytes)
{
    if (bereit_ && !dinA4_)
        druck_->DruckeSteuerzeichen(bytes);
}

void Berichtsdruck::Pause(int ms)
{
    if (!dinA4_)
        core::WarteMs(ms);
}

bool Berichtsdruck::Ende()
{
    core::Laufzeitzustand* h = w_.Umfeld().Zustand();
    core::TdmKasse* dm = w_.Umfeld().Dm();
    if (!druck_ || !h || !dm)
        return false;
    if (bereit_ && !dinA4_)
        w_.BerichtEnde();
    // Set before ending, so the destructor does not end the report a second time.
    beendet_ = true;
    // The result is false when the report never became ready, even if ending succeeded.
    bool ok = druck_->BerichtBeenden() && bereit_;
    if (dinA4_ && ok) {
        w_.PBar->hide();
        try {
            if (dm->Temp2Table.active())
                dm->Temp2Table.commit();
        } catch (const xb::XBaseError&) {
        }
        const QString vorlage = h->VAR_LOKALPFAD + QString::fromLatin1(TBerichtDrucken::kVorlage);
        std::unique_ptr<core::BerichtAusgabe> bericht
            = w_.Umfeld().Bericht(QString::fromLatin1(TBerichtDrucken::kVorlage));
        if (!bericht) {
            core::Warnung(S("Bericht"),
                S("Der Bericht konnte nicht angezeigt werden:") + QStringLiteral("\r\n") + vorlage);
            ok = false;
        } else {
            ok = core::BerichtVorschau(vorlage, *bericht);
        }
    }
    if (dm->Temp2Table.tableName().compare(QLatin1String("_finanz.dbf"), Qt::CaseInsensitive) == 0)
        dm->Temp2Table.close();
    w_.PBar->hide();
    return ok;
}

QStringList KopfBlock(
    const QString& titel, int breite, const QString& cStart, const QString& cEnde, const QDateTime& jetzt)
{
    // Nine lines: a blank, the title centred in the width minus 2, a blank, the two period texts,
    // a blank, the date and time of jetzt, and two blanks.
    return { QString(), Mitte(titel, breite - 2), QString(), cStart, cEnde, QString(),
        QStringLiteral("Datum: ") + jetzt.date().toString(QStringLiteral("dd.MM.yyyy"))
            + QStringLiteral("     Uhrzeit: ") + jetzt.time().toString(QStringLiteral("HH:mm:ss")),
        QString(), QString() };
}

} // namespace closing
