// The slip correction "Korrektur des <tender>-Bestands" (TEAUBelege): the cheque (EC) or card
// slips of the till (EBELEGE.DBF) of the tender in the main window's cKorrZArt ("Scheck" or
// "Karte"), withdrawn from the stock or transferred into the other slip tender or into cash.
//
// The grid shows the slips of the tender by date and time; its first column "." is the
// slip's selection (SEL), toggled by a click or the space bar and posted at once. The
// buttons mark slips (MARK) and post the slip run "BELEGE" through the posting engine, which
// books, signs (TSE) and prints each marked slip; then the drawer opens, EBELEGE is packed
// and the window closes:
//  - "Entnehmen": the selected slips, marked "Entnahme";
//  - "Alle entnehmen": every slip of the tender, marked "Entnahme";
//  - "Umbuchen in <the other slip tender>" and "Umbuchen in <cash>": the selected slips,
//    marked with "Umbuchen in " and the tender's printed name (lUmbBuch is set while they
//    are marked and posted, and cleared however it ends).
// A button without a slip to work on says so: nothing is marked or posted, the drawer stays
// shut. A slip marked "Einlage" (the deposit of a cash transfer, TEAUBarGeld) keeps its mark
// and is booked as a deposit by the run. While an interrupted posting waits, the buttons
// refuse with a box and change nothing. When the engine refuses the run the marks are taken
// back and the window stays open. When the run fails on the way, the error is
// shown with each slip not yet done (its amount and original receipt) and the number of
// the posting under way; those slips keep their marks, so that the engine finishes the run
// (TOTAL at the till or its next opening); the drawer stays shut and the window closes.
//
// Opening and closing the window clear the selection of the tender's slips and every mark
// but "Einlage": that one belongs to a cash transfer (TEAUBarGeld) whose deposit the next
// run books. While an interrupted posting waits, marks are left alone.
//
// Shown modally through vdsys::messages().runDialog. User-interface thread only; needs the
// data module with KVARDAT and the day's journal open, and the till's services.
#pragma once

#include <QDialog>
#include <QString>
#include <cstdint>
#include <utility>
#include <vector>

class QLabel;
class QPushButton;
class QTableView;

namespace closing {

class BelegModell;

class TEAUBelege : public QDialog {
    Q_OBJECT
public:
    explicit TEAUBelege(QWidget* parent = nullptr);
    ~TEAUBelege() override;

    QTableView* dbgBelege = nullptr; // ".", "Datum", "Zeit", "Betrag", "Ursprungsbeleg", "Vorgang" (hidden)
    QPushButton* btSetEnt = nullptr; // "Entnehmen"
    QPushButton* Button2 = nullptr; // "Alle entnehmen"
    QPushButton* btUmbInBel = nullptr; // into the other slip tender
    QPushButton* btUmbInBar = nullptr; // into cash

    // The grid's rows (slips of the tender in date and time order).
    int Zeilen() const;
    // Toggles the selection of the slip in the row (posted). False when the row does not exist
    // or the slip could not be written (a box said why).
    bool AuswahlUmschalten(int zeile);

    // The buttons. True when the run was posted (the window is then closed).
    bool btSetEntClick();
    bool Button2Click();
    bool btUmbInBelClick();
    bool btUmbInBarClick();

    // The mark a transfer button writes: "Umbuchen in " + the printed name of the tender
    // (not translated, whatever the caption shows).
    const QString& UmbuchungInBeleg() const { return markBeleg_; }
    const QString& UmbuchungInBar() const { return markBar_; }

protected:
    void showEvent(QShowEvent* e) override;
    void hideEvent(QHideEvent* e) override;
    bool eventFilter(QObject* o, QEvent* e) override;

private:
    enum class Auswahl { Gewaehlte, Alle };
    bool Ausfuehren(Auswahl auswahl, const QString& mark, bool umbuchung);
    using Vorher = std::vector<std::pair<std::uint32_t, QString>>; // slip and the mark it had
    bool Markieren(const std::vector<std::uint32_t>& saetze, const QString& mark, Vorher& vorher);
    void Zuruecknehmen(const Vorher& vorher);
    std::vector<std::uint32_t> Saetze(Auswahl auswahl);
    void FehlerMelden(const QString& fehler, const std::vector<std::uint32_t>& saetze);
    void Aufraeumen();
    void FilterSetzen();
    void FilterEntfernen();
    void ModellNeu();

    BelegModell* modell_ = nullptr;
    QString kennz_;
    QString markBeleg_;
    QString markBar_;
};

// The menu entries "Korrektur" for cheques and cards: cKorrZArt := kennz ("Scheck" or
// "Karte"), then the window modally. Refused with a box without right 10.
void BelegKorrekturZeigen(const QString& kennz);

} // namespace closing
