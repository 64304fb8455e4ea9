// The till screen: leaving the article field. The article entry (kas_artikel.h) recognises
// and prices the line; the screen writes it back and does what the result asks of it.
#include "till/bildschirm/kb_kas.h"

#include "core/kb_dm.h"
#include "core/kb_hau.h"
#include "core/kb_uebersichten.h"
#include "core/lib2.h"
#include "system/clock.h"
#include "till/regeln/kas_artikel.h"
#include "xbase/table.h"

#include <QLabel>
#include <QLineEdit>
#include <QSignalBlocker>
#include <QSpinBox>

namespace till {

void Tfokbkas::EditArtWgExit()
{
    core::TdmKasse* dm = core::dmKasse();
    core::Tfokbhau* h = core::fokbhau();
    if (!dm || !h || !dm->tabKasse.active() || dm->tabKasse.isEmpty())
        return;
    xb::Table& k = dm->tabKasse;
    k.last();
    if (k.asString(QStringLiteral("ISBN")).trimmed().isEmpty())
        return;
    Preisfindung preis(PreisTabellen::AusModul(*dm),
        PreisEinstellungen::Lesen(dm->tabVardat, dm->VardatTable, h), vdsys::activeClock());
    ArtDialoge dialoge;
    dialoge.neuerArtikel = [this](const QString& arnr) { NeuerArtikelOeffnen(arnr); };
    // An unknown barcode given to an existing article: the article lookup picks it.
    dialoge.artikelAuswahl = [] {
        core::TArtUeb* fenster = core::ArtUeb();
        if (!core::UebersichtZeigen(fenster) || fenster->Tabelle().isEmpty() || fenster->Tabelle().eof())
            return QString();
        return fenster->Tabelle().asString(QStringLiteral("ARNR")).trimmed();
    };
    ArtikelErfassung erfassung(preis, dialoge);
    KassZeile zeile = KassZeile::Lesen(k);
    // The entry works on a copy: the customer, the overall discount and the barcode row's list
    // and content are taken over after it, and nothing when the voucher prompt is cancelled.
    BelegZustand b = beleg;
    b.kunde = h->VAR_KUNDE;
    const ArtErgebnis r = erfassung.EditArtWgExit(zeile, b);
    zeile.Schreiben(k);
    // A voucher sold under voucher management needs its number before the price is typed.
    if (r.lGutscheinNr && h->VAR_GUTVW && zeile.GUTNR == 0 && !GutscheinNummerFragen())
        return;
    h->VAR_KUNDE = b.kunde;
    beleg.nRabGes = b.nRabGes;
    beleg.cBCPliste = b.cBCPliste;
    beleg.nBCInhalt = b.nBCInhalt;
    ZeileAnzeigen();
    if (r.lUpDownEins) {
        const QSignalBlocker sperre(udMenge);
        udMenge->setValue(1);
        udAlt_ = 1;
    }
    if (!r.cArtikelLabel.isEmpty())
        laArtikel->setText(r.cArtikelLabel);
    if (r.lKundeGeaendert)
        AktiverKunde();
    if (r.erkannt == ArtErkannt::Suche && !stillesExit_) {
        // Unknown: said so, as the till's other refusals are; the entry stays for the cashier
        // to correct, the search table is on it for the lookup.
        core::Meldung(QStringLiteral("Vendaro"),
            core::Uebersetze(
                QStringLiteral("Die Artikelnummer/Warengruppe \"%1\" gibt es nicht. Bitte korrigieren "
                               "Sie die Eingabe oder wählen Sie den Artikel mit \"Artikel\" aus."))
                .arg(zeile.ISBN.trimmed()));
    }
    switch (r.fokus) {
    case ArtFokus::Menge:
        keinExit_ = true;
        FokusMenge();
        keinExit_ = false;
        break;
    case ArtFokus::ArtWg:
        EditArtWg->setFocus(Qt::OtherFocusReason);
        break;
    case ArtFokus::Vk:
        // The price field is next (when the key that left the article field already took the
        // focus there, nothing changes); the article field's exit has just run.
        keinExit_ = true;
        EditVk->setFocus(Qt::OtherFocusReason);
        keinExit_ = false;
        break;
    case ArtFokus::Bleibt:
        break;
    }
}

} // namespace till
