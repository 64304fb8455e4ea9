// The lookup windows: a modal window over one of Ordavia's tables, a read-only grid and a
// row of search fields under it. Each search field stands for an index tag; entering it makes
// that tag active with the current record kept current, typing positions the table by soft
// seek on the typed text, and the grid follows the table's cursor. Enter chooses the current
// record, Escape closes without a choice; the caller reads the main window's lGewaehlt and the
// table's current record (with the tag of the last search field used).
//
// TUebersicht is the one mechanism; the five windows (kb_uebersichten.h) are its column and
// search-field lists. The grid's model is the generic table model (xb::TableModel), loaded
// around the current record, so a window over a large table follows each typed character after
// reading a few hundred keys.
//
// Rules the windows keep:
//   - Leaving a search field never moves the table: it only empties the field (without a
//     seek). Closing the window runs no leave handling that could move it either.
//   - With duplicate keys the current record stays current when a field's tag becomes active.
//
// User-interface thread only. A window lives as long as its parent (the main window).
#pragma once

#include <QDialog>
#include <QString>
#include <vector>

class QLabel;
class QLineEdit;
class QTableView;

namespace xb {
class Table;
class TableModel;
}

namespace core {

struct UebersichtSpalte {
    QString feld;
    QString titel; // empty: the field name
    int breite = 80;
    bool versteckt = false;
};

// How a search field takes the current record's value on entering, and how its typed text is
// sought.
enum class SuchArt {
    Text, // the field's text; the typed text upper-cased
    Nummer, // the number as decimal text; sought right-aligned in 10 (keys STR(n,10))
    Datum, // the date as dd.mm.yyyy; a complete typed date sought as yyyymmdd (DTOS keys),
           // anything else not sought
};

struct UebersichtSuchfeld {
    QString name; // object name of the edit ("edArnr")
    QString feld; // field of the current record
    QString tag;
    SuchArt art = SuchArt::Text;
    QString hinweis; // tooltip
    bool ersterVorSuche = false; // entering: to the first record before the seek
    bool leerenBeimVerlassen = true; // leaving: the text is emptied (without a seek)
    bool versteckt = false;
};

struct UebersichtAufbau {
    QString name; // object name of the window ("ArtUeb"), also the active form's name
    QString titel; // caption of the heading label and the window
    xb::Table* tabelle = nullptr;
    std::vector<UebersichtSpalte> spalten;
    std::vector<UebersichtSuchfeld> suchfelder;
    bool ersterBeimTippen = true; // each typed change goes to the first record before its seek
    // Every activation: this tag becomes active and the table moves to its last record.
    QString startTag;
    // First activation: scaled to the screen, columns widened, search fields under their
    // columns, centred on the screen.
    bool skalieren = false;
    // Showing: the texts pass through the language table.
    bool uebersetzen = false;
    // A double click anywhere on the window chooses, not only on the grid.
    bool doppelklickFenster = false;
    // Showing: the on-screen keyboard under the search fields is shown when KVARDAT numeingabe
    // is set; its keys type into the search field last entered (the search follows them).
    bool tastatur = false;
};

class TUebersicht : public QDialog {
    Q_OBJECT
public:
    TUebersicht(UebersichtAufbau aufbau, QWidget* parent = nullptr);
    ~TUebersicht() override;

    xb::Table& Tabelle() const { return *aufbau_.tabelle; }
    const UebersichtAufbau& Aufbau() const { return aufbau_; }
    QLabel* laTitel = nullptr;
    QTableView* Grid = nullptr;
    xb::TableModel* Modell() const { return modell_; }
    // The search fields, in the order of Aufbau().suchfelder.
    const std::vector<QLineEdit*>& Suchfelder() const { return felder_; }
    QLineEdit* Suchfeld(const QString& name) const;
    // True while typed text is sought (it is whenever the window is active).
    bool lSeek = true;
    // The on-screen keyboard (object name "tkEingabe"); null when the window has none.
    QWidget* tkEingabe = nullptr;
    // The search field the keyboard types into: the one with the focus, else the one entered
    // last, else the start field.
    QLineEdit* AktivesSuchfeld() const;

    // Enter: lGewaehlt := true, the window closes with Accepted.
    void Waehlen();
    // The grid shows the table's current record as its current row.
    void GridFolgen();

protected:
    // The activation (every showing): lGewaehlt false, lSeek true, the start tag, the focus.
    virtual void Aktivieren();
    // The search field that gets the focus at the activation (index into Suchfelder()).
    virtual int StartFeld() const { return 0; }
    void showEvent(QShowEvent* e) override;
    bool eventFilter(QObject* watched, QEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* e) override;

private:
    UebersichtAufbau aufbau_;
    xb::TableModel* modell_ = nullptr;
    std::vector<QLineEdit*> felder_;
    bool skaliert_ = false;
    bool folgt_ = false; // the grid is being moved to the cursor: no move of the cursor back
    int aktiv_ = -1; // the search field entered last

    void Aufbauen();
    void FeldBetreten(int i);
    void FeldVerlassen(int i);
    void TextGeaendert(int i);
    void ZeileGewaehlt(int row);
    void FrueherLaden();
    void ErsteAktivierung();
    int FeldIndex(QObject* o) const;
};

// The soft-seek key of a search field's text (empty: no seek), as TUebersicht seeks it.
QString UebersichtSuchSchluessel(SuchArt art, const QString& text);

} // namespace core
