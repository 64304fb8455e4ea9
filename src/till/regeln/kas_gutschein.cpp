/*
 * Asks for voucher numbers at the till and checks them against GSINFO. GutscheinNrVerkauf, used
 * for a sale, writes a number not yet issued into the last kasse.dbf line. The table-taking
 * GetGSNr, used for a redemption, finds the voucher, works out what is left of it after this
 * receipt's tenders and records its number in the next free tender slot. The one-argument GetGSNr
 * checks voucher management and the open tables, then dispatches by kind "P" or "G". Both prompts
 * loop until a number is accepted or the box is cancelled. IstGutscheinZeile recognises voucher
 * journal lines.
 */
#include "till/regeln/kas_gutschein.h"

#include "core/kb_dm.h"
#include "core/kb_geld.h"
#include "core/kb_hau.h"
#include "core/lib2.h"
#include "system/message_service.h"
#include "till/regeln/kas_zahlregeln.h"
#include "till/regeln/kas_zahlsatz.h"
#include "xbase/edit_guard.h"
#include "xbase/table.h"

#include <QInputDialog>

namespace till {
namespace {

// A field missing from the table reads as 0, so the rest value can still be computed without it.
double zahl(const xb::Table& t, const char* name)
{
    const QString f = QString::fromLatin1(name);
    return t.hasField(f) ? t.asNumber(f) : 0;
}

void Hinweis(const char* text)
{
    core::Meldung(QStringLiteral("Vendaro"), core::Uebersetze(QString::fromUtf8(text)));
}

// The GSNR key is right-justified to 10 characters, for example 42 becomes eight spaces followed
// by "42".
QString GsSchluessel(qint64 nr)
{
    return QString::number(nr).rightJustified(10, QLatin1Char(' '));
}

void TagGsnr(xb::Table& gsinfo)
{
    if (gsinfo.tag().compare(QLatin1String("GSNR"), Qt::CaseInsensitive) != 0)
        gsinfo.setTag(QStringLiteral("GSNR"));
}

// Another line of the open receipt still sells the voucher: the lines with its number add up
// to more than nothing (a sale answered by its negated copy sells nothing).
bool ImBelegVerkauft(xb::Table& kasse, double nummer, std::uint32_t ausser)
{
    // The caller's record is restored afterwards; recNo 0 (no current record) skips the goTo.
    const std::uint32_t merk = kasse.recNo();
    double summe = 0;
    for (kasse.first(); !kasse.isEmpty() && !kasse.eof(); kasse.next())
        if (kasse.recNo() != ausser && kasse.asNumber(QStringLiteral("GUTNR")) == nummer)
            summe += kasse.asNumber(QStringLiteral("MENGE")) * kasse.asNumber(QStringLiteral("VK"));
    if (merk)
        kasse.goTo(merk);
    // Example: a sale of 20 and its negated copy of -20 sum to 0, so the number counts as free
    // again.
    return summe > 0;
}

} // namespace

std::optional<GutscheinEinloesung> GutscheinNrVerkauf(xb::Table& gsinfo, xb::Table& kasse)
{
    if (kasse.isEmpty())
        return std::nullopt;
    for (;;) {
        // Refreshed each round so that numbers written to GSINFO since the last round show in both
        // the hint and the check.
        gsinfo.refresh();
        TagGsnr(gsinfo);
        // The last record in GSNR order carries the highest issued number, which is shown in the
        // prompt.
        gsinfo.last();
        const QString letzte = gsinfo.isEmpty()
            ? QStringLiteral("0")
            : QString::number(gsinfo.asNumber(QStringLiteral("GSNR")), 'f', 0);
        QInputDialog box;
        box.setWindowTitle(QStringLiteral("Vendaro"));
        box.setLabelText(
            core::Uebersetze(QStringLiteral("Gutschein Nr. (Letzt Nr. ")) + letzte + QStringLiteral("):"));
        box.setInputMode(QInputDialog::TextInput);
        if (vdsys::messages().runDialog(box, QStringLiteral("Gutschein Nr. Verkauf")) != QDialog::Accepted)
            return std::nullopt;
        const std::optional<qint64> nr = LiesGutscheinNummer(box.textValue());
        if (!nr) {
            Hinweis("Sie müssen eine gültige Gutscheinnummer eingeben!");
            continue;
        }
        // The voucher line is the last record; it is left out of the receipt check so that it does
        // not block its own number.
        kasse.last();
        const std::uint32_t zeile = kasse.recNo();
        if (gsinfo.seek(GsSchluessel(*nr)) || ImBelegVerkauft(kasse, double(*nr), zeile)) {
            Hinweis("Diese Gutscheinnummer wurde bereits ausgegeben!");
            continue;
        }
        // Positions on the voucher line before the write.
        kasse.goTo(zeile);
        xb::EditGuard g(kasse, xb::EditGuard::Mode::Edit);
        kasse.setNumber(QStringLiteral("GUTNR"), double(*nr));
        g.fertig();
        GutscheinEinloesung e;
        e.nummer = double(*nr);
        return e;
    }
}

std::optional<GutscheinEinloesung> GetGSNr(const QString& cKz, xb::Table& gsinfo, xb::Table& zahlung)
{
    if (cKz != QLatin1String("G"))
        return std::nullopt;
    for (;;) {
        QInputDialog box;
        box.setWindowTitle(QStringLiteral("Vendaro"));
        box.setLabelText(core::Uebersetze(QStringLiteral("Gutschein Nr.:")));
        box.setInputMode(QInputDialog::TextInput);
        if (vdsys::messages().runDialog(box, QStringLiteral("Gutschein Nr.")) != QDialog::Accepted)
            return std::nullopt;
        const std::optional<qint64> nr = LiesGutscheinNummer(box.textValue());
        if (!nr) {
            Hinweis("Sie müssen eine gültige Gutscheinnummer eingeben!");
            continue;
        }
        gsinfo.refresh();
        if (gsinfo.tag().compare(QLatin1String("GSNR"), Qt::CaseInsensitive) != 0)
            gsinfo.setTag(QStringLiteral("GSNR"));
        if (!gsinfo.seek(QString::number(*nr).rightJustified(10, QLatin1Char(' ')))) {
            Hinweis("Diese Gutscheinnummer gibt es nicht!");
            continue;
        }
        const double nummer = double(*nr);
        // Rest = WERT less the three redemptions less what this receipt's tender record already
        // redeems of the same number, rounded; e.g. WERT 50, EINWERT1 20 and a tender of 10 give
        // 20.
        const double rest
            = core::RundeBetrag(GutscheinRestwert(zahl(gsinfo, "WERT"), zahl(gsinfo, "EINWERT1"),
                                    zahl(gsinfo, "EINWERT2"), zahl(gsinfo, "EINWERT3"))
                - SummeFuerGutschein(zahlung, nummer));
        if (rest <= 0) {
            Hinweis("Diese Gutscheinnummer ist vollständig verbraucht!");
            continue;
        }
        GutscheinEinloesung e;
        e.nummer = nummer;
        e.restwert = rest;
        // A position above kZahlSlots means no slot is free: the voucher is still accepted, with
        // slot 0 in the result.
        const int p = GibZahlPos(zahlung, true);
        if (p <= kZahlSlots) {
            SchreibeSlotGutNr(zahlung, p, nummer);
            e.slot = p;
        }
        return e;
    }
}

std::optional<GutscheinEinloesung> GetGSNr(const QString& cKz)
{
    core::Tfokbhau* h = core::fokbhau();
    core::TdmKasse* dm = core::dmKasse();
    // A redemption needs the tender table open; a sale checks kasse.dbf further down.
    if (!h || !dm || !h->VAR_GUTVW || (cKz == QLatin1String("G") && !dm->tabZahl.active()))
        return std::nullopt;
    // GSINFO is opened when needed; if opening fails, the result is nullopt.
    if (!dm->GSTable.active() && !core::OeffneTabellen({ &dm->GSTable }, true))
        return std::nullopt;
    if (cKz == QLatin1String("P"))
        return dm->tabKasse.active() ? GutscheinNrVerkauf(dm->GSTable, dm->tabKasse) : std::nullopt;
    return GetGSNr(cKz, dm->GSTable, dm->tabZahl);
}

bool IstGutscheinZeile(
    const QString& gru, const QString& isbn, const QString& bez, const QString& mwst, const QString& gschgru)
{
    // When a voucher group is set, matching it is enough; otherwise the line must carry the fixed
    // text the posting writes.
    const QString gruppe = gschgru.trimmed();
    if (!gruppe.isEmpty() && gru.trimmed().compare(gruppe, Qt::CaseInsensitive) == 0)
        return true;
    static const QString kGutschein = QStringLiteral("Gutschein");
    return gru.trimmed().isEmpty() && isbn.trimmed() == kGutschein && bez.trimmed() == kGutschein
        && mwst.trimmed().isEmpty();
}

} // namespace till
