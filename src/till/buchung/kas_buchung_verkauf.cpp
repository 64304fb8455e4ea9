// The posting engine: a sale ("Kassieren") and a storno receipt ("BONSTORNO") — the receipt
// lines into POS_, the tenders and the change into GELDEA_, the card and cheque slips into
// EBELEGE, the vouchers, and the receipt's TSE transaction.
#include "core/kb_dm.h"
#include "core/kb_geld.h"
#include "core/kb_kvardat.h"
#include "core/kb_mwst.h"
#include "core/kb_tabhilfen.h"
#include "core/kb_zustand.h"
#include "core/lib2.h"
#include "till/buchung/kas_buchung_intern.h"
#include "till/regeln/kas_gutschein.h"
#include "till/regeln/kas_mwst_aufteilung.h"
#include "till/regeln/kas_preis.h"
#include "till/regeln/kas_zahlregeln.h"
#include "xbase/error.h"
#include "xbase/file_io.h"
#include "xbase/table.h"

#include <QDir>
#include <QLocale>
#include <algorithm>

namespace till {
namespace {

QString Fest2(double v)
{
    QLocale l(QLocale::German, QLocale::Germany);
    l.setNumberOptions(QLocale::OmitGroupSeparator);
    return l.toString(v, 'f', 2);
}

QString Nummerntext(double n)
{
    return QString::number(n, 'f', 0);
}

} // namespace

OrdaviaKontext Buchungslauf::Kontext(bool wiederholung, int zeile) const
{
    OrdaviaKontext k;
    k.belegNr = d_.beleg;
    k.cKz = d_.code;
    k.kassArt = d_.zustand.kassArt;
    const int art = d_.zustand.kassArt;
    k.formNr = (art == 1 || art == 3 || art == 999) ? d_.zustand.formNr : 0;
    k.rabGes = d_.zustand.rabGes;
    k.kunde = d_.zustand.kunde;
    k.datum = d_.datum;
    k.zeit = d_.zeit;
    k.wiederholung = wiederholung;
    k.auftrag = d_.zustand.auftrag;
    k.netz = d_.zustand.netz;
    k.kassnr = d_.zustand.kassnr;
    k.zeile = zeile;
    k.zeilen = &d_.kasse;
    if (AktiverTestHaken()) {
        const int schritt = k_ - 1;
        const QString name = name_;
        k.nach = [schritt, name](const QString& was) {
            if (const KassBuchung::TestHaken& h = AktiverTestHaken())
                h(schritt, name + QStringLiteral(": ") + was);
        };
    }
    return k;
}

double Buchungslauf::BuchBonPos()
{
    const double n = d_.beleg;
    const int art = d_.zustand.kassArt;
    const int nFormNr = (art == 1 || art == 999 || art == 3) ? d_.zustand.formNr : 0;
    if (d_.code == QLatin1String("BONSTORNO") && d_.eingaben.stornoVon > 0) {
        // The cancelled receipt is claimed first, before a number is taken or a transaction
        // started: of two tills cancelling it at once, the one that finds it claimed posts
        // nothing. Then the transaction of the annulation.
        GruppeBeginnen(n, QStringLiteral("ANNULATION"), false);
        Stand st = Schritt(QStringLiteral("Verknuepfen"));
        if (st != Stand::Erledigt) {
            NummerFragen();
            if (!StornoVerknuepfen(n)) {
                core::Meldung(QStringLiteral("Bon-Storno"),
                    core::Uebersetze(
                        QStringLiteral("Der Beleg Nr. %1 wurde inzwischen storniert (an einer anderen "
                                       "Kasse). Es wurde nichts gebucht."))
                        .arg(QString::number(d_.eingaben.stornoVon, 'f', 0)));
                abgebrochen_ = true;
                return 0;
            }
        }
        st = Schritt(QStringLiteral("TSE-Start"));
        if (st == Stand::Neu && dienste_.tse->HatTransaktion(n))
            g_.gestartet = true; // started for the number already
        else
            TseStarten(st);
    } else {
        // The receipt's transaction was started with its first line (a storno without a receipt
        // to link: by its caller).
        GruppeBeginnen(n,
            d_.code == QLatin1String("BONSTORNO") ? QStringLiteral("ANNULATION") : QStringLiteral("RECEIPT"),
            true);
    }
    SetRueckGabe();
    try {
        for (std::size_t i = 0; i < d_.kasse.size(); ++i)
            BuchKRegi(d_.kasse[i], i, n, nFormNr);
        if (d_.zustand.rabBetr != 0) {
            QString text = QStringLiteral("-") + Fest2(d_.zustand.rabGes);
            const QString g = core::Kvardat(dm_.tabVardat).GRABTEXT().trimmed();
            text += g.isEmpty() ? QStringLiteral("% Rabatt auf alle Positionen") : QStringLiteral("% ") + g;
            const double rab = d_.zustand.rabBetr;
            Tse([=](TseDienst& t) { t.UpTransPos(QStringLiteral("RECEIPT"), text, 1, -rab, n, QString()); });
        }
    } catch (...) {
        // The cash invoice is completed and printed also when a line failed; the progress
        // record stays at the failed step.
        if (d_.zustand.barrechnung && !barrechnungGedruckt_)
            BarrechnungDrucken(true);
        throw;
    }
    if (d_.zustand.barrechnung) {
        const Stand st = Schritt(QStringLiteral("Barrechnung"));
        if (st != Stand::Erledigt && !barrechnungGedruckt_)
            BarrechnungDrucken(st == Stand::Offen);
    }
    BuchGeld(n);
    {
        // Ordavia's writes are found again by their marks: a finishing run repeats them.
        const Stand st = Schritt(QStringLiteral("Umsatz"), false);
        if (st != Stand::Erledigt)
            ordavia_.BuchUmsatz(Kontext(wieder_));
    }
    Schritt(QStringLiteral("Zahlung leeren"), false);
    // After an interruption the till screen recreates the receipt tables itself.
    if (!wieder_ && dm_.tabZahl.active()) {
        xb::Table& z = dm_.tabZahl;
        z.first();
        if (!z.isEmpty())
            z.deleteRecord();
        z.append();
        if (z.state() != xb::Table::State::Browse)
            z.post();
        Nach("zahlung.dbf");
    }
    return n;
}

double Buchungslauf::SetRueckGabe()
{
    Schritt(QStringLiteral("Nummer"));
    NummerNehmen(d_.beleg);
    // The entry line is dropped by the first run only: after an interruption kasse.dbf may
    // already be another receipt's.
    xb::Table& k = dm_.tabKasse;
    if (!wieder_ && d_.kasseEingabeZeile != 0 && k.active() && k.goTo(d_.kasseEingabeZeile)
        && !k.isDeleted()) {
        k.deleteRecord();
        Nach("kasse.dbf");
    }
    if (!wieder_ && k.active())
        k.first();
    return d_.beleg;
}

void Buchungslauf::BuchKRegi(const BuchZeile& z, std::size_t index, double n, int nFormNr)
{
    // A voucher record stores the progress record itself, under its lock. Ordavia's writes
    // are found again by their marks, so the line needs no record of its own: a run that
    // finishes the posting repeats every line from the last stored step (wiederholung).
    const Stand st = Schritt(QStringLiteral("Zeile %1").arg(index + 1), false);

    // The TSE lines: the line, and its discount as a line of its own.
    KassZeile kz;
    kz.ISBN = z.ISBN;
    kz.PP = z.PP;
    const double pp = preise_->ZeilenPreiseinheit(z.ISBN, z.PP);
    const double menge = pp > 0 ? z.MENGE / pp : z.MENGE;
    const QString bez = z.BEZ;
    const double vk = z.VK;
    Tse([=](TseDienst& t) { t.UpTransPos(QStringLiteral("RECEIPT"), bez, menge, vk, n, QString()); });
    if (z.RABATT != 0) {
        const double ohne = preise_->PosPreis(kz, 0, z.VK, z.MENGE);
        const double mit = preise_->PosPreis(kz, z.RABATT, z.VK, z.MENGE);
        const QString text = QStringLiteral("-") + Fest2(z.RABATT) + QStringLiteral("% Rabatt");
        const double preis = -core::RundeBetrag(ohne - mit);
        Tse([=](TseDienst& t) { t.UpTransPos(QStringLiteral("RECEIPT"), text, 1, preis, n, QString()); });
    }

    // Kind and form number of the journal line.
    Satz s;
    QString art = QStringLiteral("Bon");
    switch (d_.zustand.kassArt) {
    case 1:
        art = QStringLiteral("Rechnung");
        s("RECHNR", double(nFormNr));
        break;
    case 999:
        art = QStringLiteral("LKRechnung");
        s("ERECHNR", double(nFormNr));
        break;
    case 3:
        art = QStringLiteral("Liefersch");
        s("LIFNR", double(nFormNr));
        break;
    default:
        break;
    }
    if (!d_.zustand.kunde.isEmpty())
        s("KDNR", d_.zustand.kunde);
    if (z.SOKZ == QLatin1String("Rechbez")) {
        art = QStringLiteral("Rechbez");
        s("KDNR", z.KDNR)("RECHNR", z.RECHNR);
        if (core::IstVersion(dm_.VardatTable, 64))
            s("AHZLFDNR", z.ZEITEAN);
    } else if (z.SOKZ == QLatin1String("Liefbez")) {
        art = QStringLiteral("Liefbez");
        s("KDNR", z.KDNR)("LIFNR", z.RECHNR);
    }
    s("BASVK", z.BASVK);
    StdKRegiData(s, n, z.LAGBES, z.GRU, z.ISBN, z.ORGIBEZ, z.MENGE, z.VK, z.MWST, z.RABATT, art, z.RABART,
        z.LORT, z.PP, z.GUTNR, st);

    if (st != Stand::Erledigt) {
        const bool bestand = d_.zustand.auftrag && d_.zustand.netz && z.LAGBES == QLatin1String("J")
            && z.SOKZ != QLatin1String("WertMind") && z.SOKZ != QLatin1String("WertSteig")
            && z.SOKZ != QLatin1String("Anzahlung") && !z.ISBN.isEmpty() && preise_->ArtikelSuchen(z.ISBN);
        ordavia_.ZeileBuchen(Kontext(wieder_, int(index)), z, bestand);
    }
}

void Buchungslauf::StdKRegiData(Satz vorab, double n, const QString& cLB, const QString& cGru,
    const QString& cISBN, const QString& cOrgiBez, double nMenge, double nVk, const QString& cMwst,
    double nRabatt, const QString& cArt, const QString& cRabArt, const QString& cLOrt, double nPP,
    double nGutNr, Stand st)
{
    const QString gschgru = preise_->Einstellungen().gschgru;
    Satz s;
    s("KASSNR", d_.zustand.kassnr)("PERSNR", d_.zustand.bednummer)("BELEGNR", n)("DAT", d_.datum)(
        "ZEIT", d_.zeit);
    s("LAGBES", cLB)("GRU", cGru)("ISBN", cISBN)("BEZ", cOrgiBez)("MENGE", nMenge)("VK", nVk)("MWST", cMwst);
    s("MWSTSATZ", gibMwst(cMwst, d_.datum, dm_.VariTable))("KRAB", nRabatt)("RABART", cRabArt);
    const bool gutscheinZeile = IstGutscheinZeile(cGru, cISBN, cOrgiBez, cMwst, gschgru);
    s("GRAB", gutscheinZeile && nVk < 0 ? 0.0 : d_.zustand.rabGes);
    s("ART", cArt)("LORT", cLOrt);
    if (nPP > 1)
        s("PP", nPP);
    s("GUTNR", nGutNr);
    // Every line of a storno receipt names the receipt it cancels.
    if (d_.code == QLatin1String("BONSTORNO") && d_.eingaben.stornoVon > 0)
        s("SBELEGNR", d_.eingaben.stornoVon);
    s.Uebernimm(vorab);
    JournalSatz(J::Pos, n, s);

    if (d_.zustand.gutvw && nGutNr > 0 && st != Stand::Erledigt) {
        xb::Table& t = dm_.tabTag;
        const double a = preise_->PosPreisZeile(t, t.asNumber(QStringLiteral("KRAB")),
            t.asNumber(QStringLiteral("VK")), t.asNumber(QStringLiteral("MENGE")));
        GsinfoBuchen(nGutNr, a, n, st);
    }
}

std::vector<std::uint32_t> Buchungslauf::BelegZeilen(double n)
{
    // The receipt's lines are the first records of the number (voucher lines follow them).
    std::vector<std::uint32_t> saetze = SaetzeDesBelegs(J::Pos, n);
    if (saetze.size() > d_.kasse.size())
        saetze.resize(d_.kasse.size());
    return saetze;
}

double Buchungslauf::BelegSumme(double n)
{
    return MwstDerZeilen(*preise_, dm_.tabTag, BelegZeilen(n), std::nullopt).Summe();
}

void Buchungslauf::SlotProtokoll(int slot, const ZahlSlot& s, double t, double c)
{
    // Not repeated for a step that was done before an interruption.
    if (wieder_ && k_ < s0_)
        return;
    QString ordner = zustand_.VAR_LOKALPFAD;
    if (ordner.isEmpty())
        return;
    ordner = QDir(ordner).filePath(QStringLiteral("buchlog"));
    const QString name
        = QStringLiteral("buchlog_") + d_.datum.toString(QStringLiteral("yyyyMMdd")) + QStringLiteral(".log");
    const QStringList felder { d_.datum.toString(QStringLiteral("dd.MM.yyyy")), d_.zeit,
        Nummerntext(d_.beleg), d_.code, QStringLiteral("Zahlung %1 nicht gebucht").arg(slot), s.ZAHLART,
        Fest2(s.BETRAG), QStringLiteral("Summe ") + Fest2(t), QStringLiteral("gedeckt ") + Fest2(c) };
    const QByteArray zeile = felder.join(QLatin1Char(';')).toUtf8() + "\r\n";
    // A note for people, appended through the file seam like every other file of the posting
    // and not flushed; a log that cannot be written does not stop the posting.
    try {
        xb::io::FileSystem& fs = xb::io::fileSystem();
        fs.makeFolder(ordner, name);
        std::unique_ptr<xb::io::File> f = fs.open(QDir(ordner).filePath(name), name, true, false);
        f->write(zeile.constData(), std::size_t(zeile.size()), f->size());
    } catch (const xb::XBaseError&) {
    }
}

void Buchungslauf::BuchEinBeleg(double n, const QString& cZArt, const QString& cInst, double nBetrag)
{
    Satz s;
    s("KASSNR", d_.zustand.kassnr)("BELEGNR", n)("DATUM", d_.datum)("ZEIT", d_.zeit)("KENNZ", cZArt);
    s("PERSNR", d_.zustand.bednummer)("INSTITUT", cInst)("BETRAG", nBetrag)("SEL", false);
    JournalSatz(J::Belege, n, s);
}

void Buchungslauf::BuchGeld(double n)
{
    const bool storno = d_.code == QLatin1String("BONSTORNO");
    const bool gutvw = d_.zustand.gutvw;
    const QString gschgru = preise_->Einstellungen().gschgru;
    ZahlDaten z = d_.zahlung; // changed as the posting goes on; the table is left as it was

    // 1. and 2. The receipt total over its journal lines and what the change covers.
    const double T = BelegSumme(n);
    double C = T > 0 ? z.BETZURUECK : -z.BETZURUECK;
    bool bezahlt = z.BETZURUECK != 0;

    // 3. VAT sums: those of the tender record (the VAT table the receipt printed), else the
    // split of the receipt's lines (a storno rebuilt from the journal brings none: its lines,
    // the cancelled receipt's negated, give the negated split of the receipt it cancels).
    // Both are the one split of the lines (MwstDerZeilen); what lines without a VAT code add
    // to the total follows at 0 % in step 5, so that VAT and tenders always sum alike.
    bool mwstGesendet = false;
    double mwstSumme = 0;
    const bool senkung = core::IstMwstSenkung2020(d_.datum);
    const auto mwstSenden = [&](const QString& kz, double betr, double bas) {
        double satz = gibMwst(kz, d_.datum, dm_.VariTable);
        if (senkung && satz == 16)
            satz = 19;
        else if (senkung && satz == 5)
            satz = 7;
        Tse([=](TseDienst& t) { t.UpTransMwst(QStringLiteral("RECEIPT"), satz, betr, bas, n); });
        mwstGesendet = true;
        mwstSumme += bas;
    };
    for (const MwstSlot& m : z.mwst)
        if (m.MWBETR != 0 || m.MWBAS != 0)
            mwstSenden(m.MWKZ, m.MWBETR, m.MWBAS);
    if (!mwstGesendet)
        for (const MwstAnteil& a : MwstDerZeilen(*preise_, dm_.tabTag, BelegZeilen(n), std::nullopt).anteile)
            if (a.brutto != 0)
                mwstSenden(a.kz, 0, a.brutto);

    // 4. Tenders.
    for (int k = 1; k <= kZahlSlots; ++k) {
        ZahlSlot& s = z.slot[std::size_t(k - 1)];
        if (s.BETRAG == 0)
            continue;
        if (!storno && !(core::RundeBetrag(T) > core::RundeBetrag(C))) {
            SlotProtokoll(k, s, T, C);
            continue;
        }
        const bool gutschein = s.ZAHLART == QLatin1String("Gutschein");
        // A voucher record stores the progress record itself, under its lock.
        const Stand st = Schritt(QStringLiteral("Zahlung %1").arg(k), false);
        const bool rueckAufGutschein = gutvw && s.GUTNR > 0 && s.GUTNR == z.GUTNRZUR;
        if (rueckAufGutschein)
            s.BETRAG = s.BETRAG + z.BETZURUECK;
        const double betrag = core::RundeBetrag(s.BETRAG);
        bezahlt = true;
        const QString tseArt = GibKSVZahlArt(s.ZAHLART);
        Tse([=](TseDienst& t) { t.UpTransZahl(QStringLiteral("RECEIPT"), tseArt, betrag, n); });
        Satz g = GeldSatz(n, QStringLiteral("Einnahme"), s.ZAHLART, betrag);
        g("INSTITUT", s.INST)("KDNR", d_.zustand.kunde);
        if (s.GUTNR > 0)
            g("GRUND", Nummerntext(s.GUTNR));
        JournalSatz(J::Geld, n, g);
        if (!storno && (s.ZAHLART == QLatin1String("Scheck") || s.ZAHLART == QLatin1String("Karte")))
            BuchEinBeleg(n, s.ZAHLART, s.INST, betrag);
        if (gutschein) {
            StdKRegiData(Satz {}, n, QStringLiteral("J"), gschgru, QStringLiteral("Gutschein"),
                QStringLiteral("Gutschein"), 1, -betrag, QString(), 0, QStringLiteral("Bon"),
                QStringLiteral("0"), QString(), 0, s.GUTNR, st);
            if (rueckAufGutschein) {
                z.GUTNRZUR = 0;
                z.ZAZURUECK.clear();
                z.BETZURUECK = 0;
            }
        }
        C = T > 0 ? C + betrag : C - betrag;
    }

    // 5. Sums when nothing else was sent.
    if (!bezahlt) {
        Tse([=](TseDienst& t) {
            t.UpTransMwst(QStringLiteral("RECEIPT"), 0, 0, 0, n);
            t.UpTransZahl(QStringLiteral("RECEIPT"), QStringLiteral("CASH"), 0, n);
        });
    } else if (!mwstGesendet) {
        Tse([=](TseDienst& t) { t.UpTransMwst(QStringLiteral("RECEIPT"), 0, 0, T, n); });
    } else if (const double rest = core::RundeBetrag(T - mwstSumme); rest != 0) {
        // Lines without a VAT code (an invoice paid, a deposit): no VAT is due on them.
        Tse([=](TseDienst& t) { t.UpTransMwst(QStringLiteral("RECEIPT"), 0, 0, rest, n); });
    }

    // 6. Change.
    if (z.BETZURUECK != 0) {
        const Stand st = Schritt(QStringLiteral("Rueckgeld"), false);
        const double r = core::RundeBetrag(z.BETZURUECK);
        const QString tseArt = GibKSVZahlArt(z.ZAZURUECK);
        Tse([=](TseDienst& t) { t.UpTransZahl(QStringLiteral("RECEIPT"), tseArt, r, n); });
        Satz g = GeldSatz(n, QStringLiteral("Rueckgeld"), z.ZAZURUECK, r);
        g("KDNR", d_.zustand.kunde);
        if (z.GUTNRZUR > 0)
            g("GRUND", Nummerntext(z.GUTNRZUR));
        JournalSatz(J::Geld, n, g);
        if (z.ZAZURUECK == QLatin1String("Gutschein")) {
            Satz ohneRabatt;
            ohneRabatt("KRAB", 0.0)("GRAB", 0.0);
            // The currency wkz1 of the voucher line is not written (POS_ keeps no currency).
            StdKRegiData(ohneRabatt, n, QStringLiteral("J"), gschgru, QStringLiteral("Gutschein"),
                QStringLiteral("Gutschein"), 1, -r, QString(), 0, QStringLiteral("Bon"), QStringLiteral("0"),
                QString(), 0, 0, st);
        }
    }

    // 7. The finish. It stores no record: a run that finishes the posting later takes the
    // transaction up from the protocol and does not send the finish again when the protocol or
    // the service has it, so the step is found again like the steps before it.
    const Stand st = Schritt(QStringLiteral("TSE-Abschluss"), false);
    TseAbschliessen(st, storno ? QStringLiteral("ANNULATION") : QStringLiteral("RECEIPT"), QString());
}

bool Buchungslauf::StornoVerknuepfen(double n)
{
    const double von = d_.eingaben.stornoVon;
    xb::Table& t = dm_.tabTag;
    const QString tag = t.tag();
    struct TagZurueck {
        xb::Table& t;
        QString tag;
        ~TagZurueck()
        {
            if (t.state() == xb::Table::State::Browse)
                t.setTag(tag);
        }
    } zurueck { t, tag };
    t.refresh();
    t.setTag(QStringLiteral("beleg"));
    std::vector<std::uint32_t> saetze;
    if (von > 0 && t.seek(QString::number(qint64(von)).rightJustified(10, QLatin1Char(' '))))
        for (; !t.eof() && t.asNumber(QStringLiteral("BELEGNR")) == von; t.next())
            saetze.push_back(t.recNo());
    if (saetze.empty())
        return false;
    std::sort(saetze.begin(), saetze.end());
    // The first line is the claim: read and written under its lock.
    for (std::size_t i = 0; i < saetze.size(); ++i) {
        t.goTo(saetze[i]);
        core::SatzSperren(t);
        const double link = t.asNumber(QStringLiteral("SBELEGNR"));
        if (i == 0 && link != 0 && link != n) {
            t.cancel();
            return false;
        }
        try {
            t.setNumber(QStringLiteral("SBELEGNR"), n);
            t.post();
        } catch (...) {
            if (t.state() != xb::Table::State::Browse)
                t.cancel();
            throw;
        }
    }
    Nach("POS_ verknuepft");
    // The slips of the cancelled receipt leave the drawer stock.
    xb::Table& b = dm_.tabBelege;
    const QString btag = b.tag();
    b.refresh();
    std::vector<std::uint32_t> slips;
    b.setTag(QStringLiteral("beleg"));
    if (b.seek(QString::number(qint64(von)).rightJustified(10, QLatin1Char(' '))))
        for (; !b.eof() && b.asNumber(QStringLiteral("BELEGNR")) == von; b.next())
            slips.push_back(b.recNo());
    for (std::uint32_t r : slips)
        if (b.goTo(r) && !b.isDeleted())
            b.deleteRecord();
    b.setTag(btag);
    if (!slips.empty())
        Nach("EBELEGE");
    // On the disk before the progress record moves past this step: a power cut must not keep
    // the storno going while the cancelled receipt lost its link (it would be offered again).
    t.commit();
    b.commit();
    Nach("Verknuepfung gesichert");
    return true;
}

Satz Buchungslauf::GeldSatz(double nr, const QString& art, const QString& kennz, double betrag) const
{
    Satz g;
    g("KASSNR", d_.zustand.kassnr)("BELEGNR", nr)("DAT", d_.datum)("ZEIT", d_.zeit)("ART", art)(
        "KENNZ", kennz);
    g("PERSNR", d_.zustand.bednummer)("BETRAG", core::RundeBetrag(betrag));
    return g;
}

} // namespace till
