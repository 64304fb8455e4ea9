// The till screen: the entry fields of a line, POS OK, the running total and TOTAL.
#include "till/bildschirm/kb_kas.h"

#include "core/kb_dm.h"
#include "core/kb_geld.h"
#include "core/kb_hau.h"
#include "core/kb_kvardat.h"
#include "core/kb_tabhilfen.h"
#include "core/lib2.h"
#include "system/clock.h"
#include "till/druck/kas_druck.h"
#include "till/kas_dienste.h"
#include "till/regeln/kas_artikel.h"
#include "till/regeln/kas_preis.h"
#include "till/regeln/kas_rechbez.h"
#include "till/regeln/kas_regeln.h"
#include "till/regeln/kas_zahlregeln.h"
#include "xbase/table.h"

#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QLocale>
#include <QPushButton>
#include <QSignalBlocker>
#include <QSpinBox>

#include <cmath>

namespace till {
namespace {

xb::Table* kasse()
{
    core::TdmKasse* dm = core::dmKasse();
    return dm && dm->tabKasse.active() ? &dm->tabKasse : nullptr;
}

const QLocale& deutsch()
{
    static const QLocale l = [] {
        QLocale d(QLocale::German, QLocale::Germany);
        d.setNumberOptions(QLocale::OmitGroupSeparator);
        return d;
    }();
    return l;
}

// The currency text the price field shows after the price (KVARDAT wkz1).
QString Waehrung()
{
    core::TdmKasse* dm = core::dmKasse();
    return dm && dm->tabVardat.active() && !dm->tabVardat.isEmpty()
        ? core::Kvardat(dm->tabVardat).WKZ1().trimmed()
        : QString();
}

// The descriptor of a field of kasse.dbf (nullptr when the table has none of that name).
const xb::FieldDef* Feld(const xb::Table& k, const QString& name)
{
    const int i = k.fieldIndex(name);
    return i < 0 ? nullptr : &k.fields()[std::size_t(i)];
}

// The decimals of kasse.dbf's MENGE field: what a quantity keeps.
int MengenDezimalen(const xb::Table& k)
{
    const int i = k.fieldIndex(QStringLiteral("MENGE"));
    return i < 0 ? 3 : k.fields()[std::size_t(i)].decimals;
}

// A number as the cashier types it: decimal comma (a point is taken as well); empty is 0.
// The currency the price field shows behind the price is no part of it.
bool LiesZahl(const QString& text, double& wert)
{
    QString t = text.trimmed();
    const QString wkz = Waehrung();
    if (!wkz.isEmpty() && t.endsWith(wkz))
        t = t.chopped(wkz.size()).trimmed();
    if (t.isEmpty()) {
        wert = 0;
        return true;
    }
    t.replace(QLatin1Char('.'), QLatin1Char(','));
    bool ok = false;
    const double v = deutsch().toDouble(t, &ok);
    if (ok && std::isfinite(v))
        wert = v;
    return ok && std::isfinite(v);
}

// The amount of the current line, by the one rule of the foot, the printing and the posting.
double Preis(Preisfindung& preis, const xb::Table& k)
{
    return preis.PosPreisZeile(k, k.asNumber(QStringLiteral("RABATT")), k.asNumber(QStringLiteral("VK")),
        k.asNumber(QStringLiteral("MENGE")));
}

} // namespace

// POS OK confirms an item of a delivery note being paid, as the note gives it (set by the
// delivery-note payment around its POS OK, kb_kas_rechbez.cpp).
bool gLieferscheinZeile = false;

// ---------------------------------------------------------------- fields and the current line

void Tfokbkas::ZeileAnzeigen()
{
    xb::Table* k = kasse();
    ladeFelder_ = true;
    if (!k || k->isEmpty()) {
        for (QLineEdit* e : { EditMenge, EditArtWg, EditVk, EditRabatt })
            e->clear();
    } else {
        EditMenge->setText(MengenText(k->asNumber(QStringLiteral("MENGE")), MengenDezimalen(*k)));
        EditArtWg->setText(k->asString(QStringLiteral("ISBN")).trimmed());
        // The price shows its currency, except while it is being edited.
        EditVk->setText(PreisText(k->asNumber(QStringLiteral("VK")), Waehrung(), EditVk->hasFocus()));
        EditRabatt->setText(RabattText(k->asNumber(QStringLiteral("RABATT"))));
    }
    ladeFelder_ = false;
}

void Tfokbkas::EingabenUebernehmen()
{
    xb::Table* k = kasse();
    if (!k || ladeFelder_)
        return;
    if (k->state() != xb::Table::State::Browse)
        k->post();
    if (k->isEmpty())
        return;
    struct Zahlfeld {
        QLineEdit* edit;
        const char* feld;
    };
    bool geaendert = false;
    double werte[3] = {};
    const Zahlfeld zahlfelder[] = { { EditMenge, "MENGE" }, { EditVk, "VK" }, { EditRabatt, "RABATT" } };
    const int mengenDezimalen = MengenDezimalen(*k);
    for (int i = 0; i < 3; ++i) {
        const QString name = QString::fromLatin1(zahlfelder[i].feld);
        const QString text = zahlfelder[i].edit->text();
        if (!LiesZahl(text, werte[i])) {
            // Bad input loses nothing: the line keeps its value and the field shows it again.
            core::Meldung(
                QStringLiteral("Kasse"), QStringLiteral("\"%1\" ist keine gültige Zahl.").arg(text));
            werte[i] = k->asNumber(name);
        } else if (const xb::FieldDef* fd = Feld(*k, name);
                   fd && fd->isNumeric() && !PasstInFeld(werte[i], fd->width, fd->decimals)) {
            // Too large for the line: said in the cashier's words, the line keeps its value.
            static const char* const namen[] = { "Die Menge", "Der Preis", "Der Rabatt" };
            core::Meldung(QStringLiteral("Kasse"),
                core::Uebersetze(
                    QStringLiteral("%1 \"%2\" ist zu groß; höchstens %3 passt in die Kassenzeile. "
                                   "Bitte geben Sie einen kleineren Wert ein."))
                    .arg(QString::fromUtf8(namen[i]), text.trimmed(),
                        MengenText(GroessterFeldwert(fd->width, fd->decimals), fd->decimals)));
            werte[i] = k->asNumber(name);
        } else if (i == 0 && Nachkommastellen(text) > mengenDezimalen) {
            // A quantity is kept as typed or not at all: never rounded without a word.
            core::Meldung(QStringLiteral("Kasse"),
                mengenDezimalen == 0
                    ? QStringLiteral("Die Menge \"%1\" hat Nachkommastellen; sie muss eine ganze Zahl sein.")
                          .arg(text)
                    : QStringLiteral("Die Menge \"%1\" hat mehr als %2 Nachkommastellen.")
                          .arg(text)
                          .arg(mengenDezimalen));
            werte[i] = k->asNumber(name);
        }
        geaendert = geaendert || werte[i] != k->asNumber(name);
    }
    const QString isbn = EditArtWg->text().trimmed();
    geaendert = geaendert || isbn != k->asString(QStringLiteral("ISBN")).trimmed();
    if (geaendert) {
        try {
            KassZeile z = KassZeile::Lesen(*k);
            z.MENGE = werte[0];
            z.VK = werte[1];
            z.RABATT = werte[2];
            // Another article: what the former one set on the line is set anew by the entry.
            NeueArtikelEingabe(z, isbn);
            z.Schreiben(*k);
        } catch (const std::exception& e) {
            if (k->state() != xb::Table::State::Browse)
                k->cancel();
            core::Meldung(QStringLiteral("Kasse"), core::Uebersetze(KassenFehlerText(e)));
        }
    }
    ZeileAnzeigen();
}

void Tfokbkas::FeldBetreten(QWidget* f)
{
    if (f == EditMenge) {
        EditMengeEnter();
        return;
    }
    cNumField = f == EditArtWg ? QStringLiteral("isbn")
        : f == EditVk          ? QStringLiteral("vk")
                               : QStringLiteral("rabatt");
    if ((f == EditVk || f == EditRabatt) && EditArtWg->text().trimmed().isEmpty()) {
        core::Meldung(QStringLiteral("Vendaro"),
            core::Uebersetze(QStringLiteral("Diese Artikelnummer/Warengruppe exisitiert nicht, Vorgang "
                                            "abgebrochen!")));
        // The line is discarded; the focus goes to the quantity field (entering the price field
        // again would only repeat the message).
        btClearClick();
        return;
    }
    btGut->setEnabled(false);
    btGratis->setEnabled(true);
    laZurText->hide();
    laZurueck->hide();
    if (f == EditVk) {
        // The price is edited without its currency.
        ladeFelder_ = true;
        double vk = 0;
        if (LiesZahl(EditVk->text(), vk))
            EditVk->setText(PreisText(vk, Waehrung(), true));
        ladeFelder_ = false;
    }
    // Whatever way the field was entered, what the cashier types replaces what it shows.
    if (auto* e = qobject_cast<QLineEdit*>(f))
        e->selectAll();
}

void Tfokbkas::FeldVerlassen(QWidget* f)
{
    if (ladeFelder_)
        return;
    if (f == EditMenge)
        cMerkMenge = EditMenge->text();
    EingabenUebernehmen();
    if (f == EditArtWg)
        WerbetextAnhalten();
    if (f == EditArtWg && !keinExit_) {
        // A focus that goes nowhere (the screen being taken down, the focus cleared) is no
        // cashier leaving the field: the entry is recognised without a word.
        stillesExit_ = QApplication::focusWidget() == nullptr;
        EditArtWgExit();
        stillesExit_ = false;
    }
}

void Tfokbkas::NeueLeereZeile()
{
    core::TdmKasse* dm = core::dmKasse();
    if (!dm || !dm->tabKasse.active())
        return;
    dm->tabKasse.append();
    if (dm->tabKasse.state() != xb::Table::State::Browse)
        dm->tabKasse.post();
    dm->tabKasse.last();
    ZeileAnzeigen();
}

void Tfokbkas::FokusMenge()
{
    if (!EditMenge->isEnabled())
        return;
    if (EditMenge->hasFocus()) {
        // The field is entered again without being left: what it holds is kept.
        cMerkMenge = EditMenge->text();
        EditMengeEnter();
        return;
    }
    EditMenge->setFocus(Qt::OtherFocusReason);
    // Outside an active window no focus event comes; the entry runs all the same, and counts
    // as the field's entry when the window becomes active (it would set the quantity anew).
    if (!EditMenge->hasFocus()) {
        if (QWidget* alt = betreten_; alt && alt != EditMenge) {
            betreten_ = nullptr;
            const bool exitVorher = keinExit_;
            keinExit_ = true;
            FeldVerlassen(alt);
            keinExit_ = exitVorher;
        }
        betreten_ = EditMenge;
        EditMengeEnter();
    }
}

void Tfokbkas::EditMengeEnter()
{
    EditMenge->selectAll();
    {
        const QSignalBlocker sperre(udMenge);
        udMenge->setValue(cMerkMenge.isEmpty() ? 1 : int(std::trunc([&] {
            double v = 1;
            return LiesZahl(cMerkMenge, v) ? v : 1.0;
        }())));
        udAlt_ = udMenge->value();
    }
    cNumField = QStringLiteral("menge");
    btGut->setEnabled(true);
    btGratis->setEnabled(true);
    btTotal->setEnabled(!beleg.lKassKopf);
    MenueZustand();
    xb::Table* k = kasse();
    if (k && k->isEmpty())
        NeueLeereZeile();
    SetzFTastenDerKasse(false);
    WerbetextVorbereiten();
    AktiverKunde();
    if (k && !k->isEmpty()) {
        k->last();
        if (cMerkMenge.isEmpty()) {
            k->edit();
            k->setNumber(QStringLiteral("MENGE"), udMenge->value());
            k->post();
        }
        ZeileAnzeigen();
    }
    cMerkMenge.clear();
    EditMenge->selectAll();
}

void Tfokbkas::UpDownGeaendert(int wert)
{
    const int schritt = wert - udAlt_;
    udAlt_ = wert;
    xb::Table* k = kasse();
    if (!k || k->isEmpty() || schritt == 0)
        return;
    EingabenUebernehmen();
    k->last();
    k->edit();
    k->setNumber(QStringLiteral("MENGE"), k->asNumber(QStringLiteral("MENGE")) + schritt);
    k->post();
    ZeileAnzeigen();
}

void Tfokbkas::btClearClick()
{
    xb::Table* k = kasse();
    if (!EditMenge->isEnabled() || !k)
        return;
    keinExit_ = true;
    if (!k->isEmpty()) {
        if (k->state() != xb::Table::State::Browse)
            k->cancel();
        k->last();
        k->deleteRecord();
    }
    NeueLeereZeile();
    cMerkMenge.clear();
    FokusMenge();
    keinExit_ = false;
}

void Tfokbkas::btSchnellClick()
{
    lSchnellScan = !lSchnellScan;
    SchnellCaption();
    FokusMenge();
}

// ---------------------------------------------------------------- POS OK

void Tfokbkas::StarteTseWennNoetig()
{
    KasDienste& d = kasDienste();
    if (BuchungOffen())
        return; // no transaction of a new receipt before the unfinished posting is finished
    const double nr = d.buchung->VarNummer(false);
    if (!d.tse->HatTransaktion(nr))
        d.tse->StartTrans(QStringLiteral("RECEIPT"), 0, nr);
    else if (d.tse->nRevCount() == 0 && !d.tse->HatOffeneTransaktion())
        d.tse->TransaktionAufnehmen(nr); // started before the till ended, none held since
}

bool Tfokbkas::TagNimmtBelege()
{
    const core::Tfokbhau* h = core::fokbhau();
    if (!h || !h->lTagGesendet)
        return true;
    core::Meldung(QStringLiteral("Kasse"),
        core::Uebersetze(QStringLiteral(
            "Der Kassenabschluss des Tages ist gesendet, der Tag aber noch nicht ins Archiv verschoben. "
            "Neue Belege sind erst möglich, wenn der Kassenabschluss beendet ist: führen Sie ihn erneut "
            "durch oder starten Sie die Kasse neu.")));
    return false;
}

void Tfokbkas::btPosOkClick()
{
    xb::Table* k = kasse();
    if (!k || k->isEmpty())
        return;
    if (!BuchungOffen() && !TagNimmtBelege()) {
        FokusMenge();
        return;
    }
    EingabenUebernehmen();
    k->last();
    if (!ohneExit_ && (k->asNumber(QStringLiteral("MENGE")) == 0 || k->asNumber(QStringLiteral("VK")) == 0)) {
        EditArtWgExit();
        k->last();
    }
    switch (PruefeZeile(k->asString(QStringLiteral("ISBN")), k->asString(QStringLiteral("GRU")),
        k->asString(QStringLiteral("MWST")),
        gLieferscheinZeile ? QStringLiteral("Liefbez") : k->asString(QStringLiteral("SOKZ")),
        k->asNumber(QStringLiteral("VK")))) {
    case ZeilenPruefung::Leer:
        return;
    case ZeilenPruefung::OhneArtikel:
        // The line stays as typed, for the cashier to give it an article or discard it.
        core::Meldung(
            QString::fromUtf8(kOhneArtikelTitel), core::Uebersetze(QString::fromUtf8(kOhneArtikelText)));
        keinExit_ = true;
        EditArtWg->setFocus(Qt::OtherFocusReason);
        keinExit_ = false;
        return;
    case ZeilenPruefung::Buchbar:
        break;
    }
    if (ZehntesMwstKz(*k)) {
        // The receipt's VAT table has nine slots: the line stays for the cashier to change.
        core::Meldung(
            QString::fromUtf8(kZehntesMwstKzTitel), core::Uebersetze(QString::fromUtf8(kZehntesMwstKzText)));
        return;
    }
    StarteTseWennNoetig();
    // A confirmed line carries at least 1, so that a failed TSE never makes it look unconfirmed.
    k->edit();
    k->setNumber(QStringLiteral("LASTREV"), std::max(1, kasDienste().tse->nRevCount()));
    k->post();
    ShowTotal(false, true);
    NeueLeereZeile();
    keinExit_ = true;
    FokusMenge();
    keinExit_ = false;
}

// ---------------------------------------------------------------- running total

void Tfokbkas::DruckePos(bool fortsetzung)
{
    // The printing echoes the line to lbBonVor and clears lKassKopf once the header is out.
    const bool kopf = beleg.lKassKopf;
    kasDienste().druck->MantelDruck(QStringLiteral("POS"), false, fortsetzung);
    if (kopf || beleg.lKassKopf) {
        // The first printed line opens the receipt.
        beleg.lKassKopf = false;
        MenueZustand();
        btTotal->setEnabled(true);
    }
}

void Tfokbkas::ShowTotal(bool lAlle, bool lDru)
{
    xb::Table* k = kasse();
    if (!k)
        return;
    if (core::IstVersion(72) || laTotal->text().trimmed().isEmpty() || GezeigtesTotal() == 0)
        lAlle = true;
    const std::uint32_t aktuell = k->recNo();
    core::TdmKasse* dm = core::dmKasse();
    Preisfindung preis(PreisTabellen::AusModul(*dm),
        PreisEinstellungen::Lesen(dm->tabVardat, dm->VardatTable, core::fokbhau()), vdsys::activeClock());
    Summe s;
    if (lAlle) {
        k->last();
        // The last line is the one being entered: it counts only once it is confirmed.
        const std::uint32_t eingabe
            = (!k->isEmpty() && k->asNumber(QStringLiteral("LASTREV")) == 0) ? k->recNo() : 0;
        for (k->first(); !k->isEmpty() && !k->eof(); k->next()) {
            if (k->recNo() != eingabe
                && ZaehltMit(k->asNumber(QStringLiteral("MENGE")), k->asNumber(QStringLiteral("VK"))))
                AddiereZeile(s, Preis(preis, *k), beleg.nRabGes, false);
        }
        beleg.nRabBetr = s.rabBetr;
    } else {
        s.total = beleg.vTotal;
        s.anzahl = beleg.nPos;
        s.rabBetr = beleg.nRabBetr;
        k->last();
        if (ZaehltMit(k->asNumber(QStringLiteral("MENGE")), k->asNumber(QStringLiteral("VK"))))
            AddiereZeile(s, Preis(preis, *k), beleg.nRabGes, true);
        beleg.nRabBetr = s.rabBetr;
    }
    if (aktuell)
        k->goTo(aktuell);
    // Variant 72 shows and takes payment of the total in cash rounding (any other: unchanged).
    beleg.vTotal = RundenHolland(core::RundeBetrag(s.total), core::IstVersion(72) ? 72 : 0);
    beleg.nPos = s.anzahl;
    laPos->setText(QString::number(s.anzahl));
    laTotal->setText(Betragstext(beleg.vTotal));
    if (lDru)
        DruckePos(false);
}

// ---------------------------------------------------------------- TOTAL

void Tfokbkas::btTotalClick()
{
    if (BuchungOffen()) {
        // A posting that failed is finished first; only then does a new receipt begin.
        if (OffeneBuchungFortsetzen())
            FokusMenge();
        return;
    }
    xb::Table* k = kasse();
    if (!k)
        return;
    EingabenUebernehmen();
    if (!k->isEmpty()) {
        k->last();
        const bool artikel = !k->asString(QStringLiteral("ISBN")).trimmed().isEmpty();
        const double mal = k->asNumber(QStringLiteral("MENGE")) * k->asNumber(QStringLiteral("VK"));
        if (artikel && mal != 0) {
            btPosOkClick();
            k->last();
            // A line POS OK refused stays for the cashier: the receipt is not closed past it.
            if (k->asNumber(QStringLiteral("LASTREV")) == 0
                && !k->asString(QStringLiteral("ISBN")).trimmed().isEmpty())
                return;
        } else if (artikel) {
            core::Meldung(QStringLiteral("Kassier-Fehler"),
                core::Uebersetze(QStringLiteral("Die Position wurde nicht vollständig erfasst")));
            keinExit_ = true;
            EditVk->setFocus(Qt::OtherFocusReason);
            keinExit_ = false;
        }
    }
    TOTAL1Click();
}

void Tfokbkas::TOTAL1Click()
{
    core::TdmKasse* dm = core::dmKasse();
    xb::Table* k = kasse();
    if (!dm || !k)
        return;
    EingabenUebernehmen();
    // The receipt's delivery notes are held from here until their payment is posted or left
    // (when this function returns), so that no other till takes the payment of one of them
    // meanwhile; each is read afresh under its lock. A note that cannot be paid leaves the
    // receipt open (its line or the whole receipt is then cancelled).
    LieferscheinSperren lieferscheine;
    if (beleg.nKassArt == kKassArtLiefBez) {
        double nr = 0;
        const LieferscheinSperren::Stand st = lieferscheine.Nehmen(*k, dm->LS1Table, &nr);
        if (st != LieferscheinSperren::Stand::Frei) {
            const QString n = QString::number(nr, 'f', 0);
            core::Meldung(QStringLiteral("Lieferschein bezahlen"),
                st == LieferscheinSperren::Stand::AndereKasse
                    ? core::Uebersetze(
                        QStringLiteral("Der Lieferschein Nr. %1 wird gerade an einer anderen Kasse "
                                       "bezahlt. Bitte warten Sie, bis die Zahlung dort abgeschlossen "
                                       "ist, und drücken Sie TOTAL erneut, oder stornieren Sie den "
                                       "offenen Beleg."))
                          .arg(n)
                    : core::Uebersetze(
                        QStringLiteral("Der Lieferschein Nr. %1 kann nicht mehr bezahlt werden: er "
                                       "wurde inzwischen bezahlt (an einer anderen Kasse) oder "
                                       "gelöscht. Bitte stornieren Sie den offenen Beleg."))
                          .arg(n));
            FokusMenge();
            return;
        }
    }
    if (!BuchungOffen() && !TagNimmtBelege()) {
        FokusMenge();
        return;
    }
    StarteTseWennNoetig();
    // The receipt's lines go to the disk before any tender is taken: from here on a power cut
    // leaves the receipt to be finished at the next opening, not lost after it was paid.
    k->commit();
    ShowTotal(true, false);
    const double total = beleg.vTotal;
    xb::Table& z = dm->tabZahl;
    if (z.active()) {
        if (z.isEmpty())
            z.append();
        else
            z.edit();
        z.setNumber(QStringLiteral("TOTAL"), total);
        z.post();
    }
    nTotalWkz1 = total;
    EnDisablePosEingabe(false);
    btGut->setEnabled(false);
    btGratis->setEnabled(false);

    KasDienste& d = kasDienste();
    switch (WegDesTotals(total)) {
    case TotalWeg::Zahlung:
    case TotalWeg::Rueckzahlung: {
        d.display->DispData(DisplayZeile(DisplayText::Gesamt, total, core::IstVersion(72)), DisplayLeer());
        // The payment dialog finishes a paid receipt itself, the next receipt included; its
        // total is then empty. Left unpaid, the receipt goes back to the line entry.
        bool bezahlt = false;
        if (total < 0) {
            d.zahlung->ZahlVerarb(0, total);
            bezahlt = InCent(d.zahlung->Total()) == 0;
        } else {
            laZurueck->setText(Betragstext(0));
            bezahlt = d.zahlung->Bezahlen(total);
        }
        if (bezahlt) {
            laTotal->clear();
        } else if (BuchungOffen()) {
            BuchungOffenHalten(); // the posting failed: finished with TOTAL before anything else
        } else {
            // The total of the lines again (what a cancelled dialog shows as well; after a
            // failed posting the dialog shows what was still due).
            ShowTotal(true, false);
            EnDisablePosEingabe(true);
            btGut->setEnabled(true);
            btGratis->setEnabled(true);
            keinExit_ = true;
            FokusMenge();
            keinExit_ = false;
        }
        break;
    }
    case TotalWeg::Direkt:
        laTotal->clear();
        d.druck->MantelDruck(QStringLiteral("FUSS"));
        try {
            d.buchung->KassBuchen(QStringLiteral("Kassieren"), QString());
        } catch (const std::exception& e) {
            BuchungFehlgeschlagen(e);
            break;
        }
        d.druck->MantelDruck(QStringLiteral("FUSSTSE"), true);
        NaechsterBeleg();
        break;
    }
}

} // namespace till
