// Concatenations build each text in one allocation.
#define QT_USE_QSTRINGBUILDER
// Receipt printing: the header (header texts, form title with its number, identity line,
// customer block) and the receipt lines.
#include "core/kb_dm.h"
#include "core/kb_geld.h"
#include "core/kb_kvardat.h"
#include "core/kb_mwst.h"
#include "core/kb_tabhilfen.h"
#include "core/kb_zustand.h"
#include "core/lib2.h"
#include "system/clock.h"
#include "till/druck/kas_druck.h"
#include "till/druck/kas_druck_format.h"
#include "till/druck/kas_druck_intern.h"
#include "till/regeln/kas_kunde.h"
#include "till/regeln/kas_preis.h"
#include "till/regeln/kas_regeln.h"
#include "xbase/edit_guard.h"
#include "xbase/error.h"
#include "xbase/table.h"

namespace till {

using namespace drucktext;

namespace {

// Keeps tag, scope, filter and position of a code-list table across a lookup.
class TabellenStand {
public:
    // Records the table's tag, scope bounds, filter flag and record number at construction, so the
    // destructor can put each of them back after a lookup has changed them.
    explicit TabellenStand(xb::Table& t)
        : t_(t)
        , tag_(t.tag())
        , von_(t.scopeBegin())
        , bis_(t.scopeEnd())
        , gefiltert_(t.filtered())
        , satz_(t.recNo())
    {
    }
    // Restores filter, scope, tag and then the record, so the saved record is set last, after the
    // other settings have been put back. Any table error is swallowed because a destructor that
    // throws while an exception is already in flight ends the program.
    ~TabellenStand()
    {
        try {
            t_.setFiltered(gefiltert_);
            // A scope is set again only when one was saved; with none saved, the scope stays as
            // the lookup cleared it.
            if (!von_.isEmpty() || !bis_.isEmpty())
                t_.setScope(von_, bis_);
            if (t_.tag() != tag_)
                t_.setTag(tag_);
            // A saved record number of zero means there was no current record, so no position is
            // restored.
            if (satz_)
                t_.goTo(satz_);
        } catch (const xb::XBaseError&) {
        }
    }
    // Not copyable: two copies would each restore the same table when they are destroyed.
    TabellenStand(const TabellenStand&) = delete;
    TabellenStand& operator=(const TabellenStand&) = delete;

private:
    // Held by reference, so a TabellenStand must not outlive the table it watches.
    xb::Table& t_;
    QString tag_, von_, bis_;
    bool gefiltert_;
    std::uint32_t satz_;
};

// Positions variable on the row of type typ whose text key is kzc (any numeric key).
bool SucheCode(xb::Table& variable, int typ, const QString& kzc)
{
    // The key is compared trimmed and upper-cased, so " abc" and "ABC" match. An empty key fails
    // before the table is touched.
    const QString gesucht = kzc.trimmed().toUpper();
    if (gesucht.isEmpty())
        return false;
    // Scope and filter are cleared so that the seek and the walk below can see every row of the
    // type.
    variable.clearScope();
    variable.setFiltered(false);
    variable.setTag(QStringLiteral("TYPKZNC"));
    // The type as the key's leading text, right-justified in three: typ 6 gives "  6".
    const QString typText = QString::number(typ).rightJustified(3, QLatin1Char(' '));
    variable.seek(typText, true);
    // Walks forward from the seek position and stops at the first row of another type, because the
    // tag keeps the rows of one type together. Within the type, KZC is compared row by row.
    for (; !variable.eof() && !variable.isEmpty(); variable.next()) {
        if (int(variable.asNumber(QStringLiteral("TYPE"))) != typ)
            break;
        if (variable.asString(QStringLiteral("KZC")).trimmed().toUpper() == gesucht)
            return true;
    }
    return false;
}

} // namespace

// found is reset first, so that every early return below reports it as false.
QString CodeListenText(xb::Table& variable, int typ, const QString& kzc, bool* found)
{
    if (found)
        *found = false;
    // Only an open table in browse state is read, so a pending edit or insert is left alone.
    if (!variable.active() || variable.state() != xb::Table::State::Browse)
        return QString();
    try {
        // stand restores the table on both the normal return and on an exception. The catch turns
        // any table error into an empty text.
        TabellenStand stand(variable);
        if (!SucheCode(variable, typ, kzc))
            return QString();
        if (found)
            *found = true;
        // The return value is taken before stand's destructor runs, so it is read from the row
        // that was found, not from the restored position.
        return variable.asString(QStringLiteral("BEZEICH")).trimmed();
    } catch (const xb::XBaseError&) {
        return QString();
    }
}

// Same guard as CodeListenText; a blank code gives 0 without touching the table.
double MwstSatz(xb::Table& variable, const QString& code, const QDate& datum)
{
    if (!variable.active() || variable.state() != xb::Table::State::Browse || code.trimmed().isEmpty())
        return 0;
    try {
        TabellenStand stand(variable);
        // GibMwstSatz may move the table; stand puts tag, scope, filter and record back
        // afterwards.
        return core::GibMwstSatz(code, datum, variable);
    } catch (const xb::XBaseError&) {
        return 0;
    }
}

// Maps the four fixed payment names to the configured texts. An unknown name, or a configured text
// that is empty, gives the trimmed name itself: "Bar " with an empty bartext gives "Bar".
QString BonDruck::ZahlArtName(const QString& art) const
{
    const Einstellungen& e = E();
    const QString a = art.trimmed();
    const QString* text = nullptr;
    if (a == QLatin1String("Bar"))
        text = &e.bartext;
    else if (a == QLatin1String("Scheck"))
        text = &e.schecktext;
    else if (a == QLatin1String("Karte"))
        text = &e.kartetext;
    else if (a == QLatin1String("Gutschein"))
        text = &e.guttext;
    return text && !text->isEmpty() ? *text : a;
}

// ---------------------------------------------------------------- identity and numbers

QString BonDruck::BelegIdent(double nBelegNr) const
{
    // Built from left to right as: branch, till number, "Bon"/"bon", receipt number, and then the
    // operator part.
    const Einstellungen& e = E();
    core::Laufzeitzustand* h = u_.Zustand();
    // Version 72 switches the wording of the receipt word and the operator caption.
    const bool nl = e.version == 72;
    BelegZustand& b = Beleg();
    QString s;
    if (!e.filiale.isEmpty())
        s = e.filiale + QLatin1Char(' ');
    s += (h ? h->VAR_KASSNR : QString()) + (nl ? QStringLiteral(" bon ") : QStringLiteral(" Bon "));
    // A reprint's own number cNDBon wins. Otherwise nBelegNr is used when it is positive, else the
    // configured belegnr, cut to an integer.
    s += !b.cNDBon.trimmed().isEmpty() ? b.cNDBon.trimmed()
                                       : QString::number(qint64(nBelegNr > 0 ? nBelegNr : e.belegnr));
    // The operator part appears only when a BEDNUMMER is set, but it prints PERSNAM.
    if (h && !h->VAR_BEDNUMMER.trimmed().isEmpty())
        s += (nl ? QStringLiteral("  verkoper:") : QStringLiteral("   Bed.:")) + h->VAR_PERSNAM.trimmed();
    return s;
}

// The table and field come from the receipt kind; any other kind, or a missing table, row or
// field, gives 0. With lInkrement the old value is returned and value + 1 is stored, so the caller
// gets the number that was handed out.
double BonDruck::KaNeuNummer(bool lInkrement)
{
    core::TdmKasse* dm = u_.Dm();
    if (!dm)
        return 0;
    xb::Table* t = nullptr;
    QString feld;
    switch (Beleg().nKassArt) {
    case kKassArtLieferschein:
        t = &dm->VardatTable;
        feld = QStringLiteral("LIFNR");
        break;
    case kKassArtRechnung:
        t = &dm->VardatTable;
        feld = QStringLiteral("RECHNR");
        break;
    case kKassArtLKRechnung:
        t = &dm->tabVardat;
        feld = QStringLiteral("ERECHNR");
        break;
    default:
        return 0;
    }
    if (!t->active() || t->isEmpty() || !t->hasField(feld))
        return 0;
    try {
        if (!lInkrement) {
            // A table in browse state is refreshed first, so the value read includes what another
            // till has written.
            if (t->state() == xb::Table::State::Browse)
                t->refresh();
            return t->asNumber(feld);
        }
        // The counter is shared by every till on Ordavia's folder: read, counted and written
        // under its record lock, so two tills never hand out one number.
        core::SatzSperren(*t);
        xb::EditGuard g(*t, xb::EditGuard::Mode::Edit); // the edit SatzSperren took
        const double nr = t->asNumber(feld);
        t->setNumber(feld, nr + 1);
        g.fertig();
        return nr;
    } catch (const xb::XBaseError& f) {
        // The failure is shown and 0 is returned. BonKopf stores that 0, so the next header it
        // prints tries to draw a number again.
        Fehler(QStringLiteral("Die Formularnummer konnte nicht vergeben werden:\r\n") + core::FehlerText(f));
        return 0;
    }
}

// ---------------------------------------------------------------- header

void BonDruck::KopfFussDruck(const QString& cWas)
{
    // "K" prints the header texts and "F" the footer texts, each one centred in the print width
    // and followed by a blank line. Any other code prints nothing.
    const Einstellungen& e = E();
    const int w = Breite();
    core::Laufzeitzustand* h = u_.Zustand();
    if (cWas == QLatin1String("K")) {
        // Version 64 puts two blank lines before the header.
        if (e.version == 64) {
            PrintData(QString(), true);
            PrintData(QString(), true);
        }
        for (const QString& koz : e.koz) {
            const QString t = koz.trimmed();
            if (t.isEmpty())
                continue;
            // A "LOGO" entry is not printed as text: it sends the printer's stored-logo command
            // instead.
            if (t == QLatin1String("LOGO")) {
                // The logo is a printer command: a document for a template has no place for it.
                if (h && Ziel().normal)
                    DruckeSteuerzeichen(Logo());
            } else {
                PrintData(Mitte(t, w), true);
            }
        }
        PrintData(QString(), true);
    } else if (cWas == QLatin1String("F")) {
        for (const QString& fuz : e.fuz)
            if (!fuz.trimmed().isEmpty())
                PrintData(Mitte(fuz, w), true);
        PrintData(QString(), true);
    }
}

// The order of output is: clear the preview, the storno title, the document start command, the
// header texts, the form header, and finally the optional text framed by dashed rules.
void BonDruck::KassKopf(const QString& cKz, const DruckArgs& args)
{
    const Einstellungen& e = E();
    const int w = Breite();
    VorschauLeeren();
    if (cKz == QLatin1String("BONSTORNO")) {
        DokumentStartWennC();
        PrintData(Mitte(QStringLiteral("Bon-Storno von Belegnr. ") + args.cBelegNr.trimmed(), w), true);
        // drublfanz + 1 blank lines follow the storno title, so a drublfanz of 2 gives 3 blank
        // lines.
        for (int i = 0; i < e.drublfanz + 1; ++i)
            PrintData(QString(), true);
    }
    // The document start is sent only in C mode and only when the printer type is not "5".
    if (e.CModus() && e.drutyp != QLatin1String("5"))
        DruckeSteuerzeichen(DokumentStart(e.drublf, e.drublfanz));
    KopfFussDruck(QStringLiteral("K"));
    BonKopf(cKz);
    const QString text = args.cLiText.trimmed();
    if (!text.isEmpty()) {
        // The rule is exactly as long as the text: a text of 8 characters gets 8 dashes above and
        // below it.
        PrintData(Reihe(int(text.size())), true);
        PrintData(QString(), true);
        PrintData(text, true);
        PrintData(Reihe(int(text.size())), true);
        PrintData(QString(), true);
        PrintData(QString(), true);
    }
}

void BonDruck::BonKopf(const QString& cKz)
{
    const int w = Breite();
    BelegZustand& b = Beleg();
    const int art = b.nKassArt;
    // Only these three kinds carry a form number.
    const bool mitNummer
        = art == kKassArtRechnung || art == kKassArtLieferschein || art == kKassArtLKRechnung;
    // A number is drawn only for a form that has none; a reprint prints the one it was given.
    if (mitNummer && b.snFormNr == 0 && cKz != QLatin1String("NDNDRUCK") && !z_->vorschau)
        b.snFormNr = int(KaNeuNummer(true));
    // The number is right-aligned in 10 behind the title before the whole is centred: 42 gives
    // "RECHNUNG        42".
    const QString nummer = Rechts(QString::number(b.snFormNr), 10);
    if (art == kKassArtLieferschein) {
        PrintData(Mitte(QStringLiteral("LIEFERSCHEIN") + nummer, w), true);
    } else if (art == kKassArtRechnung || art == kKassArtLKRechnung) {
        PrintData(Mitte(QStringLiteral("RECHNUNG") + nummer, w), true);
    } else if (art == kKassArtRechBez || art == kKassArtLiefBez) {
        PrintData(Mitte(QStringLiteral("B A R - Q U I T T U N G"), w), true);
        PrintData(QString(), true);
    }
    // The identity line follows the title for every receipt kind.
    PrintData(BelegIdent(), true);
    PrintData(QString(), true);

    core::Laufzeitzustand* h = u_.Zustand();
    const QString kunde = h ? h->VAR_KUNDE.trimmed() : QString();
    // A walk-in invoice returns here, before the customer lookup, so it never prints a customer
    // block.
    if (art == kKassArtLKRechnung) {
        // A walk-in invoice: the address is written by hand.
        PrintData(QStringLiteral("  ") + Links(Reihe(31, QLatin1Char('.')), w), true);
        PrintData(QStringLiteral("  ") + Links(Reihe(31, QLatin1Char('.')), w), true);
        PrintData(QStringLiteral("  ")
                + Links(Reihe(9, QLatin1Char('.')) + QLatin1Char(' ') + Reihe(20, QLatin1Char('.')), w),
            true);
        PrintData(QString(), true);
        PrintData(QString(), true);
        return;
    }
    if (kunde.isEmpty())
        return;
    core::TdmKasse* dm = u_.Dm();
    if (!dm || !dm->KundTable.active())
        return;
    xb::Table& k = dm->KundTable;
    try {
        // The customer is looked up only while the table is in browse state; a failed search or a
        // table error leaves out the whole block.
        if (k.state() != xb::Table::State::Browse)
            return;
        if (!SucheKunde(k, kunde))
            return;
    } catch (const xb::XBaseError&) {
        return;
    }
    // The street comes from STR where the table has that field, otherwise from STRASSE.
    const QString str = k.hasField(QStringLiteral("STR")) ? FeldText(k, "STR") : FeldText(k, "STRASSE");
    // The trailing run of blanks is w - 13 long; Reihe gives "" when w is 13 or less.
    PrintData(QStringLiteral("  Kunde: ") + Links(kunde, 15) + Reihe(w - 13, QLatin1Char(' ')), true);
    PrintData(QString(), true);
    // Each address field is cut to 31 characters first and then padded to the print width.
    PrintData(QStringLiteral("  ") + Links(Links(FeldText(k, "NAME1"), 31), w), true);
    PrintData(QStringLiteral("  ") + Links(Links(str, 31), w), true);
    PrintData(QStringLiteral("  ")
            + Links(Links(FeldText(k, "PLZ") + QLatin1Char(' ') + FeldText(k, "ORT"), 31), w),
        true);
    PrintData(QString(), true);
    PrintData(QString(), true);
}

// ---------------------------------------------------------------- lines

void BonDruck::KassPosition(const QString& cKz, const DruckArgs& args)
{
    core::TdmKasse* dm = u_.Dm();
    if (!dm || !dm->tabKasse.active() || dm->tabKasse.isEmpty())
        return;
    xb::Table& k = dm->tabKasse;
    const int w = Breite();
    BelegZustand& b = Beleg();

    // A goods-group line shows the goods group's name.
    const QString isbn = FeldText(k, "ISBN");
    const QString gru = FeldText(k, "GRU");
    // A goods-group line is one whose ISBN equals GRU, ignoring case. Its name is written into BEZ
    // and ORGIBEZ only when it differs, and a failed write leaves the old text, which is then
    // printed.
    if (!gru.isEmpty() && GleichOhneFall(isbn, gru)) {
        bool gefunden = false;
        const QString name = CodeListenText(dm->VariTable, kTypWarengruppe, gru, &gefunden);
        if (gefunden && name != FeldText(k, "BEZ")) {
            try {
                xb::EditGuard g(k, xb::EditGuard::Mode::Edit);
                k.setString(QStringLiteral("BEZ"), name);
                k.setString(QStringLiteral("ORGIBEZ"), name);
                g.fertig();
            } catch (const xb::XBaseError&) {
            }
        }
    }
    const QString sokz = FeldText(k, "SOKZ");
    const double menge = FeldZahl(k, "MENGE");
    const double vk = FeldZahl(k, "VK");
    const double rabatt = FeldZahl(k, "RABATT");
    // The price lookup is built for each line from the module's tables and the current settings.
    Preisfindung preise(PreisTabellen::AusModul(*dm),
        PreisEinstellungen::Lesen(dm->tabVardat, dm->VardatTable, u_.Zustand()), u_.Uhr());
    // The quantity is printed in the price unit the amount is divided by.
    const double pp = preise.ZeilenPreiseinheit(isbn, FeldZahl(k, "PP"));
    // A voucher redeemed as a line prints nothing.
    if ((GleichOhneFall(sokz, QStringLiteral("Gutschein"))
            || GleichOhneFall(isbn, QStringLiteral("Gutschein")))
        && (menge < 0 || vk < 0))
        return;

    // The header is printed at the first line that prints, and the flag is then cleared so it
    // prints once. A voucher line returns before this point, so it never triggers the header.
    if (b.lKassKopf) {
        KassKopf(cKz, args);
        b.lKassKopf = false;
    }

    double preis = vk;
    // The amount from the line's own price, used by the Rechbez and Liefbez lines below.
    double betrag = PosBetrag(rabatt, vk, menge, pp);
    // Settlement lines print the referenced number with 0 decimals and the amount instead of a
    // position line.
    if (sokz == QLatin1String("Rechbez")) {
        PrintData(QString(), true);
        PrintData(QStringLiteral("  Rechng. ") + Zahl(FeldZahl(k, "RECHNR"), 10, 0)
                + QStringLiteral(" Betrag: ") + Zahl(betrag, 6, 2),
            true);
        if (rabatt != 0)
            PrintData(
                Rechts(QStringLiteral("Nachlass: ") + Zahl(rabatt, 3, 2) + QLatin1Char('%'), w - 1), true);
    } else if (sokz == QLatin1String("Liefbez")) {
        PrintData(QString(), true);
        PrintData(QStringLiteral("  Lschein.") + Zahl(FeldZahl(k, "RECHNR"), 10, 0)
                + QStringLiteral(" Betrag: ") + Zahl(betrag, 6, 2),
            true);
    } else if (sokz != QLatin1String("WertSteig") && sokz != QLatin1String("WertMind")) {
        // A value increase or decrease on the next line is printed within this line's price.
        const std::uint32_t hier = k.recNo();
        // Looks one row ahead. The recNo check catches a next() that stays on the same row at the
        // end of the table.
        k.next();
        if (!k.eof() && k.recNo() != hier) {
            const QString folge = FeldText(k, "SOKZ");
            if (folge == QLatin1String("WertSteig") || folge == QLatin1String("WertMind"))
                preis += core::RundeBetrag(FeldZahl(k, "VK"));
        }
        // The table goes back to this row before the fields below are read, so they come from this
        // line and not from the next one.
        k.goTo(hier);
        betrag = PosBetrag(rabatt, preis, menge, pp);
        PosiDaten p;
        p.nMenge = menge;
        p.nVk = preis;
        p.cBez = FeldText(k, "BEZ");
        p.cGru = gru;
        p.cMwst = FeldText(k, "MWST");
        p.nPPreis = betrag;
        p.nRabSatz = rabatt;
        p.cLagBes = FeldText(k, "LAGBES");
        p.cIsbn = isbn;
        p.cRabart = FeldText(k, "RABART");
        p.pp = pp;
        p.gutNr = FeldZahl(k, "GUTNR");
        PosiZeile(p);
    }

    // The display gets the first 20 characters of the description and "quantity*price=amount",
    // with the quantity shown to one decimal (2 shows as "2,0").
    u_.Dienste().display->DispData(FeldText(k, "BEZ").left(20),
        Zahl(menge, 3, 1) + QLatin1Char('*') + Zahl(preis, 4, 2) + QLatin1Char('=') + Zahl(betrag, 7, 2));
}

void BonDruck::PosiZeile(const PosiDaten& p)
{
    const Einstellungen& e = E();
    const int w = Breite();
    core::Laufzeitzustand* h = u_.Zustand();
    // The quantity in price units: a MENGE of 500 with a PP of 100 gives 5; a PP of 0 or below
    // leaves the quantity as it is.
    const double q = p.pp > 0 ? p.nMenge / p.pp : p.nMenge;
    QString text = p.cBez.trimmed();
    // The voucher number is appended only when VAR_GUTVW is set and gutNr is positive.
    if (h && h->VAR_GUTVW && p.gutNr > 0)
        text += QStringLiteral(" Nr. ") + QString::number(qint64(p.gutNr));
    const int m = e.mnkomma;
    // The upper-cased branch name picks one of two special layouts; every other branch uses the
    // default layout, chosen by width.
    const QString filiale = e.filialeGross;

    // A figure wider than its column is never cut: the line gives way (Passend). vorne stands
    // before the first line (its width of blanks before further ones), hinten after the last.
    const auto drucke = [&](const QString& vorne, const QStringList& zeilen, const QString& hinten) {
        // Only the first line gets vorne; the following lines are indented by blanks of the same
        // width.
        for (qsizetype i = 0; i < zeilen.size(); ++i)
            PrintData((i == 0 ? vorne : Reihe(int(vorne.size()), QLatin1Char(' '))) + zeilen[i]
                    + (i + 1 == zeilen.size() ? hinten : QString()),
                true);
    };
    const QString mwst = QLatin1Char(' ') + p.cMwst;

    // One line with the quantity left in 5 (wider quantities stay whole) and the description cut
    // to 19. Passend is called with rechts false, so an overlong line is cut on the right.
    if (filiale == QLatin1String("DOLMETTA")) {
        const QString menge = KlarZahl(q);
        drucke(QString(),
            Passend((menge.size() > 5 ? menge : Links(menge, 5)) + QLatin1Char(' ') + Links(text.left(19), 19)
                    + QLatin1Char(' ') + RechtsGanz(Zahl(p.nVk, 6, 2), 6) + QLatin1Char(' ')
                    + RechtsGanz(Zahl(p.nPPreis, 7, 2), 7),
                w, false),
            QString());
    } else if (filiale == QLatin1String("KORVELLAN") || filiale == QLatin1String("QZV")) {
        QString einheit;
        if (core::TdmKasse* dm = u_.Dm(); dm && dm->tabArtikel.active()) {
            xb::Table& a = dm->tabArtikel;
            try {
                if (a.state() == xb::Table::State::Browse) {
                    a.setTag(QStringLiteral("ARNR"));
                    if (a.seek(SchluesselText(p.cIsbn, 20)))
                        einheit = FeldText(a, "ME");
                }
            } catch (const xb::XBaseError&) {
            }
        }
        // The figures are fitted to w - 2 with the VAT code appended behind them, and the
        // description follows on its own line, indented by two.
        drucke(QString(),
            Passend(RechtsGanz(Zahl(q, 6, 2), 9) + Rechts(einheit, 4) + QStringLiteral(" *")
                    + RechtsGanz(Zahl(p.nVk, 6, 2) + QLatin1Char(' ') + e.wkz1, 13) + QLatin1Char(' ')
                    + RechtsGanz(Zahl(p.nPPreis, 8, 2), 11),
                w - 2),
            mwst);
        PrintData(QStringLiteral("  ") + text.left(36), true);
    } else {
        // The figures are written into one string, each RechtsGanz(Zahl(...), n) in place: a
        // journal prints this line for every receipt line of its period.
        const auto figur = [](QString& x, double wert, int p, int d, int n) {
            const qsizetype ab = x.size();
            ZahlAn(x, wert, p, d);
            RechtsAb(x, ab, n);
        };
        QString x;
        x.reserve(48);
        // The quantity with mnkomma decimals, right-aligned in 9.
        figur(x, q, 6, m, 9);
        x += QStringLiteral("* ");
        // Three layouts by width: 40 and more, 33 to 39, and 32 and less.
        if (w >= 40) {
            // Price and currency are aligned together in 13: "10,50 EUR" gets 4 blanks in front.
            const qsizetype ab = x.size();
            ZahlAn(x, p.nVk, 6, 2);
            x += QLatin1Char(' ');
            x += e.wkz1;
            RechtsAb(x, ab, 13);
            x += QLatin1Char(' ');
            figur(x, p.nPPreis, 8, 2, 11);
            // The goods group takes the first 4 columns, and the figures are fitted into w - 6.
            drucke(Links(p.cGru, 4), Passend(x, w - 6), mwst);
            PrintData(QStringLiteral("  ") + text.left(36), true);
        } else if (w > 32) {
            figur(x, p.nVk, 6, 2, 9);
            x += QLatin1Char(' ');
            figur(x, p.nPPreis, 8, 2, 11);
            drucke(QString(), Passend(x, w - 2), mwst);
            PrintData(text.left(30), true);
        } else {
            // The VAT code stands within the right-aligned part here: the figures take the room
            // before it.
            figur(x, p.nVk, 5, 2, 8);
            x += QLatin1Char(' ');
            figur(x, p.nPPreis, 6, 2, 9);
            // With a VAT code, the fit width shrinks by the code's length plus one: w 32 and code
            // "1" fit the figures into 28.
            drucke(QString(), Passend(x, p.cMwst.isEmpty() ? w - 2 : w - 2 - int(mwst.size())),
                p.cMwst.isEmpty() ? QString() : mwst);
            PrintData(text.left(25), true);
        }
    }

    // The discount name comes from code list type 101, keyed by RABART. When the name is not
    // found, "Rabatt:" is printed instead, and the line is right-aligned in w - 1: 10 gives
    // "Rabatt: 10,00%".
    if (p.nRabSatz != 0) {
        QString name;
        if (core::TdmKasse* dm = u_.Dm(); dm && !p.cRabart.trimmed().isEmpty()) {
            bool gefunden = false;
            name = CodeListenText(dm->VariTable, 101, p.cRabart, &gefunden);
            if (!gefunden)
                name.clear();
        }
        const QString satz = Zahl(p.nRabSatz, 3, 2) + QLatin1Char('%');
        if (!name.isEmpty())
            PrintData(Rechts(name.left(15) + QStringLiteral(": ") + satz, w - 1), true);
        else
            PrintData(Rechts(QStringLiteral("Rabatt: ") + satz, w - 1), true);
    }
}

} // namespace till
