// Doubles of the till's services (till/kas_dienste.h) and of the report output, one set for
// every test program.
//
// The doubles write each call as one line into a KasProtokoll (a fixture may give all of them
// one protocol, so the lines show the order of the calls, or each its own); a child process
// whose parent reads the lines gives the protocol a file as well. Line formats, with amounts
// as German text with two decimals (Betrag):
//   TSE        "StartTrans RECEIPT 7", "UpTransPos ...", "UpTransMwst ...", "UpTransZahl ...",
//              "FinishTrans RECEIPT 7 <meta>", "SendAuth", "TransaktionAufnehmen 7"
//   posting    "KassBuchen Kassieren", "KassBuchen Schub1 <reason>"
//   payment    "Bezahlen 12,50", "Beleg 42", "Fehler <what>", "ZahlVerarb 0 -2,50"
//   printing   "<code>[ ff][ weiter][ <text>]", "POS -2 10001 3" (posMitZeile), "Vorschau leeren"
//   display    "Display [<line 1>][<line 2>]"
//   drawer     "OpenLade 1 0"
//   terminal   "ECZahlung 15,50", "ECAbbrechen", "PortSchliessen", "PortOeffnen"
//
// Header only: the tests that include it link the program's libraries.
#pragma once

#include "core/kb_berichtausgabe.h"
#include "core/kb_dm.h"
#include "core/kb_geld.h"
#include "core/kb_hau.h"
#include "system/clock.h"
#include "till/bildschirm/kb_kas.h"
#include "till/kas_dienste.h"
#include "till/kas_tabellen.h"
#include "till/regeln/kas_preis.h"
#include "xbase/table.h"

#include <QDateTime>
#include <QFile>
#include <QHash>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLocale>
#include <QObject>
#include <QStringList>
#include <QTimer>

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <stdexcept>
#include <vector>

namespace vdtest {

// German amount text with two decimals and no group separator ("1234,50").
inline QString Betrag(double v)
{
    QLocale l(QLocale::German);
    l.setNumberOptions(QLocale::OmitGroupSeparator);
    return l.toString(v, 'f', 2);
}

// A line appended to a text file at once (flushed), for a parent process to read.
inline void Anhaengen(const QString& datei, const QString& zeile)
{
    QFile f(datei);
    if (f.open(QIODevice::Append)) {
        f.write(zeile.toUtf8() + '\n');
        f.flush();
    }
}

// The whole text of a file, empty when it cannot be read.
inline QString Lesen(const QString& datei)
{
    QFile f(datei);
    return f.open(QIODevice::ReadOnly) ? QString::fromUtf8(f.readAll()) : QString();
}

// What the posting double saw of the receipt tables when it was called.
struct BuchungsStand {
    QString zaZurueck;
    double betZurueck = 0;
    double gutNrZur = 0;
    QStringList belegt; // "Bar 20,00" for every used slot, "Gutschein 40,00 #4711" with a number
    int kasseZeilen = 0;
    bool wertminderung = false;
};

// The lines the doubles write, and what the tests set for the posting, payment and printing
// doubles or read back from them.
struct KasProtokoll {
    QStringList zeilen;
    QString datei; // when set, every line is appended to this file as well

    // posting double
    double belegNr = 7; // the number VarNummer and KassBuchen give
    std::vector<BuchungsStand> buchungen;
    bool buchungWirft = false; // the posting (and its finish) fails with an error and stays under way
    bool buchungOffen = false; // a posting failed and is not finished yet
    int abschluesse = 0; // finishes of an unfinished posting that succeeded
    // payment double
    bool bezahlen = true; // false: the dialog is left with the receipt unpaid
    // printing double
    bool druckOk = true;

