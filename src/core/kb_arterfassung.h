// The window "Artikel neu erfassen": completes an article the till created for an unknown
// barcode (short name, description, price unit, quantity unit, revenue group, goods group,
// gross price). OK stores it with its net price and hands the article number to the till,
// which puts it into the receipt line that asked for it; any other close (the abort button,
// Escape, the window's close button, the till or the program ending) removes the article and
// its price again (the barcode row stays).
//
// The window is an MDI child of the main window, created by the till for each new article
// and freed when it closes. The records are held by a NeuerArtikel (kb_artneu.h) from the
// opening to the closing. The four code fields are checked against the code lists (types 8,
// 7, 6, 9) as they change, on leaving and again at OK; a double click on one opens the pick
// list over its list (kb_infof5.h). The window keeps its own F-key set (F5 while a code field
// has the focus).
//
// User-interface thread only; reads fokbhau() and dmKasse().
#pragma once

#include "core/kb_artneu.h"
#include "core/kb_ftasten.h"

#include <QString>
#include <QWidget>
#include <functional>

class QLabel;
class QLineEdit;
class QPushButton;

namespace core {

class TArtErfassung : public QWidget {
    Q_OBJECT
public:
    // Called after OK with the stored article's number: the till puts it into its line.
    using Uebernahme = std::function<void(const QString& arnr)>;

    // Finds and locks the records of arnr; Offen() tells whether that worked.
    explicit TArtErfassung(const QString& arnr, Uebernahme uebernahme, QWidget* parent = nullptr);
    ~TArtErfassung() override;

    bool Offen() const { return art_.Offen(); }
    const QString& Arnr() const { return art_.Arnr(); }

    // ---- controls (object names as given)
    QLineEdit* edARNR = nullptr;
    QLineEdit* edSORT = nullptr;
    QLineEdit* edBEZ = nullptr;
    QLineEdit* edPP = nullptr;
    QLineEdit* edME = nullptr;
    QLineEdit* edMWKZ = nullptr;
    QLineEdit* edGRU = nullptr;
    QLineEdit* edBVK = nullptr;
    QLabel* laPP = nullptr;
    QLabel* laME = nullptr;
    QLabel* laMWKZ = nullptr;
    QLabel* laGRU = nullptr;
    QPushButton* btOk = nullptr;
    QPushButton* btAbbruch = nullptr;

    FTastenTexte MFSPB, MHint;

    // OK: the code fields checked again (a wrong one keeps the window open with the focus on
    // it), the article stored, handed to the till, the window closed. False when nothing was
    // stored.
    bool btOkClick();
    // Abort: the window closes, which removes the article.
    void btAbbruchClick();

    // The code field's type (8, 7, 6, 9), 0 for other widgets.
    int CodeTyp(const QWidget* feld) const;
    // Checks a code field against its list and shows the text in its label; with meldung a
    // wrong code shows "Ungültige Eingabe". An empty field is right.
    bool PruefeCodeFeld(QLineEdit* feld, bool meldung);
    // The pick list over the field's list (ZeigeF5Info); its choice goes into the field.
    void CodeAuswahl(QLineEdit* feld);

signals:
    // The window closes; gespeichert tells whether the article was stored.
    void geschlossen(bool gespeichert);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void closeEvent(QCloseEvent* e) override;
    void showEvent(QShowEvent* e) override;

private:
    NeuerArtikel art_;
    Uebernahme uebernahme_;
    bool gespeichert_ = false;
    bool geschlossen_ = false;

    void Aufbauen();
    QLabel* CodeLabel(const QWidget* feld) const;
    void FeldBetreten(QLineEdit* feld);
    bool FeldVerlassen(QLineEdit* feld);
    void Beenden();
};

// Creates the window on the article arnr (its records found and locked at once, so that no
// other till takes the article before it is completed); null after a box that says why when
// the records cannot be found or are held elsewhere. The window is not shown yet.
TArtErfassung* ErzeugeArtErfassung(const QString& arnr, TArtErfassung::Uebernahme uebernahme);
// Shows the window as an MDI child of the main window, which frees it when it closes.
void ZeigeArtErfassung(TArtErfassung* f);

} // namespace core
