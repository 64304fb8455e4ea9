// Branch day files as a branch till leaves them (POS_<mandant>_<yyyymmdd>_<hhmmss>.DBF with its
// GELDEA_, BESTAND_ and PROT_ companions), written by the till's own journal routine
// (till::KasRegErzeugen) into a folder: the input of the head office's branch closing, for the
// demo and the tests.
#pragma once

#include <QString>

#include <vector>

namespace core {
class TdmKasse;
struct Laufzeitzustand;
} // namespace core

namespace demo {

// One sale line of a branch day: article, quantity, gross price, VAT code and rate.
struct FilialZeile {
    QString isbn;
    double menge = 1;
    double vk = 0;
    QString mwst = QStringLiteral("1");
    double mwstsatz = 7;
};

// A branch day: its mandant and stamp (yyyymmdd_hhmmss, which also dates its records), one
// receipt per line, and, when auszahlung is not 0, a cash payout of that amount for grund.
struct FilialTag {
    QString mandant;
    QString stempel;
    std::vector<FilialZeile> zeilen;
    double auszahlung = 0;
    QString grund = QStringLiteral("PORTO");
};

// Writes the day's four files into ordner through the journal components of dm (which are
// closed afterwards; the slips' table EBELEGE the routine makes beside them is removed). hau.VAR_NETZPFAD
// must name a network folder (the routine makes <netz>/<mandant>/ablage/DSFV_AB there); hau's till number and
// archive folder are set for the call and put back. False with the reason in *fehler when the stamp or
// mandant is not of the branch form or a table cannot be written.
bool SchreibeFilialTag(core::TdmKasse& dm, core::Laufzeitzustand& hau, const QString& ordner,
    const FilialTag& tag, QString* fehler = nullptr);

} // namespace demo

namespace demo {

// The demo's accounting folders below the installation folder ordner (each written once):
// fibu/daten/ with the accounting product's cash book kb<year>.dbf of the current year, its
// vardat.dbf (cash account 1600, numbered receipts) and variable.dbf (opening balance, VAT
// codes); fibu/ordavia/ with Ordavia's accounting file fakdatfi.dbf. The payout accounts
// (FKONTEN.DBF of the network folder) and the revenue groups' accounts are filled in when
// they are empty. The till's settings record then points at one of the two folders (KVARDAT
// FIBUPFAD, set on every call since it is an absolute path; KASSKONTO 1600 when 0):
// fibu/ordavia/ with fibudatei, else fibu/daten/. False with the reason in *fehler.
bool SchreibeFibuDemo(const QString& ordner, bool fibudatei, QString* fehler = nullptr);

// The demo head office's branches below ordner: the Ordavia databases of the mandants Nord and
// Sued (ordavia/nord/daten/, ordavia/sued/daten/, copies of the demo's), their cash books
// (fibu/kassenbuch/nord/, fibu/kassenbuch/sued/, as SchreibeFibuDemo's with cash accounts 1600
// and 1610), and, when the branch folder filialen/ holds no day file, two days of Nord and one
// of Sued written there through SchreibeFilialTag. False with the reason in *fehler.
bool SchreibeFilialDemo(const QString& ordner, QString* fehler = nullptr);

} // namespace demo
