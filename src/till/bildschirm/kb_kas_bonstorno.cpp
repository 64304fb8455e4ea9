// The till screen: storno and reprint of finished receipts. Both rebuild the receipt from the
// day's journal into kasse.dbf and zahlung.dbf (BonVorschau) and print it; the storno posts the
// rebuilt receipt, negated, as a new receipt under its own number (KassBuchen "BONSTORNO"),
// which links the two receipts to each other.
#include "till/bildschirm/kb_kas.h"

#include "core/kb_dm.h"
#include "core/kb_hau.h"
#include "core/kb_kvardat.h"
#include "core/kb_tabhilfen.h"
#include "core/lib2.h"
#include "system/clock.h"
#include "system/message_service.h"
#include "till/bildschirm/kb_stornonummer.h"
#include "till/buchung/kas_buchung.h"
#include "till/buchung/kas_buchung_lauf.h"
#include "till/kas_dienste.h"
#include "till/kas_tabellen.h"
#include "till/ordavia/kas_ordavia_lieferschein.h"
#include "xbase/cursor_guard.h"
#include "xbase/edit_guard.h"
#include "xbase/table.h"

#include <QInputDialog>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QScreen>

namespace till {
namespace {

QString Schluessel(double nr)
{
    return QString::number(qint64(nr)).rightJustified(10, QLatin1Char(' '));
}

QString NrText(double nr)
{
    return QString::number(nr, 'f', 0);
}

QString Text(const xb::Table& t, const char* feld)
{
    const QString f = QString::fromLatin1(feld);
    return t.hasField(f) ? t.asString(f).trimmed() : QString();
}

double Zahl(const xb::Table& t, const char* feld)
{
    const QString f = QString::fromLatin1(feld);
    return t.hasField(f) ? t.asNumber(f) : 0;
}

// A receipt number as the cashier typed it: digits only, above 0.
std::optional<double> LiesBelegNr(const QString& text)
{
    const QString t = text.trimmed();
    if (t.isEmpty() || t.size() > 10)
        return std::nullopt;
    for (QChar c : t)
        if (!c.isDigit())
            return std::nullopt;
    const double n = t.toDouble();
    return n > 0 ? std::optional<double>(n) : std::nullopt;
}

void Hinweis(const QString& titel, const QString& text)
{
    core::Meldung(titel, core::Uebersetze(text));
}

// Whether a goods group is the voucher group gschgru (trimmed; empty: there is none).
bool GutscheinGruppe(const QString& gru, const QString& gschgru)
{
    return !gschgru.isEmpty() && gru.compare(gschgru, Qt::CaseInsensitive) == 0;
}

// The storno of a delivery note's payment (the receipt nBeleg of the lines zeilen): whether it
// can go on; a message otherwise.
bool LieferscheineStornierbar(core::TdmKasse& dm, const std::vector<SatzAbbild>& zeilen, double nBeleg)
{
    // Its storno gives each delivery note back the state it had before the payment: only
    // when that was kept and the note is still as the payment left it.
    QList<double> scheine;
    for (const SatzAbbild& z : zeilen) {
        if (z.value("ART").toString() != QLatin1String("Liefbez"))
            continue;
        const double lsnr
            = z.value("LIFNR").toDouble() > 0 ? z.value("LIFNR").toDouble() : z.value("RECHNR").toDouble();
        if (!scheine.contains(lsnr))
            scheine << lsnr;
    }
    for (double lsnr : scheine) {
        const QString grund = LieferscheinStornoPruefen(dm, lsnr, nBeleg);
        if (!grund.isEmpty()) {
            Hinweis(QStringLiteral("Bon-Storno"), grund);
            return false;
        }
    }
    return true;
}

// The storno of a receipt: whether no voucher it sold (lines zeilen) has been redeemed since;
// a message otherwise.
bool GutscheineStornierbar(core::TdmKasse& dm, const std::vector<SatzAbbild>& zeilen, const QString& gschgru)
{
    // A voucher the receipt sold that has been redeemed since cannot be taken back.
    xb::Table& gs = dm.GSTable;
    if (gs.active() || core::OeffneTabellen({ &gs }, true)) {
        gs.refresh();
        if (gs.tag().compare(QLatin1String("GSNR"), Qt::CaseInsensitive) != 0)
            gs.setTag(QStringLiteral("GSNR"));
        for (const SatzAbbild& z : zeilen) {
            const double gutnr = z.value("GUTNR").toDouble();
            if (gutnr <= 0 || !GutscheinGruppe(z.value("GRU").toString(), gschgru)
                || z.value("VK").toDouble() <= 0 || z.value("MENGE").toDouble() <= 0
                || !gs.seek(Schluessel(gutnr)))
                continue;
            // Any redemption, also one under this receipt's number (another till's: numbers
            // count per till, and a voucher redeemed on the receipt that sold it is gone).
            for (int i = 1; i <= 3; ++i) {
                const QString n = QString::number(i);
                if (gs.asNumber(QStringLiteral("EINWERT") + n) != 0) {
                    Hinweis(QStringLiteral("Bon-Storno"),
                        QStringLiteral("Der Gutschein Nr. %1 dieses Belegs wurde bereits eingelöst. "
                                       "Der Beleg kann nicht storniert werden.")
                            .arg(NrText(gutnr)));
                    return false;
                }
            }
        }
    }
    return true;
}

// Rebuilds the receipt's lines zeilen in kasse.dbf (negated for a storno) and returns how many.
// ndZeit (a reprint): gets the receipt's time. kunde: the customer of the last line written.
int ZeilenEinlesen(xb::Table& kasse, const std::vector<SatzAbbild>& zeilen, bool storno,
    const QString& gschgru, QString* ndZeit, QString& kunde)
{
    int anzahl = 0;
    for (const SatzAbbild& z : zeilen) {
        if (ndZeit)
            *ndZeit = z.value("ZEIT").toString();
        const QString gru = z.value("GRU").toString();
        // The voucher lines the posting wrote for tenders and change are rebuilt from the
        // money records (the posting writes them again): not as lines, or they would count twice.
        // (The posting gives them the article "Gutschein" and the voucher goods group, which may
        // be empty.)
        const bool gutscheinZeile = z.value("ISBN").toString() == QLatin1String("Gutschein")
            && gru.trimmed().compare(gschgru, Qt::CaseInsensitive) == 0;
        if (gutscheinZeile || (GutscheinGruppe(gru, gschgru) && z.value("VK").toDouble() < 0))
            continue;
        // A drawer opening has no line to rebuild.
        if (!IstBelegArt(z.value("ART").toString()))
            continue;
        xb::EditGuard neu(kasse, xb::EditGuard::Mode::Append);
        if (kasse.state() == xb::Table::State::Browse)
            kasse.edit();
        const QString bez = z.value("BEZ").toString();
        kasse.setString(QStringLiteral("LAGBES"), z.value("LAGBES").toString());
        kasse.setString(QStringLiteral("GRU"), gru);
        kasse.setString(QStringLiteral("ISBN"), z.value("ISBN").toString());
        kasse.setString(QStringLiteral("BEZ"), bez);
        kasse.setString(QStringLiteral("ORGIBEZ"), bez);
        kasse.setString(QStringLiteral("SOKZ"), z.value("ART").toString());
        const double menge = z.value("MENGE").toDouble();
        kasse.setNumber(QStringLiteral("MENGE"), storno ? -menge : menge);
        kasse.setNumber(QStringLiteral("VK"), z.value("VK").toDouble());
        kasse.setNumber(QStringLiteral("BASVK"), z.value("BASVK").toDouble());
        kasse.setString(QStringLiteral("MWST"), z.value("MWST").toString());
        kasse.setNumber(QStringLiteral("RABATT"), z.value("KRAB").toDouble());
        kasse.setString(QStringLiteral("RABART"), z.value("RABART").toString());
        kasse.setString(QStringLiteral("LORT"), z.value("LORT").toString());
        kasse.setString(QStringLiteral("WKZ"), z.value("WKZ").toString());
        kasse.setNumber(QStringLiteral("PP"), z.value("PP").toDouble());
        kasse.setNumber(QStringLiteral("GUTNR"), z.value("GUTNR").toDouble());
        // A delivery note's line names its note in LIFNR.
        kasse.setNumber(QStringLiteral("RECHNR"),
            z.value("ART").toString() == QLatin1String("Liefbez") && z.value("LIFNR").toDouble() > 0
                ? z.value("LIFNR").toDouble()
                : z.value("RECHNR").toDouble());
        kasse.setString(QStringLiteral("KDNR"), z.value("KDNR").toString());
        // The line was confirmed when it was sold.
        kasse.setNumber(QStringLiteral("LASTREV"), 1);
        neu.fertig();
        kunde = z.value("KDNR").toString();
        ++anzahl;
    }
    return anzahl;
}

// Rebuilds the receipt's tender record in zahlung.dbf from its money records (negated for a
// storno). false when a storno finds the cheque or card slip taken out already (after its
// message).
bool ZahlungEinlesen(core::TdmKasse& dm, double nBeleg, bool storno, bool gutvw)
{
    bool ok = true;
    xb::Table& geld = dm.tabGeld;
    geld.refresh();
    xb::CursorGuard geldZurueck(geld);
    geld.setTag(QStringLiteral("beleg"));
    if (geld.seek(Schluessel(nBeleg))) {
        xb::Table& z = dm.tabZahl;
        z.first();
        if (z.isEmpty())
            z.append();
        xb::EditGuard satz(z, xb::EditGuard::Mode::Edit); // or the append just made
        int n = 1;
        for (; !geld.eof() && geld.asNumber(QStringLiteral("BELEGNR")) == nBeleg; geld.next()) {
            const QString gart = Text(geld, "ART");
            const QString kennz = Text(geld, "KENNZ");
            const double betrag = geld.asNumber(QStringLiteral("BETRAG"));
            if (gart == QLatin1String("Einnahme") && n <= kZahlSlots) {
                if (storno && (kennz == QLatin1String("Scheck") || kennz == QLatin1String("Karte"))) {
                    xb::Table& b = dm.tabBelege;
                    b.refresh();
                    bool da = false;
                    {
                        const xb::CursorGuard zurueck(b, xb::CursorGuard::Filtered);
                        b.setFiltered(false);
                        b.setTag(QStringLiteral("beleg"));
                        da = b.seek(Schluessel(nBeleg));
                    }
                    if (!da) {
                        Hinweis(QStringLiteral("Bon-Storno"),
                            QStringLiteral("Der Scheck-/Kreditkartenbeleg wurde bereits entnommen!"));
                        ok = false;
                    }
                }
                const QString s = QString::number(n);
                z.setString(QStringLiteral("ZAHLART") + s, kennz);
                z.setString(QStringLiteral("WKZ") + s, Text(geld, "WKZ"));
                z.setString(QStringLiteral("INST") + s, Text(geld, "INSTITUT"));
                if (gutvw && kennz == QLatin1String("Gutschein"))
                    z.setNumber(QStringLiteral("GUTNR") + s, Text(geld, "GRUND").toDouble());
                z.setNumber(QStringLiteral("BETRAG") + s, storno ? -betrag : betrag);
                ++n;
            } else if (gart == QLatin1String("Rueckgeld")) {
                z.setString(QStringLiteral("ZAZURUECK"), kennz);
                z.setNumber(QStringLiteral("BETZURUECK"), storno ? -betrag : betrag);
                if (gutvw && kennz == QLatin1String("Gutschein"))
                    z.setNumber(QStringLiteral("GUTNRZUR"), Text(geld, "GRUND").toDouble());
            }
        }
        satz.fertig();
    }
    geldZurueck.restore();
    return ok;
}

} // namespace

// ---------------------------------------------------------------- rebuilding a receipt

bool Tfokbkas::BonVorschau(const QString& cKz, double nBeleg)
{
    core::TdmKasse* dm = core::dmKasse();
    core::Tfokbhau* h = core::fokbhau();
    if (!dm || !h || !dm->tabTag.active() || !dm->tabKasse.active() || !dm->tabZahl.active())
        return false;
    const bool storno = cKz.isEmpty();
    const bool gutvw = h->VAR_GUTVW;
    xb::Table& pos = dm->tabTag;
    pos.refresh();
    pos.setTag(QStringLiteral("beleg"));
    if (!pos.seek(Schluessel(nBeleg)))
        return false;
    // A storno receipt, or one cancelled already, is never cancelled (again).
    if (storno && Zahl(pos, "SBELEGNR") != 0)
        return false;
    const QString art = Text(pos, "ART");
    if (storno && !IstBelegArt(art))
        return false;
    const QString gschgru
        = dm->tabVardat.active() ? core::Kvardat(dm->tabVardat).GSCHGRU().trimmed() : QString();
    beleg.nKassArt = SetzKassArt(art);
    beleg.nRabGes = Zahl(pos, "GRAB");
    // The form number the receipt printed: no new one is drawn for its storno or reprint.
    beleg.snFormNr = beleg.nKassArt == 1 ? int(Zahl(pos, "RECHNR"))
        : beleg.nKassArt == 3            ? int(Zahl(pos, "LIFNR"))
        : beleg.nKassArt == 999          ? int(Zahl(pos, "ERECHNR"))
                                         : 0;

    // The rows of the receipt, read first: a storno is refused before anything is written.
    std::vector<SatzAbbild> zeilen;
    for (; !pos.eof() && pos.asNumber(QStringLiteral("BELEGNR")) == nBeleg; pos.next())
        zeilen.push_back(LiesSatz(pos));
    if (storno && art == QLatin1String("Liefbez") && !LieferscheineStornierbar(*dm, zeilen, nBeleg))
        return false;
    if (storno && gutvw && !GutscheineStornierbar(*dm, zeilen, gschgru))
        return false;

    const int anzahl = ZeilenEinlesen(
        dm->tabKasse, zeilen, storno, gschgru, storno ? nullptr : &beleg.cNDZeit, h->VAR_KUNDE);
    const bool ok = ZahlungEinlesen(*dm, nBeleg, storno, gutvw);
    beleg.nPos = anzahl;
    laPos->setText(QString::number(anzahl));
    // The TSE block of a reprint is the receipt's own.
    if (dm->tabProt.active()) {
        dm->tabProt.setTag(QStringLiteral("beleg"));
        dm->tabProt.seek(Schluessel(nBeleg));
    }
    return ok;
}

// ---------------------------------------------------------------- storno

void Tfokbkas::BonStorno1Click()
{
    core::TdmKasse* dm = core::dmKasse();
    if (!dm || !dm->tabTag.active() || !beleg.lKassKopf || BuchungOffen())
        return;
    TStornoNummerEingabe dialog([this](const QString& nr) { BonStornoDurchfuehren(nr); }, this);
    if (const QScreen* s = screen())
        dialog.resize(dialog.sizeHint().width(),
            std::max(dialog.sizeHint().height(), s->availableGeometry().height() / 8));
    dialog.ListeFuellen(dm->tabTag, vdsys::activeClock().now().date());
    vdsys::messages().runDialog(dialog, QStringLiteral("Bon-Storno"));
    TempTableErzeugen(QStringLiteral("Kasse"));
    TempTableErzeugen(QStringLiteral("Zahlung"));
    NeueLeereZeile();
    // The printing of the storno opened a receipt on the menu: back to the state without one.
    MenueZustand();
    keinExit_ = true;
    FokusMenge();
    keinExit_ = false;
}

void Tfokbkas::BonStornoDurchfuehren(const QString& nummerText)
{
    core::Tfokbhau* h = core::fokbhau();
    KasDienste& d = kasDienste();
    lbBonVor->clear();
    TempTableErzeugen(QStringLiteral("Kasse"));
    TempTableErzeugen(QStringLiteral("Zahlung"));
    const std::optional<double> nr = LiesBelegNr(nummerText);
    if (!nr || !BonVorschau(QString(), *nr)) {
        Hinweis(QStringLiteral("Bon - Storno"), QStringLiteral("Dieser Beleg kann nicht storniert werden!"));
    } else {
        DruckArgs a;
        a.cBelegNr = nummerText.trimmed();
        // The preview reaches the preview list only.
        DruckArgs vorschau = a;
        vorschau.ziel = h->ausgabeziel;
        vorschau.ziel->bildschirm = true;
        vorschau.ziel->drucker = false;
        d.druck->MantelDruck(QStringLiteral("BONSTORNO_VORSCHAU"), vorschau);
        if (core::FrageJaNein(core::Uebersetze(QStringLiteral("Bon-Storno")),
                core::Uebersetze(QStringLiteral("Wollen Sie den Beleg jetzt stornieren?")))
            == core::IDYES) {
            h->ausgabeziel.drucker = true;
            beleg.lKassKopf = true;
            d.druck->MantelDruck(QStringLiteral("BONSTORNO"), a);
            BuchungsEingaben e;
            e.stornoVon = *nr;
            double neu = 0;
            try {
                neu = d.buchung->KassBuchen(QStringLiteral("BONSTORNO"), QString(), e);
            } catch (const std::exception& f) {
                BuchungFehlgeschlagen(f);
            }
            if (neu > 0) {
                DruckArgs ff;
                ff.lFF = true;
                d.druck->MantelDruck(QStringLiteral("FUSSTSE"), ff);
            }
        }
    }
    EnDisablePosEingabe(!BuchungOffen());
    btGut->setEnabled(true);
    if (!BuchungOffen()) {
        TempTableErzeugen(QStringLiteral("Kasse"));
        TempTableErzeugen(QStringLiteral("Zahlung"));
    }
    InitVorBeleg();
}

// ---------------------------------------------------------------- reprint

void Tfokbkas::BonNachdrucknachNummer1Click()
{
    core::TdmKasse* dm = core::dmKasse();
    if (!dm || !dm->tabTag.active() || !beleg.lKassKopf || BuchungOffen())
        return;
    xb::Table& pos = dm->tabTag;
    pos.refresh();
    pos.setTag(QStringLiteral("beleg"));
    QString erste, letzte;
    if (!pos.isEmpty()) {
        pos.first();
        erste = NrText(pos.asNumber(QStringLiteral("BELEGNR")));
        pos.last();
        letzte = NrText(pos.asNumber(QStringLiteral("BELEGNR")));
    }
    QInputDialog box(this);
    box.setWindowTitle(core::Uebersetze(QStringLiteral("Beleg nach Nummer nachdrucken")));
    box.setLabelText(core::Uebersetze(QStringLiteral("Belegnummer: (")) + erste + QStringLiteral(" - ")
        + letzte + QLatin1Char(')'));
    box.setInputMode(QInputDialog::TextInput);
    if (vdsys::messages().runDialog(box, QStringLiteral("Beleg nach Nummer nachdrucken"))
        != QDialog::Accepted)
        return;
    beleg.cNDBon = box.textValue().trimmed();
    const std::optional<double> nr = LiesBelegNr(beleg.cNDBon);
    if (!nr || !pos.seek(Schluessel(*nr))) {
        beleg.cNDBon.clear();
        Hinweis(QStringLiteral("Bon nachdrucken"), QStringLiteral("Diese Belegnummer ist nicht vorhanden"));
        keinExit_ = true;
        FokusMenge();
        keinExit_ = false;
        return;
    }
    beleg.cNDBon = NrText(*nr);
    beleg.lKassKopf = true;
    TempTableErzeugen(QStringLiteral("Kasse"));
    TempTableErzeugen(QStringLiteral("Zahlung"));
    BonVorschau(QStringLiteral("ND"), *nr);
    DruckArgs ff;
    ff.lFF = true;
    if (!kasDienste().druck->MantelDruck(QStringLiteral("NDNDRUCK"), ff))
        Hinweis(QStringLiteral("Bon nachdrucken"), QStringLiteral("Der Nachdruck ist fehlgeschlagen."));
    beleg.cNDBon.clear();
    beleg.cNDZeit.clear();
    TempTableErzeugen(QStringLiteral("Kasse"));
    TempTableErzeugen(QStringLiteral("Zahlung"));
    InitVorBeleg();
    NeueLeereZeile();
    MenueZustand();
    keinExit_ = true;
    FokusMenge();
    keinExit_ = false;
    beleg.lKassKopf = true;
}

} // namespace till