    void schreibe(const QString& zeile)
    {
        zeilen << zeile;
        if (!datei.isEmpty())
            Anhaengen(datei, zeile);
    }
    int anzahl(const QString& zeile) const { return int(zeilen.count(zeile)); }
};

// ---------------------------------------------------------------- TSE

struct TseAbschluss {
    QString typ;
    double nr = 0;
    QString meta;
    std::map<double, double> mwst; // rate -> gross
    std::map<QString, double> zahl; // "CASH" / "NON_CASH" -> amount
};

// The service's side of the TSE double: what outlives a client (a new TseDouble on the same
// TseStand stands for the program started again).
struct TseStand {
    std::map<double, int> starts; // number -> transactions started
    std::vector<TseAbschluss> abschluesse; // finishes the service accepted
    QStringList aufrufe; // every call of every client, in order (unless the client writes elsewhere)
    int abgelehnt = 0; // finishes refused (no open transaction held)

    int Abschluesse(double nr) const
    {
        int n = 0;
        for (const auto& a : abschluesse)
            n += a.nr == nr;
        return n;
    }
    const TseAbschluss* Abschluss(double nr) const
    {
        for (const auto& a : abschluesse)
            if (a.nr == nr)
                return &a;
        return nullptr;
    }
};

// The TSE client: it holds one transaction (started at revision 2, finished at 3) and collects
// the amounts of a receipt; the service's side is the TseStand. A finish is accepted once per
// number, for the transaction held.
class TseDouble : public till::TseDienst {
public:
    // Writes its calls into log, or into the stand's aufrufe without one.
    explicit TseDouble(TseStand& s, QStringList* log = nullptr)
        : s_(s)
        , log_(log ? *log : s.aufrufe)
    {
    }
    // When set, nRevCount gives this revision whatever the transaction's state.
    std::optional<int> revision;
    // When set, HatOffeneTransaktion gives this whatever the transaction's state.
    std::optional<bool> offen;
    // When set, every start and every accepted finish is handed on as the client hands it to
    // its protocol: the receipt number, the transaction id (UUID form), the revision after the
    // step and the service's answer in the service's form (state, time_start, time_end,
    // signature, qr_code_data; times on the active clock). A test binds it to the program's
    // protocol writer, so the day's PROT_ rows are the ones the real client writes.
    std::function<void(double nr, const QString& txId, int rev, const QJsonDocument& antwort)> protokoll;

    static QString TxId(double nr)
    {
        return QStringLiteral("00000000-0000-4000-8000-%1").arg(qint64(nr), 12, 10, QLatin1Char('0'));
    }

