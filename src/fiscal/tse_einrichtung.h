// The TSE set-up at till opening: the till-number check, the binding of this PC to the TSE
// through a marker file, taking the credentials into KVAR2 on first use, the first receipt
// number, the refusal of real keys on a development machine, the protocol binding and the
// sign-in; and the masked input dialog GetPassword.
//
// The rules are plain functions a test calls without windows; btKasseClick runs them with the
// main window, the data module and the client. All of it runs on the user-interface thread;
// every box and dialog goes through vdsys::messages(). Credentials never reach a box, a log or
// a protocol row; their inputs are masked.
#pragma once

#include <QString>
#include <functional>

class QWidget;

namespace core {
class Tfokbhau;
class TdmKasse;
}

namespace fiscal {

class Tksv;
class TseTransaktion;

// The values the set-up needs from the settings; each has its built-in default.
struct TseEinrichtungEinstellungen {
    QString cEinrichtungsPasswort = QStringLiteral("Tse#Einr1"); // typed before a PC is bound
    QString cEntwicklungsMarker; // file; exists: development machine
    QString cTestKeyPrefix = QStringLiteral("test_"); // prefix of the service's test keys
    QString cBindungsOrdnerLokal; // folder of the marker "tx.cfg" (mode "L"); empty: derived
    QString cBindungsOrdnerFern; // the same on the remote-desktop client's drive (mode "R")
    QString cLogOrdner; // protocol logs; empty: "klog" below the local folder
    // The local marker folder when none is set: "VCheck" in the system-wide data folder of
    // this user (XDG data home).
    static QString StandardBindungsOrdner();
};

// ---- rules
struct BindungsModus {
    bool lBindung = false; // parameter 12 begins with "L" or "R"
    bool lFern = false; // "R"
    bool lNeu = false; // contains "new": bind anew, no first receipt number
};
BindungsModus GibBindungsModus(const QString& cParameter12);

// Characters 10 to 19 of the client id, "/\", characters 10 to 19 of the TSS id.
QString MarkerZeile(const QString& cClientId, const QString& cTSSId);

// True when the development marker exists; else false when the marker file is missing, else
// its first line compared exactly with the expected line.
bool IstKassenPc(const QString& cMarkerDatei, const QString& cEntwicklungsMarker, const QString& cClientId,
    const QString& cTSSId);
// True when cExeFile does not exist (or is not named); when it exists, only a key with the
// test prefix passes.
bool CheckKey4Test(const QString& cExeFile, const QString& cPruefKey, const QString& cTestPrefix);

// Outcome of the checks after the set-up dialogs.
enum class EinrichtungsErgebnis { Oeffnen, KasseZu, ProgrammEnde };
struct Pruefung {
    EinrichtungsErgebnis ergebnis = EinrichtungsErgebnis::Oeffnen;
    QString cCaption, cText; // the box to show; empty when none
};
struct PruefDaten {
    bool lStartDatum = false; // V2STDAT is set
    bool lBindung = false;
    bool lKassenPc = false; // IstKassenPc of the marker
    QString cKey, cSecret, cClientId, cTSSId;
    bool lKeyErlaubt = true; // CheckKey4Test
};
Pruefung PruefeEinrichtung(const PruefDaten& d);

// The masked input: a dialog of 470 x 100 with caption and text; "*" for each character.
// Escape empties the edit and closes; Enter closes. True when the edit holds text, which is
// passed back in cPassword (emptied otherwise). Run through vdsys::messages().runDialog under
// the name "GetPassword".
bool GetPassword(const QString& cCaption, const QString& cText, QWidget* Owner, QString& cPassword);
// A plain input box (name "InputBox"); false when cancelled.
bool EingabeBox(const QString& cCaption, const QString& cPrompt, const QString& cVorgabe, QString& cErgebnis);

// ---- till opening
struct KassenOeffnung {
    core::Tfokbhau& hau;
    core::TdmKasse& dm;
    Tksv& ksv;
    TseTransaktion& tx;
    TseEinrichtungEinstellungen e;
    // Creates the till screen with its entry disabled and creates or reopens the day's
    // journal tables (the protocol table dm.tabProt among them); false when that failed.
    std::function<bool()> kasseErzeugen;
    // Enables the entry, focuses it and shows the till screen.
    std::function<void()> kasseFreigeben;
    // Opens the payment of invoices (installation variant 64).
    std::function<void()> rechnungenBezahlen;
    // Removes the main menu's categories.
    std::function<void()> menueLeeren;
    // Shows a text in the main window's information panel; empty hides it.
    std::function<void(const QString&)> info;
    // After kasseErzeugen: true when the receipt the crash marker names is still under way,
    // that is the till screen holds a line of it or an interrupted posting of it waits to be
    // finished. False when nothing of it is left (a power cut took the lines typed before
    // they were on the disk): its transaction is then cancelled, not kept for it. Unset: the
    // marker alone decides.
    std::function<bool()> belegUnterwegs;
};

// The till opening. Returns what became of it; ProgrammEnde has asked the program to end.
EinrichtungsErgebnis btKasseClick(KassenOeffnung& k);

} // namespace fiscal
