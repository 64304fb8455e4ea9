/*
 * Builds the sell-off list. It walks every line of the bound journal tabTag, keeps the lines that
 * GehoertInAbverkauf accepts and sums their quantities per article number into Temp2Table. The
 * article's stock is recorded only when the article first appears. DruckAbverkauf creates that
 * table, fills it while driving the progress bar and commits it. It then passes the till number,
 * the period and the report number to the template and shows the preview. A local guard object
 * hides the bar and closes the table on every exit path. VerdrahteAbverkauf binds the one routine
 * to both report selectors.
 */
#include "closing/buero/kb_abverkauf.h"

#include "closing/berichte/kb_bericht_rahmen.h"
#include "core/kb_bericht.h"
#include "core/kb_dm.h"
#include "core/kb_hau.h"
#include "core/kb_tabhilfen.h"
#include "core/lib2.h"
#include "till/kas_register.h"
#include "xbase/edit_guard.h"
#include "xbase/error.h"
#include "xbase/table.h"

#include <QApplication>
#include <QProgressBar>

namespace closing {

namespace {

QString S(const char* text)
{
    return core::Uebersetze(QString::fromUtf8(text));
}

} // namespace

// Checks run in this order. First the trimmed article field is compared with the trimmed group,
// ignoring case: " BUCH " with group "buch" is left out, and so is an empty article field with an
// empty group. Then "Gutschein" is matched exactly and "** Wert" as a case-sensitive prefix. Last,
// "Schub" is matched as a case-insensitive prefix of either ART or ISBN.
bool GehoertInAbverkauf(const QString& isbn, const QString& gru, const QString& art)
{
    const QString i = isbn.trimmed();
    // A sale by goods group carries the group in the article field.
    if (i.compare(gru.trimmed(), Qt::CaseInsensitive) == 0)
        return false;
    if (i == QLatin1String("Gutschein") || i.startsWith(QLatin1String("** Wert")))
        return false;
    // Manual drawer openings are no sale.
    const QString a = art.trimmed();
    if (a.startsWith(QLatin1String("Schub"), Qt::CaseInsensitive)
        || i.startsWith(QLatin1String("Schub"), Qt::CaseInsensitive))
        return false;
    return true;
}

void AbverkaufFuellen(core::TdmKasse& dm, const std::function<double(const QString&)>& bestand,
    const std::function<void(int, int)>& fortschritt)
{
    xb::Table& pos = dm.tabTag;
    xb::Table& liste = dm.Temp2Table;
    // Lookups below seek on the ISBN index, and the search keys are built upper-cased to match it.
    liste.setTag(QStringLiteral("ISBN"));
    // This is the index of the last line, so the progress runs from 0 to recordCount-1; an empty
    // journal gives 0 rather than -1.
    const int max = std::max(0, int(pos.recordCount()) - 1);
    int n = 0;
    for (pos.first(); !pos.isEmpty() && !pos.eof(); pos.next()) {
        if (fortschritt)
            fortschritt(n++, max);
        const QString isbn = pos.asString(QStringLiteral("ISBN"));
        if (!GehoertInAbverkauf(
                isbn, pos.asString(QStringLiteral("GRU")), pos.asString(QStringLiteral("ART"))))
            continue;
        const double menge = pos.asNumber(QStringLiteral("MENGE"));
        // The key is the first 20 characters, upper-cased. "abc-1" and "ABC-1" therefore add up in
        // one record, and so do two numbers that differ only after the 20th character.
        const QString schluessel = isbn.left(20).toUpper();
        // A seek result is used only when the stored number, upper-cased and trimmed, equals the
        // key; in every other case the line starts a new record.
        if (liste.seek(schluessel)
            && liste.asString(QStringLiteral("ISBN")).toUpper().trimmed() == schluessel.trimmed()) {
            const double summe = liste.asNumber(QStringLiteral("MENGE")) + menge;
            xb::EditGuard satz(liste, xb::EditGuard::Mode::Edit);
            try {
                // A sum that does not fit the field is reported with a comma decimal: 12.5 is
                // shown as "12,500".
                liste.setNumber(QStringLiteral("MENGE"), summe);
            } catch (const xb::XBaseError&) {
                throw xb::XBaseError(xb::ErrorKind::InvalidArgument, liste.tableName(),
                    QStringLiteral("Die Menge %1 des Artikels %2 passt nicht in die Abverkaufsliste.")
                        .arg(QString::number(summe, 'f', 3).replace(QLatin1Char('.'), QLatin1Char(',')),
                            isbn.trimmed()));
            }
            satz.fertig();
        } else {
            xb::EditGuard satz(liste, xb::EditGuard::Mode::Append);
            try {
                liste.setString(QStringLiteral("ISBN"), isbn);
                liste.setString(QStringLiteral("BEZ"), pos.asString(QStringLiteral("BEZ")));
                liste.setString(QStringLiteral("GRU"), pos.asString(QStringLiteral("GRU")));
                liste.setNumber(QStringLiteral("MENGE"), menge);
                // The stock callback is asked once per article, when its record is appended; later
                // lines of the same article only add to MENGE.
                liste.setNumber(QStringLiteral("IST"), bestand(isbn));
            } catch (const xb::XBaseError&) {
                throw xb::XBaseError(xb::ErrorKind::InvalidArgument, liste.tableName(),
                    QStringLiteral("Menge oder Bestand des Artikels %1 passen nicht in die Abverkaufsliste.")
                        .arg(isbn.trimmed()));
            }
            satz.fertig();
        }
    }
}

bool DruckAbverkauf(TBerichtDrucken& w)
{
    // Both the data module and the runtime state are needed for the table, the stock and the
    // parameters; without either the routine reports false and shows nothing.
    core::TdmKasse* dm = w.Umfeld().Dm();
    core::Laufzeitzustand* h = w.Umfeld().Zustand();
    if (!dm || !h)
        return false;
    // The list table is closed afterwards, whatever happened.
    struct Schliessen {
        xb::Table& t;
        QProgressBar* bar;
        ~Schliessen()
        {
            if (bar)
                bar->hide();
            if (t.tableName().compare(QLatin1String("_abverkauf.dbf"), Qt::CaseInsensitive) == 0)
                t.close();
        }
    } schliessen { dm->Temp2Table, w.PBar };

    // Any outcome other than Erzeugt ends the routine with false before anything is filled.
    if (till::TempTableErzeugen(*dm, *h, QStringLiteral("Abverkauf"), dm->Temp2Table)
        != till::TempErgebnis::Erzeugt)
        return false;
    if (w.PBar) {
        // The range uses the same maximum that AbverkaufFuellen passes to its callback, so the bar
        // reaches its end on the last journal line.
        w.PBar->setRange(0, std::max(0, int(dm->tabTag.recordCount()) - 1));
        w.PBar->setValue(0);
        w.PBar->show();
    }
    try {
        AbverkaufFuellen(
            *dm, [](const QString& isbn) { return core::GibArtBestand(isbn); },
            [&w](int pos, int) {
                if (w.PBar)
                    w.PBar->setValue(pos);
                // Lets the window repaint the bar and react during a long journal, because the
                // fill runs on the user-interface thread.
                QApplication::processEvents();
            });
        // The commit comes only after every line was added; when an engine error interrupts the
        // fill, the catch below returns before the commit.
        dm->Temp2Table.commit();
    } catch (const xb::XBaseError& f) {
        core::Meldung(S(TBerichtDrucken::kDialogName),
            S("Die Abverkaufsliste konnte nicht erstellt werden:") + QStringLiteral("\r\n")
                + QString::fromUtf8(f.what()));
        return false;
    }
    if (w.PBar)
        w.PBar->hide();

    std::unique_ptr<core::Bericht> bericht = w.Umfeld().Bericht(QString::fromLatin1(kAbverkaufVorlage));
    if (!bericht)
        return false;
    bericht->setParameter(QStringLiteral("kasse"), h->VAR_KASSNR);
    bericht->setParameter(QStringLiteral("start"), w.cStart);
    bericht->setParameter(QStringLiteral("ende"), w.cEnde);
    // With a closing number of 0 or more the header reads, for example, "Bericht-Nr.: 12"; with -1
    // it names a free period instead.
    bericht->setParameter(QStringLiteral("zeitraum"),
        w.nBerichtAbschlNr > -1
            ? QStringLiteral("Bericht-Nr.: ") + QString::number(qint64(w.nBerichtAbschlNr))
            : QStringLiteral("Auswertung über Zeitraum"));
    // The preview opens the template from the local folder, and its result becomes the routine's
    // result.
    return core::BerichtVorschau(h->VAR_LOKALPFAD + QString::fromLatin1(kAbverkaufVorlage), *bericht);
}

void VerdrahteAbverkauf()
{
    // Both selectors get the same routine; the journal the window has bound decides whether today
    // or an archive is listed.
    for (const char* a : { "AktuellAbverkauf", "AblageAbverkauf" })
        SetzBerichtRoutine(QString::fromLatin1(a), [](TBerichtDrucken& w) { return DruckAbverkauf(w); });
}

} // namespace closing
