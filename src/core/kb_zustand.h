// The program's run-time state, in parts by what they hold and how long: the installation
// (folders, till number, features, code-list type numbers: set once at the start), the
// operator's session (operator, rights, customer), the TSE access, the printing's output
// target, the day's lock, and the main window's own flags.
//
// Plain structs without widgets. Laufzeitzustand is all of them; the main window holds the
// program's one instance (it derives from it, so fokbhau()->VAR_KASSNR reads it). The rules of
// the till and the closing are handed a reference at construction (through their world) and
// read it live, so they are built and tested without a main window; a routine that needs only
// one part takes only that part. User-interface thread only.
#pragma once

#include "core/ausgabeziel.h"

#include <QString>

namespace core {

// Set at the start (the command line, KVARDAT, the code lists); the closing moves the archive
// year VAR_ABLPFADZS on.
struct Installation {
    QString VAR_LOKALPFAD; // with trailing separator
    QString VAR_NETZPFAD;
    QString VAR_AUFPFAD;
    QString VAR_TEMPPFAD;
    QString VAR_ABLPFAD;
    QString VAR_ABLPFADZS;
    QString VAR_KASSNR;
    QString VAR_SPRACHE;
    QString VAR_ECIP;
    int VAR_SCALE = 600;
    bool VAR_NETZ = false;
    bool VAR_AUFTRAG = false;
    bool VAR_WG = false; // goods-group-only entry
    bool VAR_BESTAND = false; // stock keeping
    bool VAR_LAGER = false;
    bool VAR_STUECK = false;
    bool VAR_GUTVW = false; // voucher management
    bool VAR_GASTRO = false;

    // Code-list type numbers, fixed at creation.
    int VARI_ANR = 0, VARI_LAND = 0, VARI_ZAB = 0, VARI_BZAB = 0, VARI_ZUST = 0, VARI_KGRU = 0,
        VARI_ERLOESE = 0, VARI_ME = 0, VARI_PREISPER = 0, VARI_EKPP = 0, VARI_WAGRU = 0, VARI_KOSTEN = 0,
        VARI_FSPRACHE = 0, VARI_SELKZ = 0, VARI_DATANORM = 0, VARI_VERTRETER = 0, VARI_MELDETEXT = 0,
        VARI_ABRECHTXT = 0, VARI_LIEFERTXT = 0, VARI_WAEHRUNG = 0, VARI_LISTEN = 0, VARI_PERSONAL = 0,
        VARI_TEXTBAU = 0, VARI_ZUGRIFF = 0, VARI_LAGERORT = 0, VARI_MANDANT = 0, VARI_SONDERST = 0,
        VARI_EXTRA = 0, VARI_ETIKETT = 0, VARI_SORTEN = 0, VARI_RABATT = 0, VARI_INSTITUT = 0,
        VARI_BEDIENER = 0;
};

// The operator logged in, his rights and the customer of the receipt.
struct Sitzung {
    QString VAR_BEDNUMMER;
    QString VAR_PERSNAM;
    QString cZugriff;
    QString VAR_KUNDE;
};

// The till's access to the TSE and the DSFinV-K service (never shown or logged).
struct TseZugang {
    QString VAR_KEY;
    QString VAR_SECRET;
    QString VAR_CL;
    QString VAR_TSE;
};

// Where a print run goes.
struct Druckzustand {
    // Where the line writer sends a print run's lines (core/ausgabeziel.h).
    Ausgabeziel ausgabeziel;
    bool lForceBelegDruck = false;
};

// The day's lock.
struct Tagessperre {
    // The day's closing was sent but its files are not yet in the archive: the day's journal
    // stays closed and the till takes no new receipt until the closing is finished.
    bool lTagGesendet = false;
};

// The main window's own flags: the active form and report, the code-list type being edited,
// which windows are open, the state of the menu and of the login.
struct Fensterzustand {
    int VARI_ACT = 0;
    QString cFormActive;
    QString cBerichtAktiv;
    QString cKorrZArt;
    bool lKasseOpen = false;
    bool lKaAbAktiv = false;
    bool lAbfrageJa = false;
    bool lAnmeldESC = false;
    // The central till's login box "Zentralkasse ohne Daten sammeln" was ticked.
    bool lZentralOhneDaten = false;
    bool lAppAlreadyStarted = false;
    bool lMenuActive = true;
    bool lComboActive = false;
    bool lGewaehlt = false;
    bool lUmbBuch = false;
    bool lCreate = true;
};

struct Laufzeitzustand : Installation, Sitzung, TseZugang, Druckzustand, Tagessperre, Fensterzustand { };

struct StartParameters;

// The till's archive folder, with trailing separator: <parameter 11, else the network
// folder><till number>/ablage/.
QString GibAblPfad(const StartParameters& parameter, const Installation& installation);

} // namespace core