    bool HatTransaktion(double nr) override
    {
        const auto it = s_.starts.find(nr);
        return it != s_.starts.end() && it->second > 0;
    }
    void StartTrans(const QString& art, int, double nr) override
    {
        log_ << QStringLiteral("StartTrans %1 %2").arg(art, N(nr));
        ++s_.starts[nr];
        held_ = nr;
        rev_ = 2;
        slot_[nr] = {};
        start_[nr] = vdsys::activeClock().now().toSecsSinceEpoch();
        if (protokoll)
            protokoll(nr, TxId(nr), rev_, antwort(nr, QStringLiteral("ACTIVE"), {}));
    }
    int nRevCount() const override { return revision ? *revision : rev_; }
    bool UpTransPos(const QString& typ, const QString& bez, double menge, double preis, double nr,
        const QString& meta) override
    {
        log_ << QStringLiteral("UpTransPos %1 %2 %3 %4 %5%6")
                    .arg(typ, bez, QString::number(menge), Betrag(preis), N(nr),
                        meta.isEmpty() ? QString() : " " + meta);
        return held_ == nr;
    }
    bool UpTransMwst(const QString& typ, double satz, double betrag, double brutto, double nr) override
    {
        log_ << QStringLiteral("UpTransMwst %1 %2 %3 %4 %5")
                    .arg(typ, QString::number(satz), Betrag(betrag), Betrag(brutto), N(nr));
        if (held_ != nr)
            return false;
        slot_[nr].mwst[satz] += brutto;
        return true;
    }
    bool UpTransZahl(const QString& typ, const QString& art, double betrag, double nr) override
    {
        log_ << QStringLiteral("UpTransZahl %1 %2 %3 %4").arg(typ, art, Betrag(betrag), N(nr));
        if (held_ != nr)
            return false;
        slot_[nr].zahl[art] += betrag;
        return true;
    }
    bool FinishTrans(const QString& typ, double nr, const QString& meta) override
    {
        log_
            << QStringLiteral("FinishTrans %1 %2%3").arg(typ, N(nr), meta.isEmpty() ? QString() : " " + meta);
        if (held_ != nr || rev_ != 2 || s_.Abschluesse(nr) > 0) {
            ++s_.abgelehnt;
            return false;
        }
        TseAbschluss a = slot_[nr];
        a.typ = typ;
        a.nr = nr;
        a.meta = meta;
        s_.abschluesse.push_back(a);
        rev_ = 3;
        if (protokoll)
            protokoll(nr, TxId(nr), rev_, antwort(nr, QStringLiteral("FINISHED"), typ));
        return true;
    }
    bool InitBelegArrays(double nr) override
    {
        slot_[nr] = {};
        return true;
    }
    bool SendAuth() override
    {
        log_ << QStringLiteral("SendAuth");
        return true;
    }
    bool HatOffeneTransaktion() const override { return offen ? *offen : rev_ == 2; }
    bool TransaktionAufnehmen(double nr) override
    {
        log_ << QStringLiteral("TransaktionAufnehmen %1").arg(N(nr));
        if (s_.starts[nr] == 0)
            return false;
        held_ = nr;
        rev_ = s_.Abschluesse(nr) > 0 ? 3 : 2;
        slot_[nr] = {};
        return true;
    }
    bool IstAbgeschlossen(double nr) override { return s_.Abschluesse(nr) > 0; }

private:
    static QString N(double v) { return QString::number(v, 'f', 0); }
    // The service's answer to a step of transaction nr (the fake cloud service's form).
    QJsonDocument antwort(double nr, const QString& state, const QString& typ)
    {
        const qint64 jetzt = vdsys::activeClock().now().toSecsSinceEpoch();
        const QString sig = QStringLiteral("c2ln%1%2").arg(N(nr)).arg(rev_);
        QJsonObject t { { "_id", TxId(nr) }, { "state", state }, { "number", qint64(nr) },
            { "time_start", start_[nr] },
            { "signature",
                QJsonObject { { "value", sig }, { "algorithm", "ecdsa-plain-SHA256" }, { "counter", rev_ },
                    { "public_key", "BFakePublicKey" } } } };
        if (state != QLatin1String("ACTIVE")) {
            t.insert("time_end", jetzt);
            t.insert("qr_code_data",
                QStringList { "V0", "client-1", "Kassenbeleg-V1", "Beleg^" + typ, N(nr),
                    QString::number(rev_),
                    QDateTime::fromSecsSinceEpoch(start_[nr], Qt::UTC).toString(Qt::ISODate),
                    QDateTime::fromSecsSinceEpoch(jetzt, Qt::UTC).toString(Qt::ISODate), "ecdsa-plain-SHA256",
                    "unixTime", sig, "BFakePublicKey" }
                    .join(QLatin1Char(';')));
        }
        return QJsonDocument(t);
    }
    TseStand& s_;
    QStringList& log_;
    double held_ = -1;
    int rev_ = 0;
    std::map<double, TseAbschluss> slot_;
    std::map<double, qint64> start_;
};

// ---------------------------------------------------------------- posting

// The posting: writes the call, notes what the receipt tables held (BuchungsStand) and gives
// the protocol's receipt number; with buchungWirft it fails and the posting stays under way.
class BuchungDouble : public till::BuchungsDienst {
public:
    explicit BuchungDouble(KasProtokoll& p)
        : p_(p)
    {
    }
    double VarNummer(bool) override { return p_.belegNr; }
    double KassBuchen(const QString& code, const QString& grund) override
    {
        p_.schreibe(QStringLiteral("KassBuchen %1%2").arg(code, grund.isEmpty() ? QString() : " " + grund));
        if (p_.buchungWirft) {
            p_.buchungOffen = true;
            throw std::runtime_error("Platte voll");
        }
        p_.buchungen.push_back(Stand());
        return p_.belegNr;
    }
    bool HatOffeneBuchung() override { return p_.buchungOffen; }
    double OffeneBuchungAbschliessen() override
    {
        if (!p_.buchungOffen)
            return 0;
        if (p_.buchungWirft)
            throw std::runtime_error("Platte voll");
        p_.buchungOffen = false;
        ++p_.abschluesse;
        return p_.belegNr;
    }

private:
    static BuchungsStand Stand()
    {
        BuchungsStand s;
        core::TdmKasse* dm = core::dmKasse();
        if (!dm)
            return s;
        const QLocale de(QLocale::German);
        xb::Table& z = dm->tabZahl;
        if (z.active()) {
            z.first();
            s.zaZurueck = z.asString("ZAZURUECK").trimmed();
            s.betZurueck = z.asNumber("BETZURUECK");
            s.gutNrZur = z.asNumber("GUTNRZUR");
            for (int n = 1; n <= till::kZahlSlots; ++n) {
                const double b = z.asNumber(QString("BETRAG%1").arg(n));
                if (b == 0)
                    continue;
                QString t = z.asString(QString("ZAHLART%1").arg(n)).trimmed() + " " + de.toString(b, 'f', 2);
                if (const double g = z.asNumber(QString("GUTNR%1").arg(n)); g > 0)
                    t += QString(" #%1").arg(g, 0, 'f', 0);
                s.belegt << t;
            }
        }
        xb::Table& k = dm->tabKasse;
        if (k.active())
            for (k.first(); !k.isEmpty() && !k.eof(); k.next()) {
                ++s.kasseZeilen;
                s.wertminderung = s.wertminderung || k.asString("ISBN").trimmed() == "** Wertminderung **";
            }
        return s;
    }
    KasProtokoll& p_;
};

// ---------------------------------------------------------------- payment

// The payment dialog as it ends. Without buchen it only pays (the receipt is left to the
// posting double's absence); with buchen it fills the tender record (the tenders vorweg, then
// cash: the amount bar, or the rest of the total), the VAT sums as mwst says, and posts.
class ZahlungDouble : public till::ZahlungsDienst {
public:
    explicit ZahlungDouble(KasProtokoll& p)
        : p_(p)
    {
    }
    struct Tender {
        QString art;
        double betrag = 0;
        QString inst = {};
        double gutnr = 0;
    };
    enum class Mwst {
        Keine, // the VAT table is left as it is (the foot's printing fills it)
        EinKz, // the whole total under the code mwstKz
        NachZeilen, // the gross per code of the confirmed lines, by the till's line-amount rule
    };

