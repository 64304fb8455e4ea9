// The posting engine: the dispatcher KassBuchen, what a posting is prepared from, and the
// finishing of an interrupted posting.
#include "till/buchung/kas_buchung.h"

#include "core/kb_dm.h"
#include "core/kb_geld.h"
#include "core/kb_kvardat.h"
#include "core/kb_mwst.h"
#include "core/kb_tabhilfen.h"
#include "core/kb_vardaten.h"
#include "core/kb_zustand.h"
#include "core/lib2.h"
#include "system/clock.h"
#include "till/buchung/kas_buchung_intern.h"
#include "till/regeln/kas_belegzustand.h"
#include "xbase/error.h"
#include "xbase/table.h"

#include <QFileInfo>

namespace till {
namespace {

// Title of every message the posting engine shows from this unit.
const QString kTitel = QStringLiteral("Buchung");

// A function-local static, so the hook exists on first use. SetzTestHaken replaces it for the
// whole process, and AktiverTestHaken hands the same object to the run.
KassBuchung::TestHaken& haken()
{
    static KassBuchung::TestHaken h;
    return h;
}

// Exact-case match against the eight codes KassBuchen handles. For any other code, KassBuchen
// clears the crash marker and posts nothing.
bool BekannterCode(const QString& c)
{
    static const QStringList codes { QStringLiteral("Kassieren"), QStringLiteral("BARAUSGABE"),
        QStringLiteral("BONSTORNO"), QStringLiteral("KORREKTUR"), QStringLiteral("BELEGE"),
        QStringLiteral("ABSCHLUSS"), QStringLiteral("Schub1"), QStringLiteral("Schub2") };
    return codes.contains(c);
}

// File name without its folder, or empty when the table is closed. Vorbereiten stores these names,
// and OffeneBuchungAbschliessen compares them with the journal that is open when it finishes the
// posting.
QString DateiName(const xb::Table& t)
{
    return t.active() ? QFileInfo(t.filePath()).fileName() : QString();
}

// The slips a slip run handles: MARK (upper-cased) "EINLAGE", "ENTNAHME" or beginning with
// "UMBUCHEN".
bool ZuBehandeln(const QString& mark)
{
    // Surrounding blanks are cut and the text upper-cased, so " umbuchen kasse" becomes "UMBUCHEN
    // KASSE" and is handled through startsWith.
    const QString m = mark.trimmed().toUpper();
    return m == QLatin1String("EINLAGE") || m == QLatin1String("ENTNAHME")
        || m.startsWith(QLatin1String("UMBUCHEN"));
}

} // namespace

const KassBuchung::TestHaken& AktiverTestHaken()
{
    return haken();
}

void KassBuchung::SetzTestHaken(TestHaken h)
{
    haken() = std::move(h);
}

QString GibKassArt(int nKassArt)
{
    switch (nKassArt) {
    case 0:
        return QStringLiteral("Bon");
    case 1:
        return QStringLiteral("Rechnung");
    case 2:
        return QStringLiteral("Rechbez");
    case 3:
        return QStringLiteral("Liefersch");
    case 4:
        return QStringLiteral("Liefbez");
    case 999:
        return QStringLiteral("LKRechnung");
    default:
        return QString();
    }
}

int SetzKassArt(const QString& cKassArt)
{
    // Tries the six known numbers in turn and returns the first whose text equals cKassArt. An
    // unknown or empty text falls through to 0, the same result as "Bon".
    for (int n : { 0, 1, 2, 3, 4, 999 })
        if (GibKassArt(n) == cKassArt)
            return n;
    return 0;
}

double gibMwst(const QString& cMwkz, const QDate& datum)
{
    // Without a data module the rate is 0. An invalid date is replaced by today's date from the
    // environment's clock.
    const KasUmfeld& u = ProgrammUmfeld();
    core::TdmKasse* dm = u.Dm();
    if (!dm)
        return 0;
    return gibMwst(cMwkz, datum.isValid() ? datum : u.Uhr().now().date(), dm->VariTable);
}

double gibMwst(const QString& cMwkz, const QDate& datum, xb::Table& variTable)
{
    // A blank or whitespace-only code gives 0 without the VARIABLE table being read.
    if (cMwkz.trimmed().isEmpty())
        return 0;
    return core::GibMwstSatz(cMwkz, datum, variTable);
}

// A null ordavia is replaced by the base class, whose methods do nothing, so ordavia_ is never
// null.
KassBuchung::KassBuchung(std::unique_ptr<OrdaviaBuchung> ordavia, const KasUmfeld& umfeld)
    : u_(umfeld)
    , ordavia_(ordavia ? std::move(ordavia) : std::make_unique<OrdaviaBuchung>())
{
}

KassBuchung::~KassBuchung() = default;

double KassBuchung::KassBuchen(const QString& cKz, const QString& cGrund)
{
    // A call without dialog amounts posts with default-constructed inputs.
    return KassBuchen(cKz, cGrund, BuchungsEingaben {});
}

namespace {

// Buchen continues the posting. NichtsZuBuchen makes KassBuchen clear the marker and return 0.
// Abgelehnt returns 0 and leaves the marker, since a message was already shown.
enum class Vorbereitung { Buchen, NichtsZuBuchen, Abgelehnt };

void Abweisen(const QString& text)
{
    core::Meldung(kTitel, core::Uebersetze(text));
}

// The receipt a storno cancels is in the journal and not linked yet (as the journal is now; the
// posting's first step claims it under its lock).
bool StornoMoeglich(core::TdmKasse& dm, double von)
{
    // The table's current tag is saved and restored before any message. The refresh comes before
    // the seek, so the lookup reads the journal as it is now.
    xb::Table& t = dm.tabTag;
    const QString tag = t.tag();
    t.refresh();
    t.setTag(QStringLiteral("beleg"));
    // The "beleg" key is the number right-justified to 10 characters: 4711 is looked for as six
    // spaces and "4711". A von of 0 or less counts as not found.
    const bool da = von > 0 && t.seek(QString::number(qint64(von)).rightJustified(10, QLatin1Char(' ')));
    const double link = da ? t.asNumber(QStringLiteral("SBELEGNR")) : 0;
    t.setTag(tag);
    if (!da) {
        core::Meldung(QStringLiteral("Bon-Storno"),
            core::Uebersetze(
                QStringLiteral("Der Beleg Nr. %1 ist im Journal nicht vorhanden. Es wurde nichts gebucht."))
                .arg(QString::number(von, 'f', 0)));
        return false;
    }
    if (link != 0) {
        core::Meldung(QStringLiteral("Bon-Storno"),
            core::Uebersetze(QStringLiteral("Der Beleg Nr. %1 ist mit Beleg Nr. %2 verknüpft und kann nicht "
                                            "storniert werden. Es wurde nichts gebucht."))
                .arg(QString::number(von, 'f', 0), QString::number(link, 'f', 0)));
        return false;
    }
    return true;
}

// What a posting works from, read once before its first write.
Vorbereitung Vorbereiten(core::TdmKasse& dm, const core::Laufzeitzustand& hau, const BelegZustand* beleg,
    const QDateTime& jetzt, OrdaviaBuchung& ordavia, const QString& cKz, const QString& cGrund,
    const BuchungsEingaben& e, BuchDaten& d)
{
    d.code = cKz;
    d.grund = cGrund;
    d.eingaben = e;
    // Date and time are taken once from jetzt and stored. A run that finishes the posting later
    // reuses them instead of reading the clock again.
    d.datum = jetzt.date();
    // For example 14:05; seconds are dropped.
    d.zeit = jetzt.time().toString(QStringLiteral("hh:mm")); // the short time format
    d.zustand.kassnr = hau.VAR_KASSNR;
    d.zustand.bednummer = hau.VAR_BEDNUMMER;
    d.zustand.gutvw = hau.VAR_GUTVW;
    d.zustand.auftrag = hau.VAR_AUFTRAG;
    d.zustand.netz = hau.VAR_NETZ;
    d.zustand.umbBuch = hau.lUmbBuch;
    if (beleg) {
        d.zustand.kassArt = beleg->nKassArt;
        d.zustand.formNr = beleg->snFormNr;
        d.zustand.rabGes = beleg->nRabGes;
        d.zustand.rabBetr = beleg->nRabBetr;
    }
    d.posDatei = DateiName(dm.tabTag);
    d.geldDatei = DateiName(dm.tabGeld);
    d.belegeDatei = DateiName(dm.tabBelege);

    // With stornoVon 0 there is nothing to link, so the check is skipped.
    if (cKz == QLatin1String("BONSTORNO") && e.stornoVon != 0 && !StornoMoeglich(dm, e.stornoVon))
        return Vorbereitung::Abgelehnt;
    if (cKz == QLatin1String("Kassieren") || cKz == QLatin1String("BONSTORNO")) {
        xb::Table& k = dm.tabKasse;
        if (!k.active()) {
            Abweisen(QStringLiteral("Die Belegtabelle ist nicht geöffnet. Es wurde nichts gebucht."));
            return Vorbereitung::Abgelehnt;
        }
        std::vector<std::pair<std::uint32_t, BuchZeile>> zeilen;
        // The empty tag walks the table in record order, so recNo order is the order of the lines.
        // The isEmpty test keeps an empty table from being read.
        k.setTag(QString());
        for (k.first(); !k.isEmpty() && !k.eof(); k.next())
            zeilen.emplace_back(k.recNo(), BuchZeile::Lesen(k));
        // The last line of a sale is the entry line: dropped, not posted. A line that was
        // confirmed (LASTREV set) is never taken for it. A storno posts every line.
        if (cKz == QLatin1String("Kassieren") && !zeilen.empty() && zeilen.back().second.LASTREV == 0) {
            d.kasseEingabeZeile = zeilen.back().first;
            zeilen.pop_back();
        }
        for (auto& [nr, z] : zeilen)
            d.kasse.push_back(z);
        // The receipt's one tender record, wherever the table's cursor was left.
        if (dm.tabZahl.active())
            dm.tabZahl.first();
        d.zahlung = ZahlDaten::Lesen(dm.tabZahl);
        const QString filiale
            = dm.tabVardat.active() ? core::Kvardat(dm.tabVardat).FILIALE().trimmed() : QString();
        const int art = d.zustand.kassArt;
        // The question is asked only for these two branches and only for kinds 0, 2 and 4.
        // BarrechnungVorbereiten runs before any progress record exists.
        if ((filiale == QLatin1String("KORVELLAN") || filiale == QLatin1String("QZV"))
            && (art == 0 || art == 2 || art == 4)
            && core::FrageJaNein(core::Uebersetze(QStringLiteral("Zusätzlichen Beleg drucken?")),
                   core::Uebersetze(QStringLiteral("Soll jetzt eine Barrechnung gedruckt werden?")))
                == core::IDYES) {
            d.zustand.barrechnung = true;
            OrdaviaKontext kx;
            kx.cKz = cKz;
            kx.kassArt = art;
            kx.rabGes = d.zustand.rabGes;
            kx.kunde = hau.VAR_KUNDE;
            kx.datum = d.datum;
            kx.zeit = d.zeit;
            ordavia.BarrechnungVorbereiten(kx);
        }
        // VAR_KUNDE is read after BarrechnungVorbereiten, which may choose the receipt's customer.
        d.zustand.kunde = hau.VAR_KUNDE;
        return Vorbereitung::Buchen;
    }
    d.zustand.kunde = hau.VAR_KUNDE;
    if (cKz == QLatin1String("BARAUSGABE") || cKz == QLatin1String("KORREKTUR")) {
        // Rounded before the test. !(x > 0) rejects 0, negative amounts and NaN alike.
        d.betrag = core::RundeBetrag(e.ausBetrag);
        if (!(d.betrag > 0)) {
            Abweisen(cKz == QLatin1String("BARAUSGABE")
                    ? QStringLiteral(
                        "Der Betrag der Barausgabe muss größer als 0 sein. Es wurde nichts gebucht.")
                    : QStringLiteral(
                        "Der Betrag der Korrektur muss größer als 0 sein. Es wurde nichts gebucht."));
            return Vorbereitung::Abgelehnt;
        }
        if (cKz == QLatin1String("BARAUSGABE"))
            d.eingaben.grund = QString(e.grund).remove(QLatin1Char('"'));
        return Vorbereitung::Buchen;
    }
    if (cKz == QLatin1String("ABSCHLUSS")) {
        xb::Table& b = dm.tabBestand;
        if (!b.active()) {
            Abweisen(QStringLiteral("Die Bestandstabelle ist nicht geöffnet. Es wurde nichts gebucht."));
            return Vorbereitung::Abgelehnt;
        }
        // The book balance is SBBAR of the first record, or 0 for an empty table. Counted 512.40
        // against 500.00 posts 12.40. A shortfall posts a negative difference, and equal amounts
        // post nothing.
        b.first();
        const double buch = b.isEmpty() ? 0 : b.asNumber(QStringLiteral("SBBAR"));
        d.betrag = core::RundeBetrag(e.barDm - buch);
        return d.betrag == 0 ? Vorbereitung::NichtsZuBuchen : Vorbereitung::Buchen;
    }
    if (cKz == QLatin1String("BELEGE")) {
        xb::Table& t = dm.tabBelege;
        const QString tag = t.tag();
        t.setTag(QString());
        // Each slip to handle is copied whole, together with its record number under "_recno". The
        // tag is restored afterwards.
        for (t.first(); !t.isEmpty() && !t.eof(); t.next())
            if (ZuBehandeln(t.asString(QStringLiteral("MARK")))) {
                SatzAbbild a = LiesSatz(t);
                a.insert(QStringLiteral("_recno"), double(t.recNo()));
                d.belege.push_back(a);
            }
        t.setTag(tag);
        return d.belege.empty() ? Vorbereitung::NichtsZuBuchen : Vorbereitung::Buchen;
    }
    // The drawer checks need nothing prepared beyond the common fields.
    return Vorbereitung::Buchen; // "Schub1", "Schub2"
}

} // namespace

double KassBuchung::KassBuchen(const QString& cKz, const QString& cGrund, const BuchungsEingaben& eingaben)
{
    core::TdmKasse* dm = u_.Dm();
    core::Laufzeitzustand* hau = u_.Zustand();
    // laeuft_ blocks re-entry: a call while a posting or finishing run is under way returns 0
    // without a message.
    if (!dm || !hau || laeuft_)
        return 0;
    if (!BekannterCode(cKz)) {
        MarkerLoeschen(dm->tabVardat);
        return 0;
    }
    // Checked before the tables, so no new number is taken while an unfinished posting still
    // claims the counter.
    if (HatOffeneBuchung()) {
        core::Meldung(kTitel,
            core::Uebersetze(QStringLiteral(
                "Eine unterbrochene Buchung ist noch nicht abgeschlossen. "
                "Bitte schließen Sie sie an der Kasse mit TOTAL ab. Es wurde nichts gebucht.")));
        return 0;
    }
    if (!dm->tabVardat.active() || !dm->tabTag.active() || !dm->tabGeld.active() || !dm->tabBelege.active()) {
        core::Meldung(kTitel,
            core::Uebersetze(QStringLiteral("Die Tagesdatenbanken sind nicht geöffnet. "
                                            "Es wurde nichts gebucht.")));
        return 0;
    }
    // Ende resets laeuft_ on every return and on an exception passed on from the run.
    laeuft_ = true;
    struct Ende {
        bool& b;
        ~Ende() { b = false; }
    } ende { laeuft_ };

    BuchDaten d;
    // The clock is read once here and passed to Vorbereiten.
    switch (Vorbereiten(*dm, *hau, u_.Beleg(), u_.Uhr().now(), *ordavia_, cKz, cGrund, eingaben, d)) {
    case Vorbereitung::Abgelehnt:
        return 0;
    case Vorbereitung::NichtsZuBuchen:
        MarkerLoeschen(dm->tabVardat);
        return 0;
    case Vorbereitung::Buchen:
        break;
    }
    core::Kvardat kv(dm->tabVardat);
    dm->tabVardat.refresh();
    kv.SatzSichern();
    // The number is read from KVARDAT belegnr, and a counter of 0 or less gives 1. It is only read
    // here; the run moves the counter itself.
    d.beleg = kv.BELEGNR() > 0 ? kv.BELEGNR() : 1;
    // false and 0 mark a first run starting at step 0 with no stored voucher before-image.
    Buchungslauf lauf(*dm, *hau, u_.Dienste(), u_.Uhr(), *ordavia_, std::move(d), false, 0, GsinfoAbbild {});
    return lauf.Ausfuehren();
}

bool KassBuchung::HatOffeneBuchung()
{
    const core::Laufzeitzustand* hau = u_.Zustand();
    // Without a local folder no progress record can be looked for, so the answer is false.
    return hau && !hau->VAR_LOKALPFAD.isEmpty() && LaufOffen(LaufDateiPfad(hau->VAR_LOKALPFAD));
}

double KassBuchung::OffeneBuchungAbschliessen()
{
    core::TdmKasse* dm = u_.Dm();
    core::Laufzeitzustand* hau = u_.Zustand();
    if (!dm || !hau || laeuft_ || hau->VAR_LOKALPFAD.isEmpty())
        return 0;
    const QString pfad = LaufDateiPfad(hau->VAR_LOKALPFAD);
    Lauf l;
    QString fehler;
    // Keiner means no record, and 0 is returned silently. For Unlesbar the message names the file
    // and the read error, and the record stays on the disk.
    switch (LiesLauf(pfad, l, &fehler)) {
    case LaufStand::Keiner:
        return 0;
    case LaufStand::Unlesbar:
        core::Meldung(kTitel,
            core::Uebersetze(QStringLiteral("Die unterbrochene Buchung kann nicht abgeschlossen "
                                            "werden: ihr Fortschritt in %1 ist nicht lesbar (%2). "
                                            "Hotline anrufen!"))
                .arg(pfad, fehler));
        return 0;
    case LaufStand::Gelesen:
        break;
    }
    // The record stays, so the next opening tries again.
    if (!dm->tabVardat.active() || !dm->tabTag.active() || !dm->tabGeld.active() || !dm->tabBelege.active()) {
        core::Meldung(kTitel,
            core::Uebersetze(QStringLiteral("Die Tagesdatenbanken sind nicht geöffnet. Die "
                                            "unterbrochene Buchung wird beim nächsten Öffnen "
                                            "abgeschlossen.")));
        return 0;
    }
    // The records are looked for in the journal the posting wrote to; another day's journal
    // would take them all for missing.
    const struct {
        const QString& soll;
        const xb::Table& t;
    } journal[] = { { l.daten.posDatei, dm->tabTag }, { l.daten.geldDatei, dm->tabGeld },
        { l.daten.belegeDatei, dm->tabBelege } };
    for (const auto& j : journal)
        if (!j.soll.isEmpty() && j.soll.compare(DateiName(j.t), Qt::CaseInsensitive) != 0) {
            core::Meldung(kTitel,
                core::Uebersetze(QStringLiteral("Die unterbrochene Buchung von Beleg Nr. %1 gehört zur "
                                                "Tagesdatei %2, geöffnet ist %3. Sie wird nicht "
                                                "abgeschlossen. Hotline anrufen!"))
                    .arg(QString::number(l.daten.beleg, 'f', 0), j.soll, DateiName(j.t)));
            return 0;
        }
    // laeuft_ is set only after every refusal above, so a refused call does not block a later one.
    laeuft_ = true;
    struct Ende {
        bool& b;
        ~Ende() { b = false; }
    } ende { laeuft_ };
    KasDienste& dienste = u_.Dienste();
    // The sign-in of a new start may not have happened yet.
    dienste.tse->SendAuth();
    // true with l.schritt makes the run skip or re-check the steps the record shows as done, using
    // the stored voucher before-image and print flag.
    Buchungslauf lauf(*dm, *hau, dienste, u_.Uhr(), *ordavia_, std::move(l.daten), true, l.schritt, l.gsinfo,
        l.barrechnungGedruckt);
    return lauf.Ausfuehren();
}

} // namespace till
