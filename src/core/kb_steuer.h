// The main menu and the access test.
//
// The menu is a column of category buttons (TKategorieMenue, object name "cgMenu") in the
// main window's menu column. A category is a header button that collapses and expands the
// buttons below it. MenueAufbauen rebuilds the column for one of the three states "Haupt",
// "Kasse" and "KasseAktiverBeleg" from the fixed entry list (MenueEintraege): an entry is
// shown when its right is granted (HatZugriff) and a handler is attached under its handler
// name; a category is shown when its right is granted and at least one of its entries has a
// handler attached. Windows attach their handlers with SetzMenueHandler.
//
// User-interface thread only.
#pragma once

#include <QPointer>
#include <QString>
#include <QWidget>
#include <functional>
#include <vector>

class QPushButton;
class QVBoxLayout;

namespace core {

class Tfokbhau;

// Right numbers with a fixed meaning: always shown, never granted.
constexpr int kRechtImmer = -1;
constexpr int kRechtNie = 99999;

// True when position recht (from 1) of the rights string does not hold "N" and recht is
// not 99999. A position beyond the end of the string, and every right below 1, is granted.
bool HatZugriff(const QString& zugriff, int recht);
// The same on the main window's cZugriff (all rights when there is no main window).
bool HatZugriff(int recht);

// One category of the menu: a header button and the buttons below it.
class TMenueKategorie : public QWidget {
    Q_OBJECT
public:
    TMenueKategorie(const QString& caption, QWidget* parent);
    QPushButton* Kopf() const { return kopf_; }
    QString Caption() const;
    bool Zugeklappt() const { return zu_; }
    void SetzZugeklappt(bool zu);
    // Appends a button; its click runs handler while owner lives (no owner: always).
    QPushButton* NeuerKnopf(const QString& caption, std::function<void()> handler, QObject* owner);
    QList<QPushButton*> Knoepfe() const;

private:
    QPushButton* kopf_ = nullptr;
    QWidget* inhalt_ = nullptr;
    QVBoxLayout* knopfLayout_ = nullptr;
    bool zu_ = true;
};

// The column of categories (the main window's cgMenu).
class TKategorieMenue : public QWidget {
    Q_OBJECT
public:
    explicit TKategorieMenue(QWidget* parent = nullptr);
    // Removes every category. Safe from inside a click of one of the menu's buttons: the old
    // widgets are taken out at once and deleted when control returns to the event loop.
    void Leeren();
    TMenueKategorie* NeueKategorie(const QString& caption);
    QList<TMenueKategorie*> Kategorien() const;

private:
    QVBoxLayout* layout_ = nullptr;
};

// Appends a category with the caption, collapsed and coloured sky blue, when the right is
// -1 or granted by zugriff; otherwise null.
TMenueKategorie* MenueKategorie(
    TKategorieMenue& menue, int recht, const QString& caption, const QString& zugriff);
// Appends a button to the category when the right is -1 or granted and the category exists.
void MenueKnopf(int recht, TMenueKategorie* kategorie, const QString& caption, std::function<void()> handler,
    QObject* owner, const QString& zugriff);

// One entry of the fixed menu list.
struct MenueEintrag {
    const char* zustand; // "Haupt", "Kasse", "KasseAktiverBeleg"
    const char* kategorie; // caption of the category
    int kategorieRecht;
    bool offen; // the category starts expanded
    bool kategorieNurNetz; // the category exists only with network operation
    const char* knopf; // caption of the button (ignored when zahlArt is set)
    int recht;
    bool nurNetz; // the button exists only with network operation
    const char* handler; // name under which the handler is attached
    const char* zahlArt; // caption is the display text of this tender kind, or null
};
// Every entry of the three states, in menu order.
const std::vector<MenueEintrag>& MenueEintraege();

// Attaches the handler of a menu entry (replacing one attached before); owner, when given,
// ends the attachment when it is destroyed. An empty function detaches.
void SetzMenueHandler(const QString& handler, std::function<void()> fn, QObject* owner = nullptr);
bool HatMenueHandler(const QString& handler);
// Detaches every handler (program end, tests).
void LoescheMenueHandler();
// The display text of a tender kind for the captions of the "Korrektur" category; without
// a provider the kind itself ("Bar", "Scheck", "Karte").
void SetzZahlArtTextGeber(std::function<QString(const QString& zahlArt)> geber);

// The menu of the main window: found in (or, the first time, placed into) its menu column.
TKategorieMenue* cgMenu(Tfokbhau& hau);
// Empties the menu and builds it for "Haupt", "Kasse" or "KasseAktiverBeleg" with the main
// window's rights string and network flag. Any other state leaves the menu unchanged.
void MenueAufbauen(Tfokbhau& hau, const QString& zustand);
// The same on fokbhau() (nothing without a main window).
void MenueAufbauen(const QString& zustand);
// The state built last ("" before the first build).
QString MenueZustand();
// Builds the last state again, with the current rights (after a change of operator).
void MenueNeuAufbauen(Tfokbhau& hau);

// Makes MenueAufbauen the main window's menu step and attaches the main window's own
// handlers ("Beenden" closes the main window, which refuses while the till is open) and
// those of the windows that exist.
void VerdrahteMenue(Tfokbhau& hau);

} // namespace core