    bool buchen = false;
    std::vector<Tender> vorweg;
    std::optional<double> bar; // cash given; with it the change (ZAZURUECK "Bar") is the difference
    Mwst mwst = Mwst::Keine;
    QString mwstKz = QStringLiteral("1");
    bool fuss = false; // the foot printed before the posting ("FUSS") and the TSE block after it
    bool naechsterBeleg = true; // a paid receipt starts the next one, as the dialog does
    bool fehlerAbfangen = false; // a failed posting is written down and leaves the receipt unpaid
    int aufrufe = 0;
    double mwbas = -1; // MWBAS1 of the tender record after the foot was printed

    bool Bezahlen(double total) override
    {
        ++aufrufe;
        total_ = total;
        p_.schreibe(QStringLiteral("Bezahlen ") + Betrag(total));
        if (!p_.bezahlen)
            return false;
        if (buchen) {
            if (fuss) {
                till::kasDienste().druck->MantelDruck(QStringLiteral("FUSS"));
                xb::Table& z = core::dmKasse()->tabZahl;
                z.first();
                mwbas = z.asNumber("MWBAS1");
            }
            TenderSchreiben(total);
            double nr = 0;
            if (fehlerAbfangen) {
                try {
                    nr = till::kasDienste().buchung->KassBuchen("Kassieren", {});
                } catch (const std::exception& e) {
                    p_.schreibe(QStringLiteral("Fehler ") + QString::fromLocal8Bit(e.what()));
                    return false;
                }
            } else {
                nr = till::kasDienste().buchung->KassBuchen("Kassieren", {});
            }
            p_.schreibe(QStringLiteral("Beleg %1").arg(nr));
            if (fuss)
                till::kasDienste().druck->MantelDruck(QStringLiteral("FUSSTSE"), true);
            if (fehlerAbfangen && nr <= 0)
                return false;
        }
        total_ = 0;
        if (naechsterBeleg)
            if (till::Tfokbkas* k = till::fokbkas())
                k->NaechsterBeleg();
        return true;
    }
    void ZahlVerarb(int index, double total) override
    {
        p_.schreibe(QStringLiteral("ZahlVerarb %1 %2").arg(index).arg(Betrag(total)));
        total_ = 0;
        if (naechsterBeleg)
            if (till::Tfokbkas* k = till::fokbkas())
                k->NaechsterBeleg();
    }
    double Total() const override { return total_; }

private:
    void TenderSchreiben(double total)
    {
        core::TdmKasse& dm = *core::dmKasse();
        std::map<QString, double> proKz;
        if (mwst == Mwst::NachZeilen) {
            till::Preisfindung preis(till::PreisTabellen::AusModul(dm),
                till::PreisEinstellungen::Lesen(dm.tabVardat, dm.VardatTable, core::fokbhau()),
                vdsys::activeClock());
            const double rabGes = till::fokbkas() ? till::fokbkas()->beleg.nRabGes : 0;
            xb::Table& k = dm.tabKasse;
            for (k.first(); !k.isEmpty() && !k.eof(); k.next())
                if (k.asNumber("LASTREV") > 0)
                    proKz[k.asString("MWST").trimmed()] += till::MitGesamtRabatt(
                        preis.PosPreisZeile(k, k.asNumber("RABATT"), k.asNumber("VK"), k.asNumber("MENGE")),
                        rabGes)
                                                               .betrag;
        } else if (mwst == Mwst::EinKz) {
            proKz[mwstKz] = total;
        }
        xb::Table& z = dm.tabZahl;
        z.first();
        if (z.isEmpty())
            z.append();
        else
            z.edit();
        std::vector<Tender> t = vorweg;
        double vorher = 0;
        for (const Tender& v : vorweg)
            vorher += v.betrag;
        t.push_back({ QStringLiteral("Bar"), bar ? *bar : core::RundeBetrag(total - vorher) });
        for (std::size_t i = 0; i < t.size(); ++i) {
            const QString n = QString::number(i + 1);
            z.setString("ZAHLART" + n, t[i].art);
            z.setNumber("BETRAG" + n, t[i].betrag);
            if (!t[i].inst.isEmpty() || i < vorweg.size())
                z.setString("INST" + n, t[i].inst);
            if (t[i].gutnr != 0 || i < vorweg.size())
                z.setNumber("GUTNR" + n, t[i].gutnr);
        }
        if (bar) {
            z.setString("ZAZURUECK", "Bar");
            z.setNumber("BETZURUECK", core::RundeBetrag(total - vorher - *bar));
        }
        int i = 0;
        for (const auto& [kz, brutto] : proKz) {
            const QString n = QString::number(++i);
            z.setString("MWKZ" + n, kz);
            z.setNumber("MWBAS" + n, brutto);
        }
        z.post();
    }
    KasProtokoll& p_;
    double total_ = 0;
};

// ---------------------------------------------------------------- printing

// The printing: writes every print code with its arguments; gives the protocol's druckOk.
class DruckDouble : public till::BonDruckDienst {
public:
    explicit DruckDouble(KasProtokoll& p)
        : p_(p)
    {
    }
    bool posAuslassen = false; // the receipt's lines ("POS") are not written down
    bool posMitZeile = false; // "POS <quantity> <article> <price>" of the kasse.dbf line printed
    using BonDruckDienst::MantelDruck;
    bool MantelDruck(const QString& code, const till::DruckArgs& a) override
    {
        if (code == QLatin1String("POS") && posAuslassen)
            return true;
        QString z = code;
        if (code == QLatin1String("POS") && posMitZeile) {
            xb::Table& k = core::dmKasse()->tabKasse;
            z += QStringLiteral(" %1 %2 %3")
                     .arg(k.asNumber("MENGE"))
                     .arg(k.asString("ISBN").trimmed())
                     .arg(k.asNumber("VK"));
        }
        p_.schreibe(z + (a.lFF ? QStringLiteral(" ff") : QString())
            + (a.lWeiter ? QStringLiteral(" weiter") : QString())
            + (a.cLiText.isEmpty() ? QString() : " " + a.cLiText));
        return p_.druckOk;
    }
    void VorschauLeeren() override { p_.schreibe(QStringLiteral("Vorschau leeren")); }

private:
    KasProtokoll& p_;
};

// ---------------------------------------------------------------- devices

class DisplayDouble : public till::DisplayDienst {
public:
    explicit DisplayDouble(KasProtokoll& p)
        : p_(p)
    {
    }
    void DispData(const QString& z1, const QString& z2) override
    {
        p_.schreibe("Display [" + z1 + "][" + z2 + "]");
    }

private:
    KasProtokoll& p_;
};

class LadeDouble : public till::LadeDienst {
public:
    explicit LadeDouble(KasProtokoll& p)
        : p_(p)
    {
    }
    void OpenLade(bool s1, bool s2) override
    {
        p_.schreibe(QString("OpenLade %1 %2").arg(int(s1)).arg(int(s2)));
    }

private:
    KasProtokoll& p_;
};

// The card terminal: a link that is up or down, and a script of what happens how long after
// the payment was started (on the manual clock), played while the dialog waits.
class TerminalDouble : public till::TerminalDienst {
public:
    TerminalDouble(KasProtokoll& p, vdsys::ManualClock& uhr)
        : p_(p)
        , uhr_(uhr)
    {
        timer_.setInterval(0);
        QObject::connect(&timer_, &QTimer::timeout, [this] { Spielen(); });
    }
    struct Schritt {
        qint64 nachMs;
        std::function<void(TerminalDouble&, till::Tfokbkas&)> tun;
    };
    bool verbunden = false;
    bool wirft = false;
    qint64 lebenszeichen = 0;
    till::TerminalErgebnis ergebnis;
    bool abgebrochen = false; // the dialog gave the payment up
    std::vector<Schritt> schritte;
    QDateTime gestartet;

