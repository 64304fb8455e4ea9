/*
 * Builds the day's summary reports (goods-group totals, quarter-hour totals and drawer openings)
 * and registers them and the journal report as routines of the report window. Each Druck routine
 * shows a busy bar, reads the bound POS_ lines through LiesZeilen, which prices every line with
 * one Preisfindung, and hands Drucke a function that builds the lines for the printer's width.
 * Drucke prints the receipt header, the head block, those lines with pauses after marked blocks,
 * and the end. The line builders are pure functions of the journal lines, so they can be run
 * without a printer.
 */
#include "closing/berichte/kb_tagesberichte.h"

#include "closing/berichte/kb_bericht_ausgabe.h"
#include "closing/berichte/kb_bericht_rahmen.h"
#include "closing/berichte/kb_finanzbericht_nl.h"
#include "closing/berichte/kb_journalbericht.h"
#include "core/kb_dm.h"
#include "core/kb_hau.h"
#include "core/kb_kvardat.h"
#include "core/lib2.h"
#include "system/clock.h"
#include "till/druck/kas_druck_format.h"
#include "till/regeln/kas_preis.h"
#include "xbase/error.h"
#include "xbase/table.h"

#include <QApplication>
#include <QHash>
#include <QProgressBar>
#include <QTime>
#include <algorithm>
#include <array>
#include <map>
#include <numeric>

