// The rules of the archive selection (TAblageAuswahl, kb_ablausw.h), without a window: the
// limits typed in, checked; the filter of the stored closings (DSFV_AB) built from them; the
// archived days of the archive folder; the archive folder and day of a stored closing, checked
// before they become paths; and the merge of the chosen days into the period tables
// (POS_<till>_ZEITRAUM.dbf and its GELDEA_, BESTAND_ and PROT_ twins in the archive folder),
// from which every report of the report window reads when it runs over archived days.
//
// Archive layout: the till's archive folder (Tfokbhau::GibAblPfad, <...>/<till>/ablage/) holds
// the closings table in DSFV_AB/ and the days moved there by the closing in one folder per
// year (2024/, ...); days of older installations may lie in the archive folder itself. A day
// is the set POS_<till>_<key>.dbf, GELDEA_, BESTAND_ and PROT_ of the same key; the key is the
// stamp yyyymmdd_hhmmss of the moment the day began, or "LOKAL" for the first day of a till
// without network mode (its stored closing names it "LOKAL_").
//
// How the limits combine: a closing is chosen when its data overlap the period (it ends on or
// after the start and starts on or before the end; so a closing that contains the chosen
// receipt range is found, as is one that runs over midnight into the period). The start time
// limits the first day of the period, the end time its last day (its whole last minute
// included); without dates the times limit nothing. A row of an archived day is merged when
// its date lies within the period, it lies on the first day not before the start time nor on
// the last day after the end time, and its receipt number lies within the receipt range.
//
// User-interface thread only.
#pragma once

#include "xbase/expression.h"

#include <QDate>
#include <QString>
#include <QStringList>
#include <functional>
#include <optional>
#include <vector>

namespace core {
class TdmKasse;
class Tfokbhau;
}

namespace closing {

// ---------------------------------------------------------------- the limits

struct AblageGrenzen {
    QDate von, bis; // invalid: not given
    QString zeitVon = QStringLiteral("00:00"), zeitBis = QStringLiteral("23:59"); // hh:mm
    bool belege = false; // a receipt range is given
    double belVon = 0, belBis = 0;

    bool datum() const { return von.isValid() && bis.isValid(); }
    // The end limit as a stored time is compared with: zeitBis + ":59" (a stored "hh:mm" and
    // "hh:mm:ss" of the end minute both lie on or before it).
    QString zeitBisSek() const { return zeitBis + QStringLiteral(":59"); }
};

// Reads the typed fields (dates dd.mm.yyyy, times hh:mm, receipt numbers; a field of blanks,
// '_' and separators only is empty). An empty time is no limit. When only one receipt bound
// is given the other takes its value; bounds given the wrong way round are swapped. False with
// *fehler (German, for a box) when a text is not a date, time or receipt number.
bool LiesAblageGrenzen(const QString& datVon, const QString& datBis, const QString& zeitVon,
    const QString& zeitBis, const QString& belVon, const QString& belBis, AblageGrenzen& g, QString* fehler);

// The filter of DSFV_AB for the limits: an expression whose values are all bound (never
// typed text), empty when nothing limits.
struct AblageFilter {
    QString ausdruck;
    xb::Bindings werte;
};
AblageFilter AbschlussFilter(const AblageGrenzen& g);

// ---------------------------------------------------------------- days and closings

// "yyyymmdd_hhmmss" (a valid date and time) or "LOKAL".
bool GueltigerTagSchluessel(const QString& key);
// The day key of a stored closing's FNAME ("20240305_101500", or "LOKAL_" for "LOKAL");
// empty when FNAME has no day-name form.
QString TagSchluesselAusFname(const QString& fname);
// The folder of a stored closing (FPFAD) checked to lie below the archive root: the cleaned
// folder with a trailing '/', or empty when it lies elsewhere or is empty.
QString GepruefterAblageOrdner(const QString& fpfad, const QString& archivWurzel);

// One archived day.
struct AblageTag {
    QString ordner; // with trailing '/'
    QString schluessel; // the day key
    QDate datum; // of the key (LOKAL: of the first row)
    QString zeit; // hh:mm:ss of the key (LOKAL: of the first row)
    QDate erstesDatum, letztesDatum; // first and last journal row (lines, else money records)
    QString ersteZeit, letzteZeit;

    // "dd.mm.yyyy    hh:mm:ss|Start:dd.mm.yyyy/hh:mm:ss|Ende :dd.mm.yyyy/hh:mm:ss"
    QString Zeile() const;
};
inline constexpr char kAblageKopfzeile[]
    = "Datum         Uhrzeit            Erster Beleg           Letzter Beleg";

// The day files of the till in the archive root and its year folders, oldest first (by the
// key's date and time; a LOKAL day by its first row). Names containing "ZEITRAUM" are left
// out. Days whose tables cannot be read are named in *fehler and left out.
std::vector<AblageTag> AlleAblageTage(
    const QString& archivWurzel, const QString& kassnr, QStringList* fehler);

// The days listed for a period, newest first: from the last day down, days after bis skipped,
// ending with the first day that began before von (it may hold rows of the period).
std::vector<AblageTag> AblageTageFuer(const std::vector<AblageTag>& alle, const QDate& von, const QDate& bis);

// The days to select in a list (newest first): those whose date lies within the period
// widened by 5 days each way, and the day just above the first and just below the last of
// them. Returns the indexes.
std::vector<int> TageAuswaehlen(const std::vector<AblageTag>& liste, const QDate& von, const QDate& bis);

// ---------------------------------------------------------------- the merge

struct MischTag {
    QString ordner; // with trailing '/'
    QString schluessel;
};

// Builds the period tables anew (till::KasRegErzeugen with "ZEITRAUM"), merges into them the
// rows of the days that pass the limits, in date order (lines, money records, the protocol
// rows of the merged receipts once each, the balances: opening values of the first day merged
// from, current values of the last one), and closes them. fortschritt, when given, gets the
// day's key and (day, days). False with *fehler (German) when a day cannot be read (its files
// missing or damaged): nothing is to be reported then. The period tables are left closed.
bool ZeitraumMischen(core::TdmKasse& dm, core::Tfokbhau& h, const std::vector<MischTag>& tage,
    const AblageGrenzen& g, QString* fehler,
    const std::function<void(const QString&, int, int)>& fortschritt = {});

// Binds the data module's journal tables (tabTag, tabGeld, tabBestand, tabProt) to the
// archived day in ordner and opens them (BESTAND_ and PROT_ exclusive), for the closing's
// correction. The four files must exist; false with *fehler otherwise (nothing is created).
bool AblageTagBinden(core::TdmKasse& dm, const QString& ordner, const QString& kassnr,
    const QString& schluessel, QString* fehler);

// Binds the current day's journal again (as the till does: "LOKAL" without network mode).
void AktuellenTagBinden();

} // namespace closing
