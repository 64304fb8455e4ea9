// The pick list "InfoAnzeige" (F5 info): the rows of the current code-list type (the main
// window's VARI_ACT: 6 revenue groups, 7 quantity units, 8 price units, 9 goods groups) in
// a read-only grid, in key order, with the columns of the type's layout. Enter or a double
// click takes the selected row over and closes the list; Escape closes it without taking
// anything.
//
// Taking over writes the row's key into the article (MWKZ := KZC for 6, ME := KZC for 7,
// PP := KZN for 8, GRU := KZC for 9): into the form's field through its target when the form
// gives one (the new-article entry), otherwise into the data module's tabArtikel record
// (edit, set, post). A goods group chosen while the active form is neither "Art" nor
// "ArtErfassung" goes to the till instead (SetzF5Kasse).
//
// The window is created by ZeigeF5Info at each opening, shown non-modally, always on top and
// placed beside the form it was opened from (F5Platz), and freed when it closes; while it
// lives VariTable is limited to the type, and it is opened again without scope when the list
// closes.
//
// User-interface thread only; reads fokbhau() and dmKasse().
#pragma once

#include <QString>
#include <QWidget>
#include <functional>

class QTableView;

namespace xb {
class TableModel;
}

namespace core {

class SpaltenTitel;

// A form's field that takes the chosen key: the article field's name and the value as text.
using F5Ziel = std::function<void(const QString& feld, const QString& wert)>;

// The till's side of a goods group chosen outside the article forms: the article field gets
// the code, the line's ISBN too, and the article field's exit runs. Set by the till.
void SetzF5Kasse(std::function<void(const QString& kzc)> kasse);

// One column of a type's layout.
struct F5Spalte {
    const char* feld;
    int breite;
    const char* titel;
};
struct F5Layout {
    int fensterBreite = 0;
    int gridBreite = 0;
    std::vector<F5Spalte> spalten;
};
// The layout of a type (6, 7, 8, 9); an empty one (no columns) for any other. Its widths are
// the least the list gives: a title or value that needs more widens its column, and the grid
// and the window widen with their columns.
F5Layout F5LayoutVon(int typ);

// Where the list of the given size goes (top left): beside the form it was opened from (right,
// else left, else below, else above: the first place wholly on the screen), so that it covers
// none of the form's fields. When the form leaves no such place (a form as large as a small
// screen), beside the form's entry fields (felder, their united rectangle: below them, else
// right, else left, else above), so that the field being filled and the others, the price
// among them, stay in view; centred on the main window when there is no such place either.
QPoint F5Platz(const QRect& form, const QSize& liste, const QRect& schirm, const QRect& hauptfenster,
    const QRect& felder = QRect());

class TInfoF5 : public QWidget {
    Q_OBJECT
public:
    TInfoF5(int typ, F5Ziel ziel, QWidget* parent = nullptr);
    ~TInfoF5() override;

    int Typ() const { return typ_; }
    QTableView* grid = nullptr;
    // The number of rows the grid shows.
    int Zeilen() const;
    // Selects row n of the grid.
    void WaehleZeile(int n);
    // Takes the selected row over and closes the list; false when no row is selected.
    bool Uebernehmen();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void closeEvent(QCloseEvent* e) override;

private:
    int typ_ = 0;
    F5Ziel ziel_;
    xb::TableModel* quelle_ = nullptr;
    SpaltenTitel* titel_ = nullptr;
    bool freigegeben_ = false;
    void Freigeben();
};

// Opens the pick list over fokbhau()->VARI_ACT for form (its parent for placement), the choice
// going to ziel (when set). Null when there is no main window or data module, or VariTable
// cannot be opened.
TInfoF5* ZeigeF5Info(QWidget* form, F5Ziel ziel = {});

} // namespace core