    bool Verbunden() const override { return verbunden; }
    void ECZahlung(double b) override
    {
        p_.schreibe(QStringLiteral("ECZahlung ") + QLocale(QLocale::German).toString(b, 'f', 2));
        if (wirft)
            throw std::runtime_error("Schnittstelle nicht bereit");
        ergebnis = {};
        abgebrochen = false;
        gestartet = uhr_.now();
        timer_.start();
    }
    till::TerminalErgebnis Ergebnis() const override { return ergebnis; }
    qint64 Lebenszeichen() const override { return lebenszeichen; }
    void Abbrechen() override
    {
        p_.schreibe(QStringLiteral("ECAbbrechen"));
        abgebrochen = true;
        timer_.stop();
    }
    void PortSchliessen() override { p_.schreibe(QStringLiteral("PortSchliessen")); }
    void PortOeffnen() override { p_.schreibe(QStringLiteral("PortOeffnen")); }

    // What the terminal reports: success, a refusal (with or without a reason), an
    // intermediate status, the link going down.
    static void Bestaetigt(TerminalDouble& t, till::Tfokbkas&)
    {
        t.ergebnis.art = till::TerminalErgebnis::Art::Bestaetigt;
        ++t.lebenszeichen;
    }
    static void Abgebrochen(TerminalDouble& t, till::Tfokbkas&)
    {
        t.ergebnis.art = till::TerminalErgebnis::Art::Abgelehnt;
        ++t.lebenszeichen;
    }
    static void Zwischenstatus(TerminalDouble& t, till::Tfokbkas&) { ++t.lebenszeichen; }
    static void Weg(TerminalDouble& t, till::Tfokbkas&) { t.verbunden = false; }

private:
    void Spielen()
    {
        till::Tfokbkas* k = till::fokbkas();
        if (!k) {
            timer_.stop();
            return;
        }
        const qint64 seit = gestartet.msecsTo(uhr_.now());
        while (!schritte.empty() && schritte.front().nachMs <= seit) {
            Schritt s = schritte.front();
            schritte.erase(schritte.begin());
            s.tun(*this, *k);
        }
        if (schritte.empty())
            timer_.stop();
    }
    KasProtokoll& p_;
    vdsys::ManualClock& uhr_;
    QTimer timer_;
};

// The till's services as the tests of the till screen install them: the TSE over tseStand
// (the revision it reports fixed, no transaction open; its calls into tseLog, else into
// tseStand.aufrufe), and the posting, the payment dialog and the printing, writing into log.
// The other places keep the do-nothing defaults. The test sets the doubles (through the
// pointers) and fills other places of dienste before Einsetzen; the set is in force from then
// to Aufheben() or its end.
class KasDoubles {
public:
    explicit KasDoubles(KasProtokoll& log, int revision, QStringList* tseLog = nullptr)
    {
        auto t = std::make_unique<TseDouble>(tseStand, tseLog);
        t->revision = revision;
        t->offen = false;
        tse = t.get();
        dienste.tse = std::move(t);
        auto b = std::make_unique<BuchungDouble>(log);
        buchung = b.get();
        dienste.buchung = std::move(b);
        auto z = std::make_unique<ZahlungDouble>(log);
        zahlung = z.get();
        dienste.zahlung = std::move(z);
        auto d = std::make_unique<DruckDouble>(log);
        druck = d.get();
        dienste.druck = std::move(d);
    }
    KasDoubles(const KasDoubles&) = delete;
    KasDoubles& operator=(const KasDoubles&) = delete;

