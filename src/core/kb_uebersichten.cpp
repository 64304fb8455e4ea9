/*
 * Builds the five lookup windows from their column and search-field lists and hands each out as a
 * single instance created on first use. Each Aufbau function fills an UebersichtAufbau over one
 * table of the data module. The window classes pass it to TUebersicht, and two of them choose
 * their start field from KVARDAT settings. The accessor functions go through Fenster, which keeps
 * one window per data module. UebersichtZeigen clears the main window's lGewaehlt, runs the window
 * modally and reads lGewaehlt back.
 */
#include "core/kb_uebersichten.h"

#include "core/kb_dm.h"
#include "core/kb_hau.h"
#include "core/kb_kvardat.h"
#include "system/message_service.h"
#include "xbase/table.h"

#include <QPointer>

namespace core {
namespace {

// Builds a search field from its edit name, record field and tag, taken as Latin-1. Every other
// member keeps its default: emptied on leaving, no move to the first record before the seek, and
// not hidden.
UebersichtSuchfeld Such(const char* name, const char* feld, const char* tag, SuchArt art = SuchArt::Text)
{
    UebersichtSuchfeld f;
    f.name = QString::fromLatin1(name);
    f.feld = QString::fromLatin1(feld);
    f.tag = QString::fromLatin1(tag);
    f.art = art;
    return f;
}

UebersichtAufbau ArtAufbau(TdmKasse& dm)
{
    UebersichtAufbau a;
    a.name = QStringLiteral("ArtUeb");
    a.titel = QStringLiteral("Artikelauswahl");
    a.tabelle = &dm.tabArtikel;
    // Each column is field, title and width, and an optional fourth value sets versteckt, so the
    // purchase-price column EK exists in the grid but is hidden.
    a.spalten = { { "ARNR", "Artikelnummer", 120 }, { "BEZ", "Bezeichnung", 256 }, { "GRU", "WG", 49 },
        { "SORT", "Kurzbez.", 85 }, { "ME", "EH", 48 }, { "DISPBVK", "VK-Preis", 94 },
        { "EK", "EK-Preis", 80, true }, { "IST", "Bestand", 72 } };
    // The description and the two group fields are sought on tags whose names differ from their
    // fields: BEZ on ARBEZ, GRU on ARGRU and SORT on ARSORT.
    a.suchfelder = { Such("edArnr", "ARNR", "ARNR"), Such("edBez", "BEZ", "ARBEZ"),
        Such("edGru", "GRU", "ARGRU"), Such("edSort", "SORT", "ARSORT") };
    a.doppelklickFenster = true;
    a.tastatur = true;
    return a;
}

UebersichtAufbau KundAufbau(TdmKasse& dm)
{
    UebersichtAufbau a;
    a.name = QStringLiteral("KundUeb");
    a.titel = QStringLiteral("Kundenauswahl");
    a.tabelle = &dm.KundTable;
    a.spalten = { { "SORTNR", "Kundennr.", 98 }, { "SORT", "Suchname", 220 }, { "PLZ", "Plz", 80 },
        { "ORT", "Ort", 194 }, { "STR", "Straße", 135 } };
    UebersichtSuchfeld nummer = Such("edSortnr", "SORTNR", "SORTNR");
    nummer.hinweis = QStringLiteral("Kundennummer suchen");
    // Unlike the other three fields, the customer number keeps its typed text when the field is
    // left.
    nummer.leerenBeimVerlassen = false;
    UebersichtSuchfeld name = Such("edSort", "SORT", "SORT");
    name.hinweis = QStringLiteral("Kundennamen suchen");
    UebersichtSuchfeld plz = Such("edPlz", "PLZ", "PLZ");
    plz.hinweis = QStringLiteral("nach Postleitzahl  suchen");
    a.suchfelder = { nummer, name, plz, Such("edOrt", "ORT", "ORT") };
    // Typed changes seek from the current record without first going to the first record.
    a.ersterBeimTippen = false;
    a.tastatur = true;
    return a;
}

UebersichtAufbau AblAufbau(TdmKasse& dm)
{
    UebersichtAufbau a;
    a.name = QStringLiteral("AblUeb");
    a.titel = QStringLiteral("Ablage Rechungen/Gutschriften - Auswahl");
    a.tabelle = &dm.Abl1Table;
    a.spalten = { { "RNR", "Rech.Nr.", 62 }, { "SORT", "Kundenname", 93 }, { "DAT", "Rech.Datum", 89 },
        { "ART", "Beschreibung", 147 }, { "TITEL", "R", 35 }, { "DRUCK", "D", 27 }, { "BUCHKZ", "B", 26 } };
    UebersichtSuchfeld nummer = Such("edRnr", "RNR", "FD1RNR", SuchArt::Nummer);
    UebersichtSuchfeld name = Such("edSort", "SORT", "FD1SORT");
    UebersichtSuchfeld datum = Such("edDat", "DAT", "FD1DAT", SuchArt::Datum);
    // Only the number, name and date fields go to the first record before the seek; the ART field
    // keeps the default false.
    for (UebersichtSuchfeld* f : { &nummer, &name, &datum })
        f->ersterVorSuche = true;
    a.suchfelder = { nummer, name, datum, Such("edArt", "ART", "FD1ART") };
    // Each activation makes this tag active and moves the table to its last record.
    a.startTag = QStringLiteral("FD1RNR");
    // The chained assignment sets both skalieren and uebersetzen to true.
    a.skalieren = a.uebersetzen = true;
    return a;
}

UebersichtAufbau RBAufbau(TdmKasse& dm)
{
    UebersichtAufbau a;
    a.name = QStringLiteral("RBUeber");
    a.titel = QStringLiteral("Offene Rechnungen Auswahl");
    a.tabelle = &dm.RBTable;
    a.spalten = { { "RNR", "Rech.Nr.", 89 }, { "SORT", "Kundenname", 160 }, { "RECHDAT", "Rech.Datum", 89 },
        { "OFFEN", "Offen-Eur", 125 } };
    UebersichtSuchfeld nummer = Such("edRnr", "RNR", "RBRNR", SuchArt::Nummer);
    nummer.ersterVorSuche = true;
    UebersichtSuchfeld name = Such("edSort", "SORT", "RBSORT");
    name.ersterVorSuche = true;
    // The name field keeps its text when left, while the number field is emptied.
    name.leerenBeimVerlassen = false;
    a.suchfelder = { nummer, name };
    a.startTag = QStringLiteral("RBRNR");
    a.skalieren = a.uebersetzen = true;
    return a;
}

UebersichtAufbau LifAufbau(TdmKasse& dm)
{
    UebersichtAufbau a;
    a.name = QStringLiteral("LifUeb");
    a.titel = QStringLiteral("Lieferschein / Auswahl");
    a.tabelle = &dm.LS1Table;
    a.spalten = { { "RNR", "Lief.Nr.", 106 }, { "SORT", "Kundenname", 144 }, { "ART", "Beschreibung", 105 },
        { "DAT", "Lief.Datum", 83 }, { "TITEL", "R", 35, true }, { "DRUCK", "D", 27, true },
        { "BUCHKZ", "B", 26, true } };
    UebersichtSuchfeld art = Such("edArt", "ART", "FD1ART");
    // The ART search field is built but hidden, so it takes no visible place under the grid.
    art.versteckt = true;
    a.suchfelder
        = { Such("edRnr", "RNR", "FD1Off", SuchArt::Nummer), Such("edSort", "SORT", "FD1SORT"), art };
    // The number field's tag FD1Off is also the start tag, so each activation starts on that
    // index.
    a.startTag = QStringLiteral("FD1Off");
    a.skalieren = a.uebersetzen = true;
    return a;
}

// One window per data module: a window built over another data module's tables is dropped.
template <class T> T* Fenster(QPointer<T>& fenster, TdmKasse*& fuer)
{
    // Without a data module no window is created, and the stored pointer stays as it was.
    TdmKasse* dm = dmKasse();
    if (!dm)
        return nullptr;
    // A window built for an earlier data module is deleted here. QPointer then reads null, so the
    // next check builds a replacement over the current module.
    if (fenster && fuer != dm)
        delete fenster.data();
    if (!fenster) {
        // The window is a child of the main window, so it is destroyed along with it, and QPointer
        // then lets the next call build a new one.
        fenster = new T(*dm, fokbhau());
        fuer = dm;
    }
    return fenster.data();
}

} // namespace

TArtUeb::TArtUeb(TdmKasse& dm, QWidget* parent)
    : TUebersicht(ArtAufbau(dm), parent)
    , dm_(dm)
{
}

// The start field is index 1 (edBez) only when tabVardat is open and SEARCHFIELD, trimmed and
// upper-cased, is B; " b" also counts. Otherwise it is 0 (edArnr).
int TArtUeb::StartFeld() const
{
    if (dm_.tabVardat.active()
        && Kvardat(dm_.tabVardat).SEARCHFIELD().trimmed().toUpper() == QLatin1String("B"))
        return 1;
    return 0;
}

TKundUeb::TKundUeb(TdmKasse& dm, QWidget* parent)
    : TUebersicht(KundAufbau(dm), parent)
    , dm_(dm)
{
}

int TKundUeb::StartFeld() const
{
    if (dm_.tabVardat.active()) {
        // FILIALE is compared trimmed and upper-cased. Either of the two branch names gives index
        // 1 (edSort); any other value, or a closed tabVardat, gives 0 (edSortnr).
        const QString filiale = Kvardat(dm_.tabVardat).FILIALE().trimmed().toUpper();
        if (filiale == QLatin1String("KORVELLAN") || filiale == QLatin1String("QZV"))
            return 1;
    }
    return 0;
}

TAblUeb::TAblUeb(TdmKasse& dm, QWidget* parent)
    : TUebersicht(AblAufbau(dm), parent)
{
}

TRBUeber::TRBUeber(TdmKasse& dm, QWidget* parent)
    : TUebersicht(RBAufbau(dm), parent)
{
}

TLifUeb::TLifUeb(TdmKasse& dm, QWidget* parent)
    : TUebersicht(LifAufbau(dm), parent)
{
}

TArtUeb* ArtUeb()
{
    // Each accessor keeps its own window pointer and its own record of the data module it was
    // built for, so the five windows are replaced independently.
    static QPointer<TArtUeb> f;
    static TdmKasse* fuer = nullptr;
    return Fenster(f, fuer);
}

TKundUeb* KundUeb()
{
    static QPointer<TKundUeb> f;
    static TdmKasse* fuer = nullptr;
    return Fenster(f, fuer);
}

TAblUeb* AblUeb()
{
    static QPointer<TAblUeb> f;
    static TdmKasse* fuer = nullptr;
    return Fenster(f, fuer);
}

TRBUeber* RBUeber()
{
    static QPointer<TRBUeber> f;
    static TdmKasse* fuer = nullptr;
    return Fenster(f, fuer);
}

TLifUeb* LifUeb()
{
    static QPointer<TLifUeb> f;
    static TdmKasse* fuer = nullptr;
    return Fenster(f, fuer);
}

bool UebersichtZeigen(TUebersicht* fenster)
{
    if (!fenster)
        return false;
    // lGewaehlt is cleared first so that a true left by an earlier window cannot count as a choice
    // in this one.
    if (Tfokbhau* h = fokbhau())
        h->lGewaehlt = false;
    vdsys::messages().runDialog(*fenster, fenster->objectName());
    // The main window is looked up again after the dialog; without one the result is false.
    Tfokbhau* h = fokbhau();
    return h && h->lGewaehlt;
}

} // namespace core
