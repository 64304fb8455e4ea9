// The till screen: the article and customer lookups, and paying invoices and delivery notes
// (the dialogs are kb_rechbez.h; here the receipt lines they ask for).
#include "till/bildschirm/kb_kas.h"

#include "core/kb_dm.h"
#include "core/kb_geld.h"
#include "core/kb_hau.h"
#include "core/kb_kvardat.h"
#include "core/kb_tabellen.h"
#include "core/kb_tabhilfen.h"
#include "core/kb_uebersichten.h"
#include "core/lib2.h"
#include "system/message_service.h"
#include "till/bildschirm/kb_rechbez.h"
#include "till/regeln/kas_rechbez.h"
#include "till/regeln/kas_regeln.h"
#include "xbase/error.h"
#include "xbase/table.h"

#include <QGroupBox>
#include <QLineEdit>

namespace till {
namespace {

// True only for the two payment kinds, invoice and delivery note; the customer lookup uses it to
// refuse a change once such a receipt shows a total.
bool IstZahlung(int art)
{
    return art == kKassArtRechBez || art == kKassArtLiefBez;
}

// Writes the field only if the table has it, so a missing field is skipped without an error; the
// overload below does the same for numbers.
void Setz(xb::Table& t, const char* feld, const QString& wert)
{
    if (t.hasField(QString::fromLatin1(feld)))
        t.setString(QString::fromLatin1(feld), wert);
}

void Setz(xb::Table& t, const char* feld, double wert)
{
    if (t.hasField(QString::fromLatin1(feld)))
        t.setNumber(QString::fromLatin1(feld), wert);
}

// The line being entered (not yet confirmed) gives way to an empty one, so that nothing the
// cashier had begun to type is carried into the payment's lines.
void EingabeZeileLeeren(xb::Table& k)
{
    if (!k.isEmpty()) {
        k.last();
        // A last record whose LASTREV is 0 counts as the unconfirmed entry line and is deleted; a
        // confirmed line is kept.
        if (k.asNumber(QStringLiteral("LASTREV")) == 0)
            k.deleteRecord();
    }
    // The new empty record is posted unless the table is already browsing, and the cursor is left
    // on it for the caller's edit.
    k.append();
    if (k.state() != xb::Table::State::Browse)
        k.post();
    k.last();
}

// Gives an empty currency code when the till module or its KVARDAT table is not open.
QString Wkz1()
{
    core::TdmKasse* dm = core::dmKasse();
    return dm && dm->tabVardat.active() ? core::Kvardat(dm->tabVardat).WKZ1().trimmed() : QString();
}

} // namespace

void Tfokbkas::btArtikelClick()
{
    core::TArtUeb* fenster = core::ArtUeb();
    // Nothing happens while the article field is disabled, so the lookup cannot fill a line that
    // may not be edited.
    if (!fenster || !EditArtWg->isEnabled())
        return;
    const bool gewaehlt = core::UebersichtZeigen(fenster);
    xb::Table& art = fenster->Tabelle();
    if (gewaehlt && art.active() && !art.isEmpty() && !art.eof()) {
        EditArtWg->setText(art.asString(QStringLiteral("ARNR")).trimmed());
        EingabenUebernehmen();
        EditArtWgExit();
        // The price of the chosen article is next; its exit has run.
        xb::Table& k = core::dmKasse()->tabKasse;
        k.last();
        // The focus moves to the price only when the exit left an article number on the line and
        // did not itself put the focus back on the article field.
        if (!k.asString(QStringLiteral("ISBN")).trimmed().isEmpty() && focusWidget() != EditArtWg) {
            keinExit_ = true;
            EditVk->setFocus(Qt::OtherFocusReason);
            keinExit_ = false;
        }
        return;
    }
    // A cancelled or empty lookup only returns the focus to the article field.
    EditArtWg->setFocus(Qt::OtherFocusReason);
}

void Tfokbkas::Kundenauswhlen1Click()
{
    core::Tfokbhau* h = core::fokbhau();
    core::TdmKasse* dm = core::dmKasse();
    if (!h || !dm)
        return;
    // On an invoice or delivery-note payment with a nonzero total the customer is fixed.
    if (GezeigtesTotal() != 0 && IstZahlung(beleg.nKassArt))
        return;
    core::TKundUeb* fenster = core::KundUeb();
    const bool gewaehlt = core::UebersichtZeigen(fenster);
    xb::Table& kunden = dm->KundTable;
    if (gewaehlt && kunden.active() && !kunden.isEmpty() && !kunden.eof()) {
        // The search cursor follows the choice.
        try {
            if (dm->KundSuch.active()) {
                core::SetzIndex(dm->KundSuch, kunden.tag(), QStringLiteral("Kasse"));
                dm->KundSuch.goTo(kunden.recNo());
            }
        } catch (const xb::XBaseError&) {
        }
        h->VAR_KUNDE = kunden.asString(QStringLiteral("SORTNR")).trimmed();
        // GRAB is the overall discount; a table without it gives 0.
        beleg.nRabGes = kunden.hasField(QStringLiteral("GRAB")) ? kunden.asNumber(QStringLiteral("GRAB")) : 0;
        btPosOkClick();
        ShowTotal(true, false);
    } else if (!h->VAR_KUNDE.isEmpty()) {
        if (core::FrageJaNeinVorgabeNein(QStringLiteral("Kundenauswahl"),
                core::Uebersetze(QStringLiteral("Soll dieser Kunde wirklich aus dem Beleg gelöscht werden?")))
            == core::IDYES) {
            h->VAR_KUNDE.clear();
            beleg.nRabGes = 0;
            btPosOkClick();
            ShowTotal(true, false);
        }
    }
    // Runs on every path, including a declined removal, so the customer display and the focus are
    // always refreshed.
    AktiverKunde();
    FokusMenge();
}

void Tfokbkas::KassArtRechBezClick()
{
    if (core::Tfokbhau* h = core::fokbhau())
        h->VAR_KUNDE.clear();
    // The kind goes back to a plain receipt before the dialog, so a cancelled dialog leaves no
    // payment kind behind; each Uebernehmen method sets its own.
    beleg.nKassArt = kKassArtBon;
    if (TRechBez* d = RechBez())
        vdsys::messages().runDialog(*d, d->objectName());
    FokusMenge();
}

void Tfokbkas::KassArtLiefBezClick()
{
    if (core::Tfokbhau* h = core::fokbhau())
        h->VAR_KUNDE.clear();
    beleg.nKassArt = kKassArtBon;
    if (TLiefBez* d = LiefBez())
        vdsys::messages().runDialog(*d, d->objectName());
    FokusMenge();
}

bool Tfokbkas::RechBezUebernehmen(double nr, const QString& kunde, double betrag, bool manuell)
{
    core::Tfokbhau* h = core::fokbhau();
    core::TdmKasse* dm = core::dmKasse();
    if (!h || !dm || !dm->tabKasse.active())
        return false;
    // The number is compared trimmed and upper-case, e.g. " k12 " becomes "K12" and must equal
    // SORTNR exactly.
    h->VAR_KUNDE = kunde.trimmed().toUpper();
    const int artVorher = beleg.nKassArt;
    beleg.nKassArt = kKassArtRechBez; // the customer's overall discount is not taken
    // On failure the customer is cleared, the earlier kind restored and the display refreshed, and
    // the receipt is left unchanged.
    if (!AktiverKunde()
        || dm->KundTable.asString(QStringLiteral("SORTNR")).trimmed().toUpper() != h->VAR_KUNDE) {
        h->VAR_KUNDE.clear();
        beleg.nKassArt = artVorher;
        AktiverKunde();
        return false;
    }
    beleg.nRabGes = 0;
    xb::Table& k = dm->tabKasse;
    EingabeZeileLeeren(k);
    // Written with no decimals, e.g. 4711.0 gives "Rechnung Nr. 4711 bezahlt".
    const QString nummer = QString::number(nr, 'f', 0);
    const QString text = QStringLiteral("Rechnung Nr. ") + nummer + QStringLiteral(" bezahlt");
    k.edit();
    Setz(k, "SOKZ", QStringLiteral("Rechbez"));
    Setz(k, "MENGE", 1.0);
    Setz(k, "VK", core::RundeBetrag(betrag));
    Setz(k, "BEZ", text);
    Setz(k, "ORGIBEZ", text);
    Setz(k, "KDNR", h->VAR_KUNDE);
    Setz(k, "RECHNR", nr);
    Setz(k, "WKZ", Wkz1());
    // ZEITEAN "M" marks a manually entered number, only when IstVersion(64) holds.
    if (manuell && core::IstVersion(64))
        Setz(k, "ZEITEAN", QStringLiteral("M"));
    k.post();
    ZeileAnzeigen();
    // ohneExit_ is set only for the confirmation, so later field changes run their exits again.
    ohneExit_ = true;
    btPosOkClick();
    ohneExit_ = false;
    return true;
}

extern bool gLieferscheinZeile; // kb_kas_zeilen.cpp

void Tfokbkas::LiefBezUebernehmen(const LieferscheinDaten& l)
{
    core::Tfokbhau* h = core::fokbhau();
    core::TdmKasse* dm = core::dmKasse();
    if (!h || !dm || !dm->tabKasse.active())
        return;
    beleg.nKassArt = kKassArtLiefBez;
    h->VAR_KUNDE = l.sortnr.trimmed().toUpper();
    beleg.nRabGes = l.grab;
    AktiverKunde();
    xb::Table& k = dm->tabKasse;
    const QString wkz = Wkz1();
    // The entry line is replaced only when there are items, so an empty note still sets the
    // customer and kind.
    if (!l.posten.empty())
        EingabeZeileLeeren(k);
    for (const LieferPosten& p : l.posten) {
        if (k.isEmpty())
            NeueLeereZeile();
        k.last();
        k.edit();
        Setz(k, "ISBN", p.anr);
        Setz(k, "MENGE", p.menge);
        Setz(k, "VK", p.bvk);
        Setz(k, "BEZ", p.bez);
        Setz(k, "ORGIBEZ", p.bez);
        Setz(k, "RABATT", p.lrab);
        Setz(k, "KDNR", h->VAR_KUNDE);
        Setz(k, "RECHNR", l.rnr);
        Setz(k, "WKZ", wkz);
        Setz(k, "MWST", p.mwkz);
        k.post();
        // Kept because the confirmation may move the cursor; the line is found again to mark it
        // with SOKZ "Liefbez" after it was printed as an article.
        const std::uint32_t zeile = k.recNo();
        ZeileAnzeigen();
        // Printed as an article line, then marked as the delivery note's.
        ohneExit_ = true;
        gLieferscheinZeile = true;
        btPosOkClick();
        gLieferscheinZeile = false;
        ohneExit_ = false;
        k.goTo(zeile);
        k.edit();
        Setz(k, "SOKZ", QStringLiteral("Liefbez"));
        k.post();
        // The next item edits the last record.
        k.last();
    }
    // The total is shown once, after all items.
    ShowTotal(true, false);
}

} // namespace till
