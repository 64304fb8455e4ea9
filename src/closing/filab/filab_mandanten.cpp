/*
 * Implements the branch closing's rules that need no window: it reads and checks the mandant rows
 * from the settings, looks a mandant up by name, splits branch day file names into mandant, date
 * and time, and derives companion file names and a branch's cash-book folder. Names and folders
 * are validated here because they later become parts of paths.
 */
#include "closing/filab/filab_mandanten.h"

#include "system/config.h"
#include "till/kas_register.h"

#include <QRegularExpression>

namespace closing {

namespace {

QString MitTrenner(QString s)
{
    // An empty string stays empty, so no lone '/' is produced for a missing folder.
    if (!s.isEmpty() && !s.endsWith(QLatin1Char('/')))
        s += QLatin1Char('/');
    return s;
}

} // namespace

bool GueltigerMandantName(const QString& name)
{
    static const QRegularExpression re(QStringLiteral("^[A-Za-z0-9-]{1,20}$"));
    return re.match(name).hasMatch();
}

bool GueltigerUnterordner(const QString& ordner)
{
    QString o = ordner;
    // Trailing slashes are dropped first, so "a/b/" is accepted, while "a//b" still fails on its
    // empty middle piece.
    while (o.endsWith(QLatin1Char('/')))
        o.chop(1);
    if (o.isEmpty() || o.startsWith(QLatin1Char('/')))
        return false;
    static const QRegularExpression stueck(QStringLiteral("^[A-Za-z0-9_. -]+$"));
    // Backslashes and ':' are outside the piece pattern, so Windows-style and drive paths are
    // rejected as well.
    for (const QString& s : o.split(QLatin1Char('/'))) {
        if (s.isEmpty() || s == QLatin1String(".") || s == QLatin1String("..") || !stueck.match(s).hasMatch())
            return false;
    }
    return true;
}

std::vector<FilAbMandant> MandantenLesen(const vdsys::Config& cfg, QStringList* fehler)
{
    using vdsys::Setting;
    std::vector<FilAbMandant> out;
    const Setting zeilen[] = { Setting::FilabMandant1, Setting::FilabMandant2, Setting::FilabMandant3,
        Setting::FilabMandant4, Setting::FilabMandant5, Setting::FilabMandant6 };
    for (Setting s : zeilen) {
        const QStringList f = cfg.list(s);
        // An empty setting means the row is unused and is not reported as an error.
        if (f.isEmpty())
            continue;
        const QString key = QString::fromLatin1(vdsys::settingDef(s).key);
        auto falsch = [&](const QString& warum) {
            if (fehler)
                *fehler << QStringLiteral("%1: %2").arg(key, warum);
        };
        if (f.size() != 4) {
            falsch(QStringLiteral(
                "erwartet werden vier Angaben (Name, Ordaviaordner, Kassenbuchordner, Konto)"));
            continue;
        }
        FilAbMandant m { f[0].trimmed(), f[1].trimmed(), f[2].trimmed(), 0 };
        bool zahl = false;
        // The account is parsed as a whole number and stored in a double; "12.5" fails the parse
        // and is reported.
        m.kasKonto = f[3].trimmed().toLongLong(&zahl);
        // Only the first broken rule of a row is reported.
        if (!GueltigerMandantName(m.name))
            falsch(
                QStringLiteral("der Mandantenname \"%1\" ist ungültig (1 bis 20 Buchstaben, Ziffern und '-')")
                    .arg(m.name));
        else if (!GueltigerUnterordner(m.aufOrdner))
            falsch(QStringLiteral("der Ordaviaordner \"%1\" ist kein Unterordner").arg(m.aufOrdner));
        else if (!GueltigerUnterordner(m.kbOrdner))
            falsch(QStringLiteral("der Kassenbuchordner \"%1\" ist kein Unterordner").arg(m.kbOrdner));
        else if (!zahl || m.kasKonto < 0)
            falsch(QStringLiteral("das Kassenkonto \"%1\" ist keine ganze Zahl").arg(f[3].trimmed()));
        else
            out.push_back(m);
    }
    return out;
}

const FilAbMandant* SucheMandant(const std::vector<FilAbMandant>& mandanten, const QString& name)
{
    const FilAbMandant* treffer = nullptr;
    // The loop does not stop at a match, so when names repeat the last matching row wins.
    for (const FilAbMandant& m : mandanten)
        if (m.name.compare(name, Qt::CaseInsensitive) == 0)
            treffer = &m;
    return treffer;
}

std::optional<FilialDatei> ZerlegeFilialDatei(const QString& dateiname)
{
    const int punkt = dateiname.indexOf(QLatin1Char('.'));
    // The suffix is everything after the first dot, so a name like "x.bak.DBF" is rejected.
    if (punkt < 0 || dateiname.mid(punkt).compare(QLatin1String(".DBF"), Qt::CaseInsensitive) != 0)
        return std::nullopt;
    const std::optional<till::JournalName> j = till::JournalNameLesen(dateiname);
    if (!j || j->art != till::Journal::Pos || !j->zeitstempel || !GueltigerMandantName(j->kassnr))
        return std::nullopt;
    // The stamp is read as "yyyyMMdd_hhmmss": "20240115_093000" gives the date 2024-01-15 and the
    // time "093000".
    return FilialDatei { j->kassnr, QDate::fromString(j->stempel.left(8), QStringLiteral("yyyyMMdd")),
        j->stempel.mid(9) };
}

QString Begleitdatei(const QString& posName, const QString& praefix)
{
    const QString oben = posName.toUpper();
    // A name without the POS_ prefix comes back only upper-cased.
    if (!oben.startsWith(QLatin1String("POS_")))
        return oben;
    return praefix.toUpper() + oben.mid(4);
}

QString KassenbuchOrdnerFiliale(const QString& fibupfad, const QString& kbMandVz)
{
    QString o = fibupfad;
    o.replace(QLatin1Char('\\'), QLatin1Char('/'));
    const bool absolut = o.startsWith(QLatin1Char('/'));
    QStringList teile;
    // Empty pieces and every "daten" piece are dropped: "C:\fibu\daten\" with "fil1" gives
    // "C:/fibu/fil1/".
    for (const QString& s : o.split(QLatin1Char('/'), Qt::SkipEmptyParts))
        if (s.compare(QLatin1String("daten"), Qt::CaseInsensitive) != 0)
            teile << s;
    QString basis = (absolut ? QStringLiteral("/") : QString()) + teile.join(QLatin1Char('/'));
    return MitTrenner(MitTrenner(basis) + kbMandVz);
}

} // namespace closing
