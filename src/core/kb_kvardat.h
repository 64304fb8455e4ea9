// The till's settings record: one typed accessor over the single record of KVARDAT.DBF.
//
// Every part of the program that reads or writes a till setting goes through Kvardat, so the
// field names live in one place (the list below). Each field has a getter named after it
// (KASSNR(), BELEGNR(), AUTOSCAN(), ...) and a setter setzKASSNR(...); generic access goes by
// KvFeld. The list matches the table structure of kb_struktur.h (KvardatFelder), field for
// field and in file order; a test holds the two together.
//
// Names: a dBASE field name holds at most ten characters. The search-field setting is known to
// the program as SEARCHFIELD and stored as SEARCHFIEL; the engine matches names by their first
// ten characters, so both spellings reach it.
//
// Not thread-safe: use it on the thread that owns the table.
#pragma once

#include <QString>
#include <array>
#include <cstddef>

namespace xb {
class Table;
}

namespace core {

// X(identifier, stored field name, kind): kind Zahl (N, read as double), Text (C, read with
// trailing blanks removed) or Logisch (L).
#define VD_KVARDAT_FELDER(X)                                                                                 \
    X(MW0, "MW0", Zahl)                                                                                      \
    X(MW1, "MW1", Zahl)                                                                                      \
    X(MW2, "MW2", Zahl)                                                                                      \
    X(MWKZ0, "MWKZ0", Text)                                                                                  \
    X(MWKZ1, "MWKZ1", Text)                                                                                  \
    X(MWKZ2, "MWKZ2", Text)                                                                                  \
    X(ERLOES0, "ERLOES0", Text)                                                                              \
    X(ERLOES1, "ERLOES1", Text)                                                                              \
    X(ERLOES2, "ERLOES2", Text)                                                                              \
    X(FILIALE, "FILIALE", Text)                                                                              \
    X(KASSNR, "KASSNR", Text)                                                                                \
    X(BELEGNR, "BELEGNR", Zahl)                                                                              \
    X(ERECHNR, "ERECHNR", Zahl)                                                                              \
    X(LOEBEZLI, "LOEBEZLI", Logisch)                                                                         \
    X(PLI, "PLI", Text)                                                                                      \
    X(WKZ1, "WKZ1", Text)                                                                                    \
    X(WKZ2, "WKZ2", Text)                                                                                    \
    X(WKURS, "WKURS", Zahl)                                                                                  \
    X(EUST, "EUST", Text)                                                                                    \
    X(EUBUCHART, "EUBUCHART", Text)                                                                          \
    X(EINGRENZ, "EINGRENZ", Zahl)                                                                            \
    X(WAEHRUNG, "WAEHRUNG", Text)                                                                            \
    X(AUTOSCAN, "AUTOSCAN", Logisch)                                                                         \
    X(COMDRUCKER, "COMDRUCKER", Zahl)                                                                        \
    X(DRUCKONCL, "DRUCKONCL", Text)                                                                          \
    X(COMSCANNER, "COMSCANNER", Zahl)                                                                        \
    X(COMLADE, "COMLADE", Zahl)                                                                              \
    X(COMLADE2, "COMLADE2", Zahl)                                                                            \
    X(COMDISP, "COMDISP", Zahl)                                                                              \
    X(SCHUBTYP, "SCHUBTYP", Text)                                                                            \
    X(DRUTYP, "DRUTYP", Text)                                                                                \
    X(KDZEILE1, "KDZEILE1", Text)                                                                            \
    X(DRUSCHECK, "DRUSCHECK", Logisch)                                                                       \
    X(VLB, "VLB", Text)                                                                                      \
    X(KNO, "KNO", Text)                                                                                      \
    X(LIB, "LIB", Text)                                                                                      \
    X(PREISAEND, "PREISAEND", Logisch)                                                                       \
    X(POSENTER, "POSENTER", Logisch)                                                                         \
    X(WGBUENDIG, "WGBUENDIG", Logisch)                                                                       \
    X(EINCOM3, "EINCOM3", Text)                                                                              \
    X(EINCOM4, "EINCOM4", Text)                                                                              \
    X(MERKWGRU, "MERKWGRU", Logisch)                                                                         \
    X(DISPVERZ, "DISPVERZ", Zahl)                                                                            \
    X(LADEVERZ, "LADEVERZ", Zahl)                                                                            \
    X(LADEVERZ2, "LADEVERZ2", Zahl)                                                                          \
    X(VERKNR, "VERKNR", Text)                                                                                \
    X(GEGEBEN, "GEGEBEN", Text)                                                                              \
    X(MULTIGRU, "MULTIGRU", Logisch)                                                                         \
    X(DISPTYP, "DISPTYP", Text)                                                                              \
    X(FORMDRU, "FORMDRU", Logisch)                                                                           \
    X(ZENTKASSE, "ZENTKASSE", Logisch)                                                                       \
    X(DUPREGUT, "DUPREGUT", Logisch)                                                                         \
    X(WGUOGUT, "WGUOGUT", Logisch)                                                                           \
    X(BEXEPATH, "BEXEPATH", Text)                                                                            \
    X(MINBESTOK, "MINBESTOK", Logisch)                                                                       \
    X(FIBUKUM, "FIBUKUM", Logisch)                                                                           \
    X(KASKONTO, "KASKONTO", Zahl)                                                                            \
    X(DIFKONTO, "DIFKONTO", Zahl)                                                                            \
    X(KBPFAD, "KBPFAD", Text)                                                                                \
    X(FIBUPFAD, "FIBUPFAD", Text)                                                                            \
    X(FIBUCRLF, "FIBUCRLF", Logisch)                                                                         \
    X(FADR, "FADR", Text)                                                                                    \
    X(BANKNAME, "BANKNAME", Text)                                                                            \
    X(BLZ, "BLZ", Text)                                                                                      \
    X(KTO, "KTO", Text)                                                                                      \
    X(IM300, "IM300", Logisch)                                                                               \
    X(LBPROT, "LBPROT", Logisch)                                                                             \
    X(GSCHGRU, "GSCHGRU", Text)                                                                              \
    X(SEARCHFIELD, "SEARCHFIEL", Text)                                                                       \
    X(INPROGRESS, "INPROGRESS", Zahl)                                                                        \
    X(DRUSPALTEN, "DRUSPALTEN", Zahl)                                                                        \
    X(DRUBLFANZ, "DRUBLFANZ", Zahl)                                                                          \
    X(DRULFANZ, "DRULFANZ", Zahl)                                                                            \
    X(DRUBLF, "DRUBLF", Text)                                                                                \
    X(KOZ1, "KOZ1", Text)                                                                                    \
    X(KOZ2, "KOZ2", Text)                                                                                    \
    X(KOZ3, "KOZ3", Text)                                                                                    \
    X(KOZ4, "KOZ4", Text)                                                                                    \
    X(KOZ5, "KOZ5", Text)                                                                                    \
    X(KOZ6, "KOZ6", Text)                                                                                    \
    X(KOZ7, "KOZ7", Text)                                                                                    \
    X(FUZ1, "FUZ1", Text)                                                                                    \
    X(FUZ2, "FUZ2", Text)                                                                                    \
    X(FUZ3, "FUZ3", Text)                                                                                    \
    X(WERBETEXT, "WERBETEXT", Zahl)                                                                          \
    X(NUMEINGABE, "NUMEINGABE", Logisch)                                                                     \
    X(BARTEXT, "BARTEXT", Text)                                                                              \
    X(SCHECKTEXT, "SCHECKTEXT", Text)                                                                        \
    X(KARTETEXT, "KARTETEXT", Text)                                                                          \
    X(GUTTEXT, "GUTTEXT", Text)                                                                              \
    X(ZARABTEXT, "ZARABTEXT", Text)                                                                          \
    X(GRABTEXT, "GRABTEXT", Text)

enum class KvFeld {
#define VD_KV_ENUM(id, name, art) id,
    VD_KVARDAT_FELDER(VD_KV_ENUM)
#undef VD_KV_ENUM
};

enum class KvArt { Zahl, Text, Logisch };

struct KvardatFeldInfo {
    KvFeld feld;
    const char* name; // as stored in the table (at most ten characters)
    KvArt art;
};

inline constexpr std::size_t kKvardatFeldAnzahl = 0
#define VD_KV_COUNT(id, name, art) +1
    VD_KVARDAT_FELDER(VD_KV_COUNT)
#undef VD_KV_COUNT
    ;

// Every field, in file order.
const std::array<KvardatFeldInfo, kKvardatFeldAnzahl>& KvardatFeldliste();
const KvardatFeldInfo& KvardatFeld(KvFeld feld);
// The stored name of a field ("SEARCHFIEL" for SEARCHFIELD).
QString KvardatFeldname(KvFeld feld);

// A till identification (KASSNR, or parameter 4 of the command line) is 1 to 10 ASCII letters,
// digits, '-' and '_': it becomes part of folder and file names. The modes "ZENTRAL" and
// "FILAB" pass this check; callers that store an identification refuse them themselves.
bool GueltigeKassenIdentifikation(const QString& kennung);

// Typed access to the current record of a KVARDAT table component. The accessor holds a
// reference: the table must outlive it.
//
// Getters read the current record; on a closed or empty table they give 0, "" and false.
// Setters require the table in Edit or Insert state (the engine throws xb::XBaseError,
// InvalidArgument, otherwise, and for a number that does not fit the field); a text longer
// than the field is cut by the engine.
class Kvardat {
public:
    explicit Kvardat(xb::Table& tabelle)
        : t_(tabelle)
    {
    }

