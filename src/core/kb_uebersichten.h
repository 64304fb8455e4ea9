// The five lookup windows over Ordavia's tables, each a TUebersicht (kb_uebersicht.h) with its
// grid columns and search fields:
//   TArtUeb   "Artikelauswahl"                           ARTIKEL.DBF (tabArtikel)
//   TKundUeb  "Kundenauswahl"                            KUNDEN.DBF  (KundTable)
//   TAblUeb   "Ablage Rechungen/Gutschriften - Auswahl"  ABLDAT1.DBF (Abl1Table)
//   TRBUeber  "Offene Rechnungen Auswahl"                RECHBUCH.DBF (RBTable)
//   TLifUeb   "Lieferschein / Auswahl"                   LSDAT1.DBF  (LS1Table)
// The callers show them modally (through the message service's runDialog) and then read the
// main window's lGewaehlt and the table's current record.
//
// Each window is created at its first use as a child of the main window, over the tables of
// the data module then in force, and lives as long as the main window; a new data module gets
// new windows. User-interface thread only; null without a data module.
#pragma once

#include "core/kb_uebersicht.h"

namespace core {

class TdmKasse;

class TArtUeb : public TUebersicht {
    Q_OBJECT
public:
    explicit TArtUeb(TdmKasse& dm, QWidget* parent = nullptr);

protected:
    // The number field; the description field when KVARDAT SEARCHFIELD is "B".
    int StartFeld() const override;

private:
    TdmKasse& dm_;
};

class TKundUeb : public TUebersicht {
    Q_OBJECT
public:
    explicit TKundUeb(TdmKasse& dm, QWidget* parent = nullptr);

protected:
    // The customer-number field, emptied; the name field in the branches "KORVELLAN" and "QZV"
    // (KVARDAT FILIALE).
    int StartFeld() const override;

private:
    TdmKasse& dm_;
};

class TAblUeb : public TUebersicht {
    Q_OBJECT
public:
    explicit TAblUeb(TdmKasse& dm, QWidget* parent = nullptr);
};

class TRBUeber : public TUebersicht {
    Q_OBJECT
public:
    explicit TRBUeber(TdmKasse& dm, QWidget* parent = nullptr);
};

class TLifUeb : public TUebersicht {
    Q_OBJECT
public:
    explicit TLifUeb(TdmKasse& dm, QWidget* parent = nullptr);
};

TArtUeb* ArtUeb();
TKundUeb* KundUeb();
TAblUeb* AblUeb();
TRBUeber* RBUeber();
TLifUeb* LifUeb();

// Shows the window modally through the message service (its name is the window's object
// name) and returns the main window's lGewaehlt afterwards: true when a record was chosen;
// the table stands on it. False without the window.
bool UebersichtZeigen(TUebersicht* fenster);

} // namespace core
