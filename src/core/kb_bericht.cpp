/*
 * Wraps a report in a printer source, with the system default printer as the standard choice.
 * Before a preview or a print, the TEMP and LOCAL variables are filled from the main window unless
 * the caller set them itself. When a PDF folder is configured, print writes a new PDF there and
 * asks for no printer. Otherwise it prints on the printer from the source, with an optional
 * dialog.
 */
#include "core/kb_bericht.h"

#include "core/kb_hau.h"
#include "system/clock.h"
#include "system/config.h"
#include "system/message_service.h"

#include <QFileInfo>
#include <QPrintDialog>
#include <QPrinter>
#include <QPrinterInfo>
#include <stdexcept>

namespace core {

std::unique_ptr<QPrinter> StandardDrucker()
{
    const QPrinterInfo info = QPrinterInfo::defaultPrinter();
    // No default printer gives null, and print then throws.
    if (info.isNull())
        return nullptr;
    return std::make_unique<QPrinter>(info, QPrinter::HighResolution);
}

Bericht::Bericht()
    : Bericht(&StandardDrucker)
{
}

Bericht::Bericht(DruckerQuelle drucker)
    : drucker_(std::move(drucker))
{
}

Bericht::~Bericht() = default;

void Bericht::setVariable(const QString& name, const QString& wert)
{
    report_.setVariable(name, wert);
    // Names are kept in lower case, so setVariable("Temp", …) stops variablenSetzen from
    // overwriting TEMP.
    if (!eigeneVariablen_.contains(name.toLower()))
        eigeneVariablen_ << name.toLower();
}

void Bericht::variablenSetzen()
{
    const Tfokbhau* h = fokbhau();
    if (!h)
        return;
    if (!eigeneVariablen_.contains(QStringLiteral("temp")))
        report_.setVariable(QStringLiteral("TEMP"), h->VAR_TEMPPFAD);
    if (!eigeneVariablen_.contains(QStringLiteral("local")))
        report_.setVariable(QStringLiteral("LOCAL"), h->VAR_LOKALPFAD);
}

void Bericht::loadTemplate(const QString& file)
{
    // Cleared first, so a load that throws leaves no old template name behind.
    vorlage_.clear();
    report_.loadTemplate(file);
    vorlage_ = file;
}

void Bericht::preview()
{
    variablenSetzen();
    report_.preview();
}

bool Bericht::print(bool showPrintDialog)
{
    // Cleared on each call, so it names only this run's PDF and stays empty after printing on
    // paper.
    letzteDatei_.clear();
    if (!report_.hasTemplate())
        throw std::runtime_error("Es ist keine Berichtsvorlage geladen.");
    variablenSetzen();
    const QString ordner = vdsys::activeConfig().text(vdsys::Setting::ReportPdfFolder).trimmed();
    // A configured PDF folder always wins over the printer.
    if (!ordner.isEmpty()) {
        QString name = QFileInfo(vorlage_).completeBaseName();
        // The file name is taken from the template name without its extension, or "Bericht" when
        // there is none.
        if (name.isEmpty())
            name = QStringLiteral("Bericht");
        letzteDatei_ = rpt::printToNewPdf(report_, ordner, name, vdsys::activeClock().now());
        return true;
    }
    // The printer source is asked only when no PDF folder is set.
    std::unique_ptr<QPrinter> drucker = drucker_ ? drucker_() : nullptr;
    if (!drucker)
        throw std::runtime_error("Es ist kein Drucker eingerichtet.");
    if (showPrintDialog) {
        QPrintDialog dialog(drucker.get());
        if (vdsys::messages().runDialog(dialog, QString::fromLatin1(kDruckDialogName)) != QDialog::Accepted)
            return false;
    }
    report_.print(*drucker);
    return true;
}

} // namespace core