    xb::Table& Tabelle() const { return t_; }
    // The table is open and holds a visible record.
    bool HatSatz() const;
    // Positions on the one record; appends and posts a blank one when the table has none.
    // Requires the table open. Engine errors are passed on.
    void SatzSichern();

    double Zahl(KvFeld feld) const;
    QString Text(KvFeld feld) const;
    bool Logisch(KvFeld feld) const;
    void SetzZahl(KvFeld feld, double wert);
    void SetzText(KvFeld feld, const QString& wert);
    void SetzLogisch(KvFeld feld, bool wert);
    // Width of the field in the open table (0 when closed or absent).
    int Breite(KvFeld feld) const;

#define VD_KV_ZUGRIFF_Zahl(id)                                                                               \
    double id() const                                                                                        \
    {                                                                                                        \
        return Zahl(KvFeld::id);                                                                             \
    }                                                                                                        \
    void setz##id(double wert)                                                                               \
    {                                                                                                        \
        SetzZahl(KvFeld::id, wert);                                                                          \
    }
#define VD_KV_ZUGRIFF_Text(id)                                                                               \
    QString id() const                                                                                       \
    {                                                                                                        \
        return Text(KvFeld::id);                                                                             \
    }                                                                                                        \
    void setz##id(const QString& wert)                                                                       \
    {                                                                                                        \
        SetzText(KvFeld::id, wert);                                                                          \
    }
#define VD_KV_ZUGRIFF_Logisch(id)                                                                            \
    bool id() const                                                                                          \
    {                                                                                                        \
        return Logisch(KvFeld::id);                                                                          \
    }                                                                                                        \
    void setz##id(bool wert)                                                                                 \
    {                                                                                                        \
        SetzLogisch(KvFeld::id, wert);                                                                       \
    }
#define VD_KV_ZUGRIFF(id, name, art) VD_KV_ZUGRIFF_##art(id)
    VD_KVARDAT_FELDER(VD_KV_ZUGRIFF)
#undef VD_KV_ZUGRIFF
#undef VD_KV_ZUGRIFF_Zahl
#undef VD_KV_ZUGRIFF_Text
#undef VD_KV_ZUGRIFF_Logisch

private:
    xb::Table& t_;
};

// The settings record of the data module (dmKasse()->tabVardat). Requires the data module.
Kvardat KvardatDesModuls();

} // namespace core
