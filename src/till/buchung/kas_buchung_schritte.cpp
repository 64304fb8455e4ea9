// The posting engine: the run of a posting with its steps and progress record, the writes
// that look first, the TSE transaction of a run and the voucher records.
#include "core/kb_dm.h"
#include "core/kb_geld.h"
#include "core/kb_tabhilfen.h"
#include "core/kb_zustand.h"
#include "core/lib2.h"
#include "system/clock.h"
#include "till/buchung/kas_buchung_intern.h"
#include "till/regeln/kas_gutschein_regel.h"
#include "till/regeln/kas_preis.h"
#include "xbase/edit_guard.h"
#include "xbase/error.h"
#include "xbase/table.h"

#include <QJsonDocument>
#include <algorithm>
#include <array>
#include <vector>

namespace till {

// ---------------------------------------------------------------- records

Satz& Satz::operator()(const char* feld, const QVariant& wert)
{
    const QString f = QString::fromLatin1(feld);
    for (auto& [name, w] : felder_)
        if (name == f) {
            w = wert;
            return *this;
        }
    felder_.emplace_back(f, wert);
    return *this;
}

void Satz::Uebernimm(const Satz& other)
{
    for (const auto& [name, w] : other.felder_)
        (*this)(name.toLatin1().constData(), w);
}

void Satz::Anhaengen(xb::Table& t) const
{
    xb::EditGuard neu(t, xb::EditGuard::Mode::Append);
    for (const auto& [name, w] : felder_) {
        if (!t.hasField(name))
            continue;
        switch (w.typeId()) {
        case QMetaType::QString:
            t.setString(name, w.toString());
            break;
        case QMetaType::QDate:
            if (w.toDate().isValid())
                t.setDate(name, w.toDate());
            break;
        case QMetaType::Bool:
            t.setBool(name, w.toBool());
            break;
        default:
            t.setNumber(name, w.toDouble());
            break;
        }
    }
    neu.fertig();
}

// ---------------------------------------------------------------- the run

Buchungslauf::Buchungslauf(core::TdmKasse& dm, const core::Laufzeitzustand& zustand, KasDienste& dienste,
    vdsys::Clock& uhr, OrdaviaBuchung& ordavia, BuchDaten daten, bool wiederaufnahme, int s0,
    GsinfoAbbild gespeichert, bool barrechnungGedruckt)
    : dm_(dm)
    , zustand_(zustand)
    , dienste_(dienste)
    , uhr_(uhr)
    , ordavia_(ordavia)
    , d_(std::move(daten))
    , wieder_(wiederaufnahme)
    , s0_(wiederaufnahme ? s0 : 0)
    , gespeichert_(std::move(gespeichert))
    , preise_(std::make_unique<Preisfindung>(PreisTabellen::AusModul(dm),
          PreisEinstellungen::Lesen(dm.tabVardat, dm.VardatTable, &zustand), uhr))
    , pfad_(LaufDateiPfad(zustand.VAR_LOKALPFAD))
    , ablage_(std::make_unique<LaufAblage>(pfad_))
    , datenJson_(d_.JsonText())
    , ersterSchrieb_(!wiederaufnahme)
    , barrechnungGedruckt_(wiederaufnahme && barrechnungGedruckt)
{
}

Buchungslauf::~Buchungslauf() = default;

double Buchungslauf::Ausfuehren()
{
    const QString& c = d_.code;
    double nr = 0;
    if (c == QLatin1String("Kassieren") || c == QLatin1String("BONSTORNO"))
        nr = BuchBonPos();
    else if (c == QLatin1String("BARAUSGABE"))
        nr = BuchBarAusgabe();
    else if (c == QLatin1String("KORREKTUR"))
        nr = BuchBarKorrektur();
    else if (c == QLatin1String("BELEGE"))
        nr = BuchBelKorrektur();
    else if (c == QLatin1String("ABSCHLUSS"))
        nr = BuchAbschluss();
    else if (c == QLatin1String("Schub1") || c == QLatin1String("Schub2"))
        nr = BuchSchubKontrolle();
    if (abgebrochen_) {
        // Only the progress record and the marker were written.
        ablage_->Beenden();
        MarkerLoeschen(dm_.tabVardat);
        return 0;
    }
    Abschluss();
    return nr;
}

Buchungslauf::Stand Buchungslauf::Schritt(const QString& name, bool dauerhaft)
{
    const int k = k_++;
    name_ = name;
    const Stand st = !wieder_ ? Stand::Neu : k < s0_ ? Stand::Erledigt : k == s0_ ? Stand::Offen : Stand::Neu;
    if (st == Stand::Erledigt)
        return st;
    if (dauerhaft || ersterSchrieb_) {
        ablage_->Schreiben(LaufText(k, name, GsinfoAbbild {}, datenJson_, barrechnungGedruckt_));
        ersterSchrieb_ = false;
    }
    if (const KassBuchung::TestHaken& h = AktiverTestHaken())
        h(k, name);
    Lebendig();
    return st;
}

void Buchungslauf::Nach(const char* was)
{
    if (const KassBuchung::TestHaken& h = AktiverTestHaken())
        h(k_ - 1, name_ + QStringLiteral(": ") + QLatin1String(was));
}

void Buchungslauf::Abschluss()
{
    // In a sale or storno every step after the last stored one (the number, a voucher, the
    // cash invoice) is found again or done only once (the journal by content, Ordavia's writes
    // and the turnover by their marks, the tender record emptied by the first run only), and
    // the finish is not sent again when the protocol or the service has it: the end needs no
    // record of its own. The other postings store it, so that a print
    // of theirs before it is not made again.
    const bool bon = d_.code == QLatin1String("Kassieren") || d_.code == QLatin1String("BONSTORNO");
    Schritt(QStringLiteral("Ende"), !bon);
    // A sale or storno writes the journal only through JournalSatz (the storno's link is
    // flushed where it is made): in its first run a table it appended nothing to holds nothing
    // of it to flush. The other postings, and a run that finishes one, flush all three.
    const bool nurAngehaengte = !wieder_ && bon;
    const J tabellen[] = { J::Pos, J::Geld, J::Belege };
    for (J j : tabellen) {
        xb::Table& t = Tabelle(j);
        if (t.active() && (!nurAngehaengte || angehaengt_[std::size_t(j)]))
            t.commit();
    }
    Nach("Journal");
    MarkerLoeschen(dm_.tabVardat);
    Nach("KVARDAT");
    ablage_->Beenden();
    if (const KassBuchung::TestHaken& h = AktiverTestHaken())
        h(k_, QStringLiteral("fertig"));
}

// ---------------------------------------------------------------- writes that look first

xb::Table& Buchungslauf::Tabelle(J j)
{
    switch (j) {
    case J::Pos:
        return dm_.tabTag;
    case J::Geld:
        return dm_.tabGeld;
    case J::Belege:
        break;
    }
    return dm_.tabBelege;
}

std::vector<std::uint32_t> Buchungslauf::SaetzeDesBelegs(J j, double nr)
{
    xb::Table& t = Tabelle(j);
    const QString datum = j == J::Belege ? QStringLiteral("DATUM") : QStringLiteral("DAT");
    const QString belegnr = QStringLiteral("BELEGNR");
    const QString zeit = QStringLiteral("ZEIT");
    std::vector<std::uint32_t> out;
    const auto passt = [&] {
        return t.asNumber(belegnr) == nr && t.asDate(datum) == d_.datum
            && t.asString(zeit).trimmed() == d_.zeit;
    };
    const QString tag = t.tag();
    if (t.hasTag(QStringLiteral("beleg"))) {
        t.setTag(QStringLiteral("beleg"));
        if (t.seek(QString::number(qint64(nr)).rightJustified(10, QLatin1Char(' '))))
            for (; !t.eof() && t.asNumber(belegnr) == nr; t.next())
                if (passt())
                    out.push_back(t.recNo());
    } else {
        t.setTag(QString());
        for (t.first(); !t.isEmpty() && !t.eof(); t.next())
            if (passt())
                out.push_back(t.recNo());
    }
    t.setTag(tag);
    std::sort(out.begin(), out.end());
    return out;
}

void Buchungslauf::JournalSatz(J j, double nr, const Satz& s)
{
    xb::Table& t = Tabelle(j);
    const auto schluessel = std::make_pair(int(j), nr);
    const std::size_t platz = platz_[schluessel]++;
    if (wieder_) {
        auto it = vorhanden_.find(schluessel);
        if (it == vorhanden_.end())
            it = vorhanden_.emplace(schluessel, SaetzeDesBelegs(j, nr)).first;
        if (platz < it->second.size()) {
            t.goTo(it->second[platz]);
            return;
        }
    }
    s.Anhaengen(t);
    angehaengt_[std::size_t(j)] = true;
    Nach(j == J::Pos ? "POS_" : j == J::Geld ? "GELDEA_" : "EBELEGE");
}

void Buchungslauf::NummerFragen()
{
    VarNummerIn(dm_.tabVardat, false);
    Nach("KVARDAT");
}

void Buchungslauf::NummerNehmen(double nr)
{
    if (wieder_) {
        xb::Table& v = dm_.tabVardat;
        v.refresh();
        v.first();
        const double b = v.isEmpty() ? 0 : v.asNumber(QStringLiteral("BELEGNR"));
        if ((b > 0 ? b : 1) != nr)
            return; // taken before the interruption
    }
    // Not flushed: the progress record stored before this step names the number, and the end
    // flushes KVARDAT (the marker cleared) before it empties the record.
    VarNummerIn(dm_.tabVardat, true, false);
    Nach("KVARDAT");
}

// ---------------------------------------------------------------- TSE

void Buchungslauf::GruppeBeginnen(double nr, const QString& startTyp, bool schonGestartet)
{
    g_ = Gruppe {};
    g_.nr = nr;
    g_.startTyp = startTyp;
    g_.aktiv = true;
    g_.gestartet = schonGestartet;
    g_.live = !wieder_;
}

void Buchungslauf::TseStarten(Stand st)
{
    TseDienst& t = *dienste_.tse;
    if (st == Stand::Offen) {
        // The start may have reached the service: taken up when the protocol has it.
        if (!t.TransaktionAufnehmen(g_.nr) || t.nRevCount() <= 1)
            t.StartTrans(g_.startTyp, 0, g_.nr);
    } else if (st == Stand::Neu) {
        t.StartTrans(g_.startTyp, 0, g_.nr);
    }
    if (st != Stand::Erledigt)
        Nach("TSE");
    g_.gestartet = true;
}

void Buchungslauf::Uebernehmen()
{
    TseDienst& t = *dienste_.tse;
    // A transaction whose start never succeeded (revision not above 1) is started anew.
    if (!t.TransaktionAufnehmen(g_.nr) || t.nRevCount() <= 1)
        t.StartTrans(g_.startTyp, 0, g_.nr);
}

void Buchungslauf::Lebendig()
{
    if (!g_.aktiv || g_.live || g_.erledigt)
        return;
    if (g_.gestartet)
        Uebernehmen();
    g_.live = true;
    std::vector<std::function<void(TseDienst&)>> puffer;
    puffer.swap(g_.puffer);
    for (auto& aufruf : puffer)
        aufruf(*dienste_.tse);
}

void Buchungslauf::Tse(std::function<void(TseDienst&)> aufruf)
{
    if (!g_.aktiv || g_.erledigt)
        return;
    if (g_.live)
        aufruf(*dienste_.tse);
    else
        g_.puffer.push_back(std::move(aufruf));
}

void Buchungslauf::TseAbschliessen(Stand st, const QString& typ, const QString& meta)
{
    if (st != Stand::Erledigt && g_.aktiv && !g_.erledigt) {
        TseDienst& t = *dienste_.tse;
        if (!wieder_ || !t.IstAbgeschlossen(g_.nr))
            t.FinishTrans(typ, g_.nr, meta);
        Nach("TSE");
    }
    g_.erledigt = true;
    g_.puffer.clear();
}

// ---------------------------------------------------------------- vouchers

namespace {

QString GsSchluessel(double gsnr)
{
    return QString::number(qint64(gsnr)).rightJustified(10, QLatin1Char(' '));
}

QString GsText(double gsnr)
{
    return QString::number(gsnr, 'f', 0);
}

// Runs f, waiting (through the posting's clock, a few seconds at most) while another user
// holds the record's lock.
template <typename F> void MitSperrWarten(vdsys::Clock& uhr, F f)
{
    constexpr int kSchrittMs = 5;
    for (int gewartet = 0;; gewartet += kSchrittMs) {
        try {
            f();
            return;
        } catch (const xb::XBaseError& e) {
            if (e.kind() != xb::ErrorKind::RecordLocked || gewartet >= core::kSperrWarteMs)
                throw;
        }
        uhr.wait(kSchrittMs);
    }
}

} // namespace

xb::Table* Buchungslauf::Gsinfo()
{
    xb::Table& t = dm_.GSTable;
    if (!t.active() && !core::OeffneTabellen({ &t }, true))
        throw xb::XBaseError(
            xb::ErrorKind::NotFound, t.tableName(), QStringLiteral("voucher table not open"));
    if (t.tag().compare(QLatin1String("GSNR"), Qt::CaseInsensitive) != 0)
        t.setTag(QStringLiteral("GSNR"));
    return &t;
}

bool Buchungslauf::VerkauftImBeleg(double gsnr) const
{
    for (const BuchZeile& z : d_.kasse) {
        if (z.GUTNR != gsnr)
            continue;
        KassZeile kz;
        kz.ISBN = z.ISBN;
        kz.PP = z.PP;
        if (preise_->PosPreis(kz, z.RABATT, z.VK, z.MENGE) > 0)
            return true;
    }
    return false;
}

void Buchungslauf::BarrechnungDrucken(bool offen)
{
    ordavia_.BarrechnungAbschliessen(Kontext(offen));
    barrechnungGedruckt_ = true;
    // The stored record, as it stands, now says that the invoice is printed: a posting
    // finished after a failed line or an interruption does not print it a second time.
    Lauf l;
    if (LiesLauf(pfad_, l, nullptr) == LaufStand::Gelesen)
        ablage_->Schreiben(LaufText(l.schritt, l.name, l.gsinfo, datenJson_, true));
}

void Buchungslauf::GsinfoStandSchreiben(const GsinfoAbbild& g)
{
    ablage_->Schreiben(LaufText(k_ - 1, name_, g, datenJson_, barrechnungGedruckt_));
    ersterSchrieb_ = false;
}

void Buchungslauf::GsinfoBuchen(double gsnr, double a, double nr, Stand st)
{
    if (st == Stand::Erledigt)
        return;
    const bool offen = st == Stand::Offen && gespeichert_.gesetzt && gespeichert_.gsnr == gsnr;
    if (offen && gespeichert_.geschrieben)
        return; // the change reached the table before the interruption
    const bool verkauftHier = VerkauftImBeleg(gsnr);
    const double stornoVon = d_.code == QLatin1String("BONSTORNO") ? d_.eingaben.stornoVon : 0;
    xb::Table& t = *Gsinfo();
    t.refresh();
    GsinfoAbbild jetzt;
    jetzt.gesetzt = true;
    jetzt.gsnr = gsnr;
    jetzt.vorhanden = t.seek(GsSchluessel(gsnr));
    // A voucher not in the table yet is appended by whichever till comes first: from the seek to
    // the post no other till appends, so the number is in the table once.
    core::AnhaengSperre anhaengen;
    if (!jetzt.vorhanden) {
        anhaengen.Nehmen(t);
        jetzt.vorhanden = t.seek(GsSchluessel(gsnr));
        if (jetzt.vorhanden)
            anhaengen.Freigeben(); // came in meanwhile: changed under its record lock
    }
    if (jetzt.vorhanden) {
        // From here to the write no other till changes the record.
        try {
            core::SatzSperren(t);
        } catch (const xb::XBaseError& e) {
            if (e.kind() != xb::ErrorKind::RecordLocked)
                throw;
            throw xb::XBaseError(e.kind(), e.table(),
                QStringLiteral("Der Gutschein Nr. %1 wird an einer anderen Kasse gebucht und war nach %2 "
                               "Sekunden Warten noch nicht frei.")
                    .arg(GsText(gsnr))
                    .arg(core::kSperrWarteMs / 1000));
        }
        jetzt.felder = LiesSatz(t);
    }
    GsinfoAbbild vorher = jetzt;
    GsZiel ziel;
    try {
        if (offen) {
            // The interrupted run stored its before-image: the record may hold the change already,
            // and may hold later changes of other tills, which stay.
            vorher = gespeichert_;
            if (GsEnthalten(
                    GsRegel(vorher, a, nr, verkauftHier, d_.datum, d_.zustand.kunde, stornoVon), jetzt)) {
                if (t.state() != xb::Table::State::Browse)
                    t.cancel();
                return;
            }
        } else {
            GsinfoStandSchreiben(vorher);
        }
        ziel = GsRegel(jetzt, a, nr, verkauftHier, d_.datum, d_.zustand.kunde, stornoVon);
        switch (ziel.aktion) {
        case GsAktion::Nichts:
            if (t.state() != xb::Table::State::Browse)
                t.cancel();
            break;
        case GsAktion::Loeschen:
            t.cancel();
            MitSperrWarten(uhr_, [&] { t.deleteRecord(); });
            break;
        case GsAktion::Anhaengen:
            t.append();
            [[fallthrough]];
        case GsAktion::Aendern:
            SchreibSatz(t, ziel.felder);
            t.post();
            break;
        }
    } catch (...) {
        if (t.state() != xb::Table::State::Browse)
            t.cancel();
        throw;
    }
    anhaengen.Freigeben();
    if (ziel.aktion == GsAktion::Nichts)
        return;
    Nach("GSINFO");
    // On the disk before the record says so: a power loss must not keep the mark without it.
    t.commit();
    vorher.geschrieben = true;
    GsinfoStandSchreiben(vorher);
    Nach("GSINFO erledigt");
}

} // namespace till
