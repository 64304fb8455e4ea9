// The rules of the branch closing that need no window: the mandant table (a setting of the
// installation), the names of the branch day files and the folders derived from both.
//
// The mandant and date parts of a branch file name and the folder names of the mandant table
// become parts of paths: they are checked here before any file is touched.
#pragma once

#include <QDate>
#include <QString>
#include <QStringList>

#include <optional>
#include <vector>

namespace vdsys {
class Config;
}

namespace closing {

// One row of the mandant table.
struct FilAbMandant {
    QString name; // compared case-insensitively with the mandant part of a file name
    QString aufOrdner; // the mandant's Ordavia folder below Ordavia's root folder
    QString kbOrdner; // the mandant's cash-book folder below the accounting folder
    double kasKonto = 0; // the mandant's cash account
};

// The rows of the settings filab/mandant1 .. filab/mandant6 (each "Name, Ordaviaordner,
// Kassenbuchordner, Konto"), in that order; an empty setting gives no row. A row that breaks a
// rule (four fields, a mandant name of 1 to 20 letters, digits and '-', folder names that stay
// below their base folder, a whole-number account) is left out and named in fehler.
std::vector<FilAbMandant> MandantenLesen(const vdsys::Config& cfg, QStringList* fehler);

// 1 to 20 letters, digits and '-'.
bool GueltigerMandantName(const QString& name);
// A relative folder that stays below its base: pieces of letters, digits, '-', '_', '.' and
// blanks separated by '/', none of them "." or "..".
bool GueltigerUnterordner(const QString& ordner);

// The row of a mandant (case-insensitive; when several rows match, the last one); null when
// none matches.
const FilAbMandant* SucheMandant(const std::vector<FilAbMandant>& mandanten, const QString& name);

// The parts of a branch day file name POS_<mandant>_<yyyymmdd>_<hhmmss>.DBF (any letter case):
// nullopt unless the name has exactly that form with a valid mandant name, date and time.
struct FilialDatei {
    QString mandant;
    QDate datum;
    QString zeit; // hhmmss
};
std::optional<FilialDatei> ZerlegeFilialDatei(const QString& dateiname);

// The companion of a POS_ file name: the prefix "POS_" (only the prefix) replaced by praefix
// ("GELDEA_", "BESTAND_", "PROT_"), upper-cased.
QString Begleitdatei(const QString& posName, const QString& praefix);

// The accounting folder of a branch: the accounting folder with every folder named "daten"
// (any case) taken out, followed by the mandant's cash-book folder, with a trailing '/'.
QString KassenbuchOrdnerFiliale(const QString& fibupfad, const QString& kbMandVz);

} // namespace closing
