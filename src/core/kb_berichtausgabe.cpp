/*
 * Runs a BerichtAusgabe through load-and-preview or load-and-print and turns any thrown failure
 * into a warning box titled "Bericht". The box names the template and, for a std::exception, also
 * shows its what() text. The two-argument BerichtAusdrucken first gathers druckoncl and drutyp
 * from the till's KVARDAT table and the main window's local path. It then passes them to
 * BerichtMitDruckDialog to decide whether the print dialog is shown.
 */
#include "core/kb_berichtausgabe.h"

#include "core/kb_dm.h"
#include "core/kb_hau.h"
#include "core/lib2.h"
#include "xbase/table.h"

#include <exception>

namespace core {
namespace {

// The box text is the translated lead line, then the template path on its own line, then the
// reason on a third line only when one is given. The caption is translated as well.
void zeigeBerichtFehler(const QString& wasFehlte, const QString& vorlage, const QString& grund)
{
    QString text = Uebersetze(wasFehlte) + QLatin1Char('\n') + vorlage;
    if (!grund.isEmpty())
        text += QLatin1Char('\n') + grund;
    Warnung(Uebersetze(QStringLiteral("Bericht")), text);
}

} // namespace

bool BerichtVorschau(const QString& vorlage, BerichtAusgabe& bericht)
{
    // loadTemplate has to come before preview, because the report throws when no template is
    // loaded.
    try {
        bericht.loadTemplate(vorlage);
        bericht.preview();
        return true;
    } catch (const std::exception& e) {
        zeigeBerichtFehler(QStringLiteral("Der Bericht konnte nicht angezeigt werden:"), vorlage,
            QString::fromUtf8(e.what()));
    } catch (...) {
        // A non-standard exception carries no text, so the box shows only the lead line and the
        // template.
        zeigeBerichtFehler(QStringLiteral("Der Bericht konnte nicht angezeigt werden:"), vorlage, QString());
    }
    return false;
}

bool BerichtAusdrucken(const QString& vorlage, BerichtAusgabe& bericht, bool mitDruckDialog)
{
    try {
        bericht.loadTemplate(vorlage);
        // A false from print (the user cancelled the dialog) is returned as it is, with no box.
        return bericht.print(mitDruckDialog);
    } catch (const std::exception& e) {
        zeigeBerichtFehler(QStringLiteral("Der Bericht konnte nicht gedruckt werden:"), vorlage,
            QString::fromUtf8(e.what()));
    } catch (...) {
        zeigeBerichtFehler(QStringLiteral("Der Bericht konnte nicht gedruckt werden:"), vorlage, QString());
    }
    return false;
}

bool BerichtMitDruckDialog(
    const QString& vorlage, const QString& druckoncl, const QString& drutyp, const QString& lokalPfad)
{
    // Both values are trimmed and druckoncl is upper-cased. For example, " l " and "4 " become "L"
    // and "4" and select the dialog.
    if (druckoncl.trimmed().toUpper() == QLatin1String("L") && drutyp.trimmed() == QLatin1String("4"))
        return true;
    // This compares the whole path, case-sensitively. With lokalPfad "/kasse/", only
    // "/kasse/Finanzbericht.rtm" matches.
    return vorlage == lokalPfad + QStringLiteral("Finanzbericht.rtm");
}

bool BerichtAusdrucken(const QString& vorlage, BerichtAusgabe& bericht)
{
    QString druckoncl;
    QString drutyp;
    // With no data module, an inactive or empty KVARDAT, or a missing field, the value stays empty
    // and cannot match "L" or "4". Only the template-path test can then select the dialog.
    if (const TdmKasse* dm = dmKasse()) {
        const xb::Table& t = dm->tabVardat;
        if (t.active() && !t.isEmpty()) {
            if (t.hasField(QStringLiteral("druckoncl")))
                druckoncl = t.asString(QStringLiteral("druckoncl"));
            if (t.hasField(QStringLiteral("drutyp")))
                drutyp = t.asString(QStringLiteral("drutyp"));
        }
    }
    // Without a main window the local path is empty, so the template must be exactly
    // "Finanzbericht.rtm" to get the dialog.
    const Tfokbhau* h = fokbhau();
    const QString lokal = h ? h->VAR_LOKALPFAD : QString();
    return BerichtAusdrucken(vorlage, bericht, BerichtMitDruckDialog(vorlage, druckoncl, drutyp, lokal));
}

} // namespace core