    void Einsetzen() { aktiv_ = std::make_unique<till::ScopedKasDienste>(dienste); }
    void Aufheben() { aktiv_.reset(); }

    TseStand tseStand;
    till::KasDienste dienste;
    TseDouble* tse = nullptr;
    BuchungDouble* buchung = nullptr;
    ZahlungDouble* zahlung = nullptr;
    DruckDouble* druck = nullptr;

private:
    std::unique_ptr<till::ScopedKasDienste> aktiv_;
};

// ---------------------------------------------------------------- reports

// A report that records what it was asked to print.
class BerichtDouble : public core::BerichtAusgabe {
public:
    struct Protokoll {
        QStringList vorlagen;
        QList<QHash<QString, QString>> parameter;
        QStringList zeilenBeimDruck; // the line table's TEXT records when print() ran
        bool druckOk = true;
        bool wirftBeimLaden = false;
        int gedruckt = 0;
    };
    BerichtDouble(Protokoll& p, core::TdmKasse& dm)
        : p_(p)
        , dm_(dm)
    {
    }
    void loadTemplate(const QString& file) override
    {
        if (p_.wirftBeimLaden)
            throw std::runtime_error("Die Vorlage fehlt.");
        p_.vorlagen << file;
    }
    void preview() override { }
    bool print(bool) override
    {
        ++p_.gedruckt;
        xb::Table& t = dm_.Temp2Table;
        if (t.active())
            for (t.first(); !t.isEmpty() && !t.eof(); t.next())
                p_.zeilenBeimDruck << t.asString("TEXT").trimmed();
        return p_.druckOk;
    }

private:
    Protokoll& p_;
    core::TdmKasse& dm_;
};

} // namespace vdtest
