// The till screen: taking up a receipt that an interruption (crash, power loss) left open.
//
// The first showing finds KVARDAT inprogress above 0: kasse.dbf and zahlung.dbf are kept as
// they are, the day's journal is opened, every confirmed line is printed again (the first in
// continuation mode, which takes up the open TSE transaction), and a line that was typed but
// never confirmed becomes the entry line again: it is neither counted nor printed, and the
// cashier confirms or clears it. Tenders already given stay in zahlung.dbf.
//
// A posting under way (its progress record in the local folder) is finished instead, without
// the payment dialog, and a new receipt begins.
#include "till/bildschirm/kb_kas.h"

#include "core/kb_dm.h"
#include "core/kb_hau.h"
#include "core/kb_kvardat.h"
#include "core/kb_tabhilfen.h"
#include "core/lib2.h"
#include "till/buchung/kas_buchung_lauf.h"
#include "till/kas_dienste.h"
#include "till/kas_tabellen.h"
#include "till/regeln/kas_regeln.h"
#include "xbase/table.h"

#include <QDir>
#include <QLabel>
#include <QLocale>
#include <QPushButton>
#include <exception>

#include <vector>

namespace till {

void Tfokbkas::WiederherstellungAusfuehren(double inProgress)
{
    core::TdmKasse* dm = core::dmKasse();
    core::Tfokbhau* h = core::fokbhau();
    if (!dm || !h)
        return;
    core::Meldung(QStringLiteral("Fehler durch fehlerhaften Belegabschluß"),
        core::Uebersetze(QStringLiteral("Der Beleg Nr. %1 wurde nicht vollständig abgeschlossen."))
                .arg(QString::number(inProgress, 'f', 0))
            + QStringLiteral("\r\n")
            + core::Uebersetze(QStringLiteral("Bitte schließen Sie den Beleg jetzt ab!")));

    // The receipt tables as they are (found in the local folder whatever the case of their
    // names); a missing one is created empty.
    const struct {
        xb::Table& t;
        const char* datei;
        const char* liste;
    } belegTabellen[] = { { dm->tabKasse, kKasseDatei, "Kasse" }, { dm->tabZahl, kZahlungDatei, "Zahlung" } };
    for (const auto& b : belegTabellen) {
        const QString datei = QString::fromLatin1(b.datei);
        QString gefunden;
        for (const QString& e : QDir(h->VAR_LOKALPFAD).entryList(QDir::Files))
            if (e.compare(datei, Qt::CaseInsensitive) == 0)
                gefunden = e;
        if (gefunden.isEmpty()) {
            TempTableErzeugen(QString::fromLatin1(b.liste));
            continue;
        }
        b.t.close();
        b.t.setDatabaseName(h->VAR_LOKALPFAD);
        b.t.setTableName(gefunden);
        if (!core::OeffneTabellen({ &b.t }, true))
            return;
    }
    KasRegErzeugen(false, h->VAR_NETZ ? QString() : QStringLiteral("LOKAL"), QString());
    xb::Table& k = dm->tabKasse;
    if (!k.active())
        return;

    std::vector<std::uint32_t> satz;
    std::vector<ZeilenStand> zeilen;
    for (k.first(); !k.isEmpty() && !k.eof(); k.next()) {
        satz.push_back(k.recNo());
        zeilen.push_back({ k.asString(QStringLiteral("ISBN")), k.asNumber(QStringLiteral("MENGE")),
            k.asNumber(QStringLiteral("VK")), k.asNumber(QStringLiteral("LASTREV")) });
    }
    const WiederherstellungsPlan plan = PlaneWiederherstellung(zeilen);

    for (auto it = plan.entfernen.rbegin(); it != plan.entfernen.rend(); ++it) {
        k.goTo(satz[std::size_t(*it)]);
        k.deleteRecord();
    }

    // Reprint: the first confirmed line in continuation mode, then the others.
    bool erste = true;
    for (int i : plan.nachdruck) {
        k.goTo(satz[std::size_t(i)]);
        DruckePos(erste);
        erste = false;
    }

    if (plan.eingabeZeile < 0) {
        NeueLeereZeile();
        cMerkMenge.clear();
    } else {
        k.goTo(satz[std::size_t(plan.eingabeZeile)]);
        // The quantity typed on the line is kept when the quantity field is entered.
        cMerkMenge = QLocale(QLocale::German).toString(k.asNumber(QStringLiteral("MENGE")), 'g', 12);
        if (k.asNumber(QStringLiteral("MENGE")) == 0)
            cMerkMenge.clear();
    }
    k.last();
    laTotal->setText(QStringLiteral("0"));
    ShowTotal(true, false);
    ZeileAnzeigen();
    // Tenders already given (a card may have been charged) stay for the payment dialog, which
    // then asks only for the rest.
    if (!dm->tabZahl.active() || !ZahlDaten::Lesen(dm->tabZahl).HatZahlungen())
        TempTableErzeugen(QStringLiteral("Zahlung"));
    lWiederhergestellt = true;
}

bool BelegUnterwegs(core::TdmKasse& dm)
{
    if (!dm.tabVardat.active() || core::Kvardat(dm.tabVardat).INPROGRESS() <= 0)
        return false;
    if (kasDienste().buchung && kasDienste().buchung->HatOffeneBuchung())
        return true;
    xb::Table& k = dm.tabKasse;
    if (!k.active())
        return false;
    // A line as the restore plan counts one (ZeilenStand::leer): an article or a price.
    bool zeile = false;
    for (k.first(); !zeile && !k.isEmpty() && !k.eof(); k.next())
        zeile = !ZeilenStand { k.asString(QStringLiteral("ISBN")), 0, k.asNumber(QStringLiteral("VK")), 0 }
                     .leer();
    k.last();
    return zeile;
}

bool Tfokbkas::BuchungOffen() const
{
    return kasDienste().buchung->HatOffeneBuchung();
}

void Tfokbkas::BuchungOffenHalten()
{
    EnDisablePosEingabe(false);
    btGut->setEnabled(false);
    btGratis->setEnabled(false);
    btTotal->setEnabled(true);
    btTotal->setFocus(Qt::OtherFocusReason);
}

void Tfokbkas::BuchungFehlgeschlagen(const std::exception& e)
{
    QString text
        = core::Uebersetze(QStringLiteral("Fehler beim Abschluss des Belegs: ")) + core::FehlerText(e);
    if (BuchungOffen())
        text += QStringLiteral("\r\n")
            + core::Uebersetze(
                QStringLiteral("Mit TOTAL wird die Buchung erneut abgeschlossen; bis dahin nimmt die "
                               "Kasse keine neuen Positionen an."));
    core::Meldung(QStringLiteral("Vendaro"), text);
    if (BuchungOffen())
        BuchungOffenHalten();
}

bool Tfokbkas::OffeneBuchungFortsetzen()
{
    core::TdmKasse* dm = core::dmKasse();
    core::Tfokbhau* h = core::fokbhau();
    if (!dm || !h)
        return false;
    // The journal the posting wrote to, then the posting finished from its progress record.
    if (!dm->tabTag.active())
        KasRegErzeugen(false, h->VAR_NETZ ? QString() : QStringLiteral("LOKAL"), QString());
    if (!dm->tabTag.active()) {
        BuchungOffenHalten();
        return false;
    }
    KasDienste& d = kasDienste();
    double n = 0;
    try {
        n = d.buchung->OffeneBuchungAbschliessen();
    } catch (const std::exception& e) {
        // The progress record stays: TOTAL or the next opening tries again.
        core::Meldung(QStringLiteral("Fehler durch fehlerhaften Belegabschluß"),
            core::Uebersetze(QStringLiteral("Die unterbrochene Buchung konnte nicht abgeschlossen werden: "))
                + core::FehlerText(e) + QStringLiteral("\r\n")
                + core::Uebersetze(QStringLiteral("Mit TOTAL wird sie erneut abgeschlossen; bis dahin "
                                                  "nimmt die Kasse keine neuen Positionen an.")));
    }
    if (BuchungOffen()) {
        BuchungOffenHalten();
        return false;
    }
    if (n > 0)
        d.druck->MantelDruck(QStringLiteral("FUSSTSE"), true, true);
    TempTableErzeugen(QStringLiteral("Kasse"));
    TempTableErzeugen(QStringLiteral("Zahlung"));
    InitVorBeleg();
    beleg.vTotal = 0;
    laTotal->clear();
    EnDisablePosEingabe(true);
    btGut->setEnabled(true);
    btGratis->setEnabled(true);
    btTotal->setEnabled(false);
    if (n > 0)
        core::Meldung(QStringLiteral("Fehler durch fehlerhaften Belegabschluß"),
            core::Uebersetze(QStringLiteral("Die Buchung von Beleg Nr. %1 wurde unterbrochen und ist jetzt "
                                            "abgeschlossen."))
                .arg(QString::number(n, 'f', 0)));
    return true;
}

} // namespace till
