// The till screen: a new article for an unknown barcode. The entry "Artikel neu erfassen"
// (core/kb_arterfassung.h) completes it; OK hands the article back into the line that asked.
#include "till/bildschirm/kb_kas.h"

#include "core/kb_arterfassung.h"
#include "core/kb_dm.h"
#include "core/kb_kvardat.h"
#include "core/lib2.h"
#include "xbase/table.h"

#include <QLineEdit>
#include <QPointer>
#include <QTimer>

namespace till {

void Tfokbkas::NeuerArtikelOeffnen(const QString& arnr)
{
    core::TdmKasse* dm = core::dmKasse();
    if (!dm || !dm->tabKasse.active() || dm->tabKasse.isEmpty())
        return;
    dm->tabKasse.last();
    const std::uint32_t satz = dm->tabKasse.recNo();
    mengeVorArtikel_ = dm->tabKasse.asNumber(QStringLiteral("MENGE"));
    QPointer<Tfokbkas> kasse(this);
    core::TArtErfassung* f = core::ErzeugeArtErfassung(arnr, [kasse, satz](const QString& nr) {
        if (kasse)
            kasse->NeuerArtikelUebernehmen(nr, satz);
    });
    if (!f)
        return;
    artErfassung_ = f;
    connect(f, &core::TArtErfassung::geschlossen, this, [this](bool gespeichert) {
        artErfassung_ = nullptr;
        EnDisablePosEingabe(true);
        if (!gespeichert) {
            // Nothing was taken: the line stays in edit with an empty article field, which
            // gets the focus once the entry's frame is gone and the till active again.
            QTimer::singleShot(0, this, [this] {
                MengeZurueck();
                keinExit_ = true;
                EditArtWg->setFocus(Qt::OtherFocusReason);
                keinExit_ = false;
            });
        }
    });
    // Shown once the article field's exit has finished with the focus where it leaves it.
    QPointer<core::TArtErfassung> fenster(f);
    QTimer::singleShot(0, this, [this, fenster] {
        if (!fenster)
            return;
        EnDisablePosEingabe(false);
        core::ZeigeArtErfassung(fenster);
    });
}

void Tfokbkas::MengeZurueck()
{
    // The quantity typed before the scan stays: the till's activation after the entry's
    // closing took the quantity up-down's position instead.
    xb::Table* k = core::dmKasse() ? &core::dmKasse()->tabKasse : nullptr;
    if (!k || !k->active() || k->isEmpty())
        return;
    k->last();
    if (mengeVorArtikel_ != 0 && k->asNumber(QStringLiteral("MENGE")) != mengeVorArtikel_) {
        k->edit();
        k->setNumber(QStringLiteral("MENGE"), mengeVorArtikel_);
        k->post();
    }
    ZeileAnzeigen();
    cMerkMenge = EditMenge->text();
}

QWidget* Tfokbkas::ArtErfassungsFenster() const
{
    return artErfassung_.data();
}

void Tfokbkas::NeuerArtikelUebernehmen(const QString& arnr, std::uint32_t satz)
{
    core::TdmKasse* dm = core::dmKasse();
    if (!dm || !dm->tabKasse.active())
        return;
    xb::Table& k = dm->tabKasse;
    if (!k.isEmpty())
        k.last();
    if (k.isEmpty() || k.recNo() != satz) {
        // The receipt went on meanwhile (it cannot while the entry is open): the article is
        // stored, the cashier enters it again.
        core::Meldung(QStringLiteral("Artikel neu erfassen"),
            core::Uebersetze(QStringLiteral("Der Artikel %1 wurde gespeichert.")).arg(arnr));
        return;
    }
    MengeZurueck();
    ladeFelder_ = true;
    EditArtWg->setText(arnr);
    ladeFelder_ = false;
    EingabenUebernehmen();
    EditArtWgExit();
    const bool autoscan = dm->tabVardat.active() && core::Kvardat(dm->tabVardat).AUTOSCAN();
    cMerkMenge = EditMenge->text();
    keinExit_ = true;
    if (autoscan)
        EditArtWg->setFocus(Qt::OtherFocusReason);
    else
        FokusMenge();
    keinExit_ = false;
}

} // namespace till