namespace closing {

using namespace till::drucktext;

namespace {

QString S(const char* text)
{
    return core::Uebersetze(QString::fromUtf8(text));
}

bool IstSchublade(const TagZeile& z)
{
    return z.art == QLatin1String("Schub1") || z.art == QLatin1String("Schub2");
}

QString Betrag(Cent c, int p)
{
    (void)p;
    return ZahlCent(c);
}

// Lines that give way to the width W without losing a digit.
class Zeilen {
public:
    explicit Zeilen(int breite)
        : w_(breite)
    {
    }
    void operator()(const QString& zeile) { z_ << Passend(zeile, w_, false); }
    void Leer(int n = 1)
    {
        for (int i = 0; i < n; ++i)
            z_ << QString();
    }
    void Strich() { z_ << Reihe(w_); }
    int Anzahl() const { return int(z_.size()); }
    // Callable only on an rvalue: the list is moved out, so the Zeilen object must not be written
    // to afterwards.
    QStringList Liste() && { return std::move(z_); }

private:
    int w_;
    QStringList z_;
};

// One line of a statistics block: the label of 14 characters and the value right-aligned in 20.
void Wert(Zeilen& aus, const char* label, const QString& wert)
{
    // Every caller passes a 14-character label, so each line is 34 characters: label plus the
    // value right-aligned in 20.
    aus(QString::fromUtf8(label) + RechtsGanz(wert, 20));
}

QString Menge(double m)
{
    return Zahl(m, 10, 2);
}

QString Quotient(Cent betrag, double durch)
{
    // Cents are turned into currency units before dividing; for example 1250 cents over 4
    // customers gives 3.125, formatted by Zahl with two decimals. Callers only divide by a
    // non-zero value.
    return Zahl(double(betrag) / 100.0 / durch, 10, 2);
}

// The totals of one group or quarter hour.
struct Summe {
    QString gru; // the group key as the first line had it
    qint64 kunden = 0;
    double menge = 0;
    Cent betrag = 0;
    std::int64_t belegNr = 0; // the receipt last counted
    // Tells a first receipt numbered 0 apart from no receipt counted yet, since belegNr starts at
    // 0.
    bool gezaehlt = false;
};

} // namespace

// ---------------------------------------------------------------- goods groups

Berichtszeilen WarengruppenZeilen(const std::vector<TagZeile>& zeilen, const QString& gruVon,
    const QString& gruBis, const GruppenName& name, int breite)
{
    // The pass in receipt-number order (the tag "beleg"), lines of one receipt in table order.
    std::vector<std::size_t> folge(zeilen.size());
    std::iota(folge.begin(), folge.end(), std::size_t(0));
    // A stable sort, so the lines of one receipt keep their table order and the receipts stay
    // contiguous.
    std::stable_sort(folge.begin(), folge.end(),
        [&](std::size_t a, std::size_t b) { return zeilen[a].belegNr < zeilen[b].belegNr; });

    // std::map keeps the groups sorted by the upper-cased four-character key, which sets the order
    // the groups are printed in.
    std::map<QString, Summe> gruppen; // by the upper-cased key, as the table's tag orders them
    QHash<QString, std::optional<QString>> namen;
    // Caches each key's name, absence included, so name is asked at most once per key; an empty
    // name function yields no name.
    const auto gruppenName = [&](const QString& gru) -> const std::optional<QString>& {
        auto it = namen.find(gru);
        if (it == namen.end())
            it = namen.insert(gru, name ? name(gru) : std::nullopt);
        return it.value();
    };
    qint64 belege = 0;
    std::int64_t letzter = 0;
    bool ersterGesehen = false;
    for (std::size_t i : folge) {
        const TagZeile& z = zeilen[i];
        if (z.art == QLatin1String("Liefersch") || IstSchublade(z))
            continue;
        // A goods-group sale stored with its group key in the article field counts under it.
        QString gru = z.gru;
        // Only a line without a group whose article field, upper-cased, names a known group is
        // moved to that group; the field keeps its own case.
        if (gru.isEmpty() && !z.isbn.isEmpty() && gruppenName(z.isbn.toUpper()).has_value())
            gru = z.isbn;
        // The bounds compare the full group text, not the four-character key, so with gruVon "100"
        // the group "1005" is inside the range.
        if (!gruVon.isEmpty() && gru < gruVon)
            continue;
        if (!gruBis.isEmpty() && gru > gruBis)
            continue;
        // Groups sharing their first four characters, regardless of case, are summed together:
        // "abc12" and "ABC19" both land under "ABC1", printed with the spelling of the first line
        // seen.
        const QString schluessel = gru.left(4).toUpper();
        Summe& g = gruppen[schluessel];
        if (g.gru.isEmpty())
            g.gru = gru.left(4);
        // Each group counts a receipt once, because the pass is in receipt order and belegNr is
        // kept per group. A line with a non-zero sBelegNr never counts a customer.
        if ((!g.gezaehlt || z.belegNr != g.belegNr) && z.sBelegNr == 0) {
            ++g.kunden;
            g.belegNr = z.belegNr;
            g.gezaehlt = true;
        }
        // The overall count is of distinct receipts across all groups, so a receipt touching two
        // groups counts once here but once in each group.
        if (!ersterGesehen || z.belegNr != letzter) {
            if (z.sBelegNr == 0)
                ++belege;
            letzter = z.belegNr;
            ersterGesehen = true;
        }
        g.menge += z.menge;
        g.betrag += z.betrag;
    }

    Berichtszeilen out;
    Zeilen aus(breite);
    double menge = 0;
    Cent betrag = 0;
    for (const auto& [schluessel, g] : gruppen) {
        // A group whose amounts sum to zero is left out entirely, and its quantity is not added to
        // the totals either.
        if (g.betrag == 0)
            continue;
        QString text;
        // The name is looked up with the upper-cased four-character key.
        if (const std::optional<QString>& n = gruppenName(schluessel); n.has_value())
            text = *n;
        else if (schluessel == QLatin1String("*M*"))
            text = QStringLiteral("Wertminderungen");
        else
            text = QStringLiteral("Keine Bezeichnung");
        aus(g.gru + QLatin1Char(' ') + text);
        aus.Strich();
        Wert(aus, "Kunden       :", QString::number(g.kunden));
        Wert(aus, "Stück        :", Menge(g.menge));
        Wert(aus, "Umsatz       :", Betrag(g.betrag, 10));
        // With no counted customers the per-customer line shows the turnover itself.
        Wert(aus,
            "Umsatz/Kunden:", g.kunden != 0 ? Quotient(g.betrag, double(g.kunden)) : Betrag(g.betrag, 10));
        if (g.menge != 0)
            Wert(aus, "Umsatz/Stück :", Quotient(g.betrag, g.menge));
        aus.Leer(2);
        // Records the number of lines so far, so Drucke pauses right after this group's block.
        out.pausen.push_back(aus.Anzahl());
        menge += g.menge;
        betrag += g.betrag;
    }
    aus(QStringLiteral("Summe aller Warengruppen"));
    aus.Strich();
    Wert(aus, "Kunden       :", QString::number(belege));
    Wert(aus, "Stück        :", Menge(menge));
    Wert(aus, "Umsatz       :", Betrag(betrag, 10));
    // The averages in the total appear only when at least one receipt was counted.
    if (belege != 0) {
        Wert(aus, "Umsatz/Kunden:", Quotient(betrag, double(belege)));
        if (menge != 0)
            Wert(aus, "Umsatz/Stück :", Quotient(betrag, menge));
    }
    aus.Leer();
    out.zeilen = std::move(aus).Liste();
    return out;
}

// ---------------------------------------------------------------- quarter hours

std::optional<QString> ZeitGrenze(const QString& text, bool ende)
{
    // An empty or unreadable bound yields nullopt, meaning no limit on that side.
    const QString t = text.trimmed();
    if (t.isEmpty())
        return std::nullopt;
    QTime z = QTime::fromString(t, QStringLiteral("H:mm:ss"));
    if (!z.isValid()) {
        z = QTime::fromString(t, QStringLiteral("H:mm"));
        if (!z.isValid())
            return std::nullopt;
        // An end bound given without seconds covers its whole minute: "17:30" becomes "17:30:59",
        // while a start "9:05" becomes "09:05:00".
        if (ende)
            z = z.addSecs(59);
    }
    // The zero-padded "HH:mm:ss" form makes string comparison match time order.
    return z.toString(QStringLiteral("HH:mm:ss"));
}

QStringList ZeitberichtZeilen(
    const std::vector<TagZeile>& zeilen, const QString& zeitVon, const QString& zeitBis, int breite)
{
    const std::optional<QString> von = ZeitGrenze(zeitVon, false);
    const std::optional<QString> bis = ZeitGrenze(zeitBis, true);

    // The pass in the order of date and time (the tag "datzeit").
    std::vector<std::size_t> folge(zeilen.size());
    std::iota(folge.begin(), folge.end(), std::size_t(0));
    std::stable_sort(folge.begin(), folge.end(), [&](std::size_t a, std::size_t b) {
        const TagZeile& x = zeilen[a];
        const TagZeile& y = zeilen[b];
        if (x.dat != y.dat)
            return x.dat < y.dat;
        return x.uhrzeit < y.uhrzeit;
    });

    std::array<Summe, 96> viertel;
    qint64 belege = 0;
    std::int64_t letzter = 0;
    bool ersterGesehen = false;
    for (std::size_t i : folge) {
        const TagZeile& z = zeilen[i];
        // Besides delivery notes and drawer openings, this report also leaves out invoices.
        if (z.art == QLatin1String("Rechnung") || z.art == QLatin1String("Liefersch") || IstSchublade(z))
            continue;
        const QTime t = z.uhrzeit; // "hh:mm" as the till writes it, or "hh:mm:ss"
        // A line without a valid time is dropped from every total.
        if (!t.isValid())
            continue;
        const QString zeit = t.toString(QStringLiteral("HH:mm:ss"));
        // The bounds apply to the time of day only, so lines of every date within the window
        // count.
        if ((von && zeit < *von) || (bis && zeit > *bis))
            continue;
        // The quarter index runs from 0 to 95; 14:37 gives 14*4 + 37/15 = 58.
        Summe& v = viertel[std::size_t(t.hour() * 4 + t.minute() / 15)];
        // A customer is counted whenever the receipt differs from the last one counted in that
        // quarter. Unlike the group report, lines with a non-zero sBelegNr count as well.
        if (!v.gezaehlt || z.belegNr != v.belegNr) {
            ++v.kunden;
            v.belegNr = z.belegNr;
            v.gezaehlt = true;
        }
        if (!ersterGesehen || z.belegNr != letzter) {
            ++belege;
            letzter = z.belegNr;
            ersterGesehen = true;
        }
        v.menge += z.menge;
        v.betrag += z.betrag;
    }

    Zeilen aus(breite);
    double menge = 0;
    Cent betrag = 0;
    for (int i = 0; i < 96; ++i) {
        const Summe& v = viertel[std::size_t(i)];
        // Quarters with a zero sum are not printed and add nothing to the totals.
        if (v.betrag == 0)
            continue;
        const QTime ab(i / 4, (i % 4) * 15, 0);
        // Index 58 is labelled "14:30:00 - 14:44:59".
        const QTime bis = ab.addSecs(15 * 60 - 1);
        aus(ab.toString(QStringLiteral("HH:mm:ss")) + QStringLiteral(" - ")
            + bis.toString(QStringLiteral("HH:mm:ss")));
        aus.Strich();
        Wert(aus, "Kunden       :", QString::number(v.kunden));
        Wert(aus, "Stück        :", Menge(v.menge));
        Wert(aus, "Umsatz       :", Betrag(v.betrag, 10));
        if (v.kunden > 0)
            Wert(aus, "Umsatz/Kunden:", Quotient(v.betrag, double(v.kunden)));
        if (v.menge > 0)
            Wert(aus, "Umsatz/Stück :", Quotient(v.betrag, v.menge));
        aus.Leer(2);
        menge += v.menge;
        betrag += v.betrag;
    }
    aus(QStringLiteral("Summe aller Zeitbereiche"));
    aus.Strich();
    Wert(aus, "Kunden       :", QString::number(belege));
    Wert(aus, "Stück        :", Menge(menge));
    Wert(aus, "Umsatz       :", Betrag(betrag, 10));
    if (belege > 0)
        Wert(aus, "Umsatz/Kunden:", Quotient(betrag, double(belege)));
    if (menge > 0)
        Wert(aus, "Umsatz/Stück :", Quotient(betrag, menge));
    aus.Leer();
    return std::move(aus).Liste();
}

// ---------------------------------------------------------------- drawer openings

QStringList SchubladenZeilen(const std::vector<TagZeile>& zeilen, int breite)
{
    Zeilen aus(breite);
    const struct {
        const char* titel;
        const char* art;
    } laden[] = { { "1. Schublade", "Schub1" }, { "2. Schublade", "Schub2" } };
    for (const auto& l : laden) {
        aus(QString::fromLatin1(l.titel));
        aus.Strich();
        // The tag "art" holds the lines of a kind in table order.
        for (const TagZeile& z : zeilen) {
            // Matched case-insensitively, in table order; each opening prints its date and time,
            // then the person number and the text.
            if (z.art.compare(QLatin1String(l.art), Qt::CaseInsensitive) != 0)
                continue;
            aus(z.dat.toString(QStringLiteral("dd.MM.yyyy")) + QStringLiteral("  ") + z.zeit);
            aus(z.persnr + QStringLiteral("  ") + z.bez);
        }
        aus.Leer(2);
    }
    return std::move(aus).Liste();
}

// ---------------------------------------------------------------- the routines

namespace {

// The lines of the bound POS_, with the line amounts of the one routine; false (with a box)
// when the journal could not be read.
bool LiesZeilen(const TBerichtDrucken& w, std::vector<TagZeile>& zeilen,
    std::unique_ptr<till::Preisfindung>* preiseAus = nullptr)
{
    core::Laufzeitzustand* h = w.Umfeld().Zustand();
    core::TdmKasse* dm = w.Umfeld().Dm();
    // Without the runtime state or the data module this returns false without showing a message.
    if (!h || !dm)
        return false;
    try {
        // The same price routine computes every line amount; it is handed out only when the caller
        // asks, as the goods-group report needs it for its group lookups.
        auto preise = std::make_unique<till::Preisfindung>(till::PreisTabellen::AusModul(*dm),
            till::PreisEinstellungen::Lesen(dm->tabVardat, dm->VardatTable, h), vdsys::activeClock());
        zeilen = LiesTagZeilen(dm->tabTag, *preise);
        if (preiseAus)
            *preiseAus = std::move(preise);
        return true;
    } catch (const xb::XBaseError& f) {
        core::Meldung(S(TBerichtDrucken::kDialogName),
            S("Das Journal konnte nicht gelesen werden:") + QStringLiteral("\r\n")
                + QString::fromUtf8(f.what()));
        return false;
    }
}

// Shows the bar as a busy indicator (range 0 to 0) and hides it on every return path when the
// routine's local goes out of scope.
struct Balken {
    QProgressBar* b;
    explicit Balken(TBerichtDrucken& w)
        : b(w.PBar)
    {
        b->setRange(0, 0);
        b->show();
    }
    ~Balken() { b->hide(); }
};

QString Filiale(core::TdmKasse* dm)
{
    return dm ? core::Kvardat(dm->tabVardat).FILIALE().trimmed() : QString();
}

// Prints a summary report: the receipt header, the head block, the lines (pausing on the
// receipt printer where asked), the end.
bool Drucke(TBerichtDrucken& w, const BerichtModus& modus, const QString& titel,
    const std::function<Berichtszeilen(int breite)>& zeilen)
{
    Berichtsdruck d(w, modus);
    // Handles pending events, such as showing the bar, before the lines are built and printed.
    QApplication::processEvents();
    if (d.Bereit()) {
        // The lines are built only when the printer is ready, for its actual width.
        const Berichtszeilen z = zeilen(d.Breite());
        d.Kopf();
        d.Zeilen(KopfBlock(titel, d.Breite(), w.cStart, w.cEnde, vdsys::activeClock().now()));
        std::size_t pause = 0;
        for (int i = 0; i < int(z.zeilen.size()); ++i) {
            d.Zeile(z.zeilen[i]);
            // Pause marks are ascending counts of lines printed, so comparing with i + 1 pauses
            // right after the marked line.
            if (pause < z.pausen.size() && z.pausen[pause] == i + 1) {
                ++pause;
                d.Pause(50);
            }
        }
    }
    // Ende runs even when the printer was not ready, and its result is the routine's result.
    return d.Ende();
}

BerichtModus ZusammenfassungsModus()
{
    BerichtModus m;
    m.hinweisDinA4 = S("Bericht wir auf DinA4 gedruckt");
    return m;
}

} // namespace

bool DruckWarengruppen(TBerichtDrucken& w)
{
    const Balken balken(w);
    std::vector<TagZeile> zeilen;
    std::unique_ptr<till::Preisfindung> preise;
    if (!LiesZeilen(w, zeilen, &preise))
        return false;
    core::TdmKasse* dm = w.Umfeld().Dm();
    // Captures preise and dm by reference; both outlive the lambda, which is used only inside
    // Drucke. A successful group search leads to BEZEICH being read from VariTable's current
    // record, and any table error yields no name.
    const GruppenName name = [&](const QString& gru) -> std::optional<QString> {
        try {
            if (!preise->WarengruppeSuchen(gru) || !dm->VariTable.active() || dm->VariTable.eof())
                return std::nullopt;
            return dm->VariTable.asString(QStringLiteral("BEZEICH")).trimmed();
        } catch (const xb::XBaseError&) {
            return std::nullopt;
        }
    };
    BerichtModus m = ZusammenfassungsModus();
    m.hinweiseBeleg = { S("Bericht wird gedruckt!"), S("BITTE WARTEN...") };
    // Only the goods-group report skips the preview and shows the receipt-printer hints.
    m.ohneVorschau = true;
    const QString von = w.cGruVon, bis = w.cGruBis;
    return Drucke(w, m, QStringLiteral("Warengruppenbericht ") + Filiale(w.Umfeld().Dm()),
        [&](int breite) { return WarengruppenZeilen(zeilen, von, bis, name, breite); });
}

bool DruckZeitbericht(TBerichtDrucken& w)
{
    const Balken balken(w);
    std::vector<TagZeile> zeilen;
    if (!LiesZeilen(w, zeilen))
        return false;
    const QString von = w.cZeitVon, bis = w.cZeitBis;
    return Drucke(w, ZusammenfassungsModus(), QStringLiteral("Zeitbericht"), [&](int breite) {
        return Berichtszeilen { ZeitberichtZeilen(zeilen, von, bis, breite), {} };
    });
}

bool DruckSchubladen(TBerichtDrucken& w)
{
    const Balken balken(w);
    std::vector<TagZeile> zeilen;
    if (!LiesZeilen(w, zeilen))
        return false;
    return Drucke(w, ZusammenfassungsModus(), QStringLiteral("Schubladenkontrolle"), [&](int breite) {
        return Berichtszeilen { SchubladenZeilen(zeilen, breite), {} };
    });
}

void VerdrahteTagesberichte()
{
    // Each routine serves both prefixes, for example "AktuellWGUms" and "AblageWGUms", reading
    // whichever journal the window has bound.
    for (const char* vorsatz : { "Aktuell", "Ablage" }) {
        const QString v = QString::fromLatin1(vorsatz);
        SetzBerichtRoutine(v + QStringLiteral("WGUms"), DruckWarengruppen);
        SetzBerichtRoutine(v + QStringLiteral("Zeit"), DruckZeitbericht);
        SetzBerichtRoutine(v + QStringLiteral("Schub"), DruckSchubladen);
        SetzBerichtRoutine(v + QStringLiteral("Prot"), DruckJournal);
    }
    SetzBerichtRoutine(QStringLiteral("FinanzNL"), DruckFinanzberichtNL);
}

} // namespace closing
