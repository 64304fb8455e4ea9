/*
 * Drives a Report's output. run() fills the content from the template, variables and parameters,
 * then lays it out with the font measured on the target device. Each output path (PDF into a
 * device or file, printer, preview) calls run() first, sets the device's page layout from the
 * result and only then paints the pages. Every failure leaves through fail() as
 * std::runtime_error. printToNewPdf() wraps the device overload in an exclusive-create naming loop
 * and removes the file again when writing fails.
 */
#include "report/report.h"

#include "report/report_paint.h"
#include "system/message_service.h"

#include <QAction>
#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QPainter>
#include <QPdfWriter>
#include <QPrintPreviewDialog>
#include <QPrintPreviewWidget>
#include <QPrinter>
#include <QSaveFile>
#include <QScreen>
#include <QToolBar>
#include <stdexcept>

namespace rpt {

namespace {

[[noreturn]] void fail(const QString& text)
{
    throw std::runtime_error(text.toStdString());
}

// Dots per inch of the PDF writer; run() measures the font on this writer, so the layout is
// computed at this resolution.
constexpr int kPdfResolution = 1200;

QString printerName(const QPrinter& printer)
{
    // A printer set to write a PDF file is named by that file in the error texts, any other by its
    // printer name.
    if (printer.outputFormat() == QPrinter::PdfFormat && !printer.outputFileName().isEmpty())
        return printer.outputFileName();
    return printer.printerName();
}

} // namespace

void Report::loadTemplate(const QString& file)
{
    // Reset first, so a throwing readTemplateFile leaves no template loaded rather than the old
    // one.
    template_.reset();
    template_ = readTemplateFile(file);
}

void Report::setTemplate(Template t)
{
    template_ = std::move(t);
}

const Template& Report::reportTemplate() const
{
    Q_ASSERT(template_);
    return *template_;
}

void Report::setVariable(const QString& name, const QString& value)
{
    // Stored under valueKey(name), the same key both lookups use; setting a name again replaces
    // its value.
    variables_.insert(valueKey(name), value);
}

std::optional<QString> Report::variable(const QString& name) const
{
    const auto it = variables_.constFind(valueKey(name));
    if (it == variables_.constEnd())
        return std::nullopt;
    return *it;
}

void Report::setParameter(const QString& name, const QString& value)
{
    // PAGE and PAGES are ignored here, since their values come from the layout.
    if (isPageReference(name))
        return;
    parameters_.insert(valueKey(name), value);
}

QString Report::parameter(const QString& name) const
{
    // An unset parameter gives an empty string.
    return parameters_.value(valueKey(name));
}

Layout Report::run(QPaintDevice& metrics) const
{
    if (!template_)
        fail(QStringLiteral("Es ist keine Berichtsvorlage geladen."));
    // The first pass reads the data; only the second uses the font metrics of the target device.
    const Content content = fillContent(*template_, variables_, parameters_);
    return layOut(*template_, content, measureFont(template_->font, metrics));
}

Layout Report::printToPdf(QIODevice& device) const
{
    QPdfWriter writer(&device);
    // Set before run(), so the metrics measured there match the device that is painted on.
    writer.setResolution(kPdfResolution);
    writer.setCreator(QStringLiteral("Vendaro"));
    if (template_)
        writer.setTitle(QFileInfo(template_->name).completeBaseName());
    const Layout layout = run(writer);
    // The page layout is set before painter.begin(), so the first page already has the report's
    // size.
    writer.setPageLayout(pageLayoutOf(layout));
    QPainter painter;
    if (!painter.begin(&writer))
        fail(QStringLiteral("Die PDF-Ausgabe kann nicht begonnen werden."));
    const bool pagesOk = paintPages(painter, writer, layout);
    // end() is called even after failed painting, so the writer is finished before the failure is
    // thrown.
    const bool ended = painter.end();
    if (!pagesOk || !ended)
        fail(QStringLiteral("Die PDF-Ausgabe ist fehlgeschlagen."));
    return layout;
}

Layout Report::printToPdf(const QString& path) const
{
    // QSaveFile writes elsewhere and replaces path only on commit(), so a throw from printToPdf
    // leaves any earlier file at path untouched.
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        fail(QStringLiteral("Die PDF-Datei %1 kann nicht angelegt werden: %2").arg(path, file.errorString()));
    Layout layout = printToPdf(file);
    if (!file.commit())
        fail(QStringLiteral("Die PDF-Datei %1 kann nicht geschrieben werden: %2")
                 .arg(path, file.errorString()));
    return layout;
}

Layout Report::print(QPrinter& printer) const
{
    Layout layout = run(printer);
    printer.setFullPage(true);
    // A printer that refuses the report's paper size prints on its own; the content stays.
    printer.setPageLayout(pageLayoutOf(layout));
    QPainter painter;
    if (!painter.begin(&printer))
        fail(QStringLiteral("Der Drucker %1 kann nicht angesprochen werden.").arg(printerName(printer)));
    const bool pagesOk = paintPages(painter, printer, layout);
    const bool ended = painter.end();
    // A printer can report an error or an abort in its state without painter.end() failing, so
    // both are checked.
    if (!pagesOk || !ended || printer.printerState() == QPrinter::Error
        || printer.printerState() == QPrinter::Aborted)
        fail(QStringLiteral("Der Druck auf %1 ist fehlgeschlagen.").arg(printerName(printer)));
    return layout;
}

void Report::preview(QWidget* parent) const
{
    // The run happens before the dialog is built, so a failing run throws and no window opens.
    QPrinter printer(QPrinter::HighResolution);
    const Layout layout = run(printer);
    printer.setFullPage(true);
    printer.setPageLayout(pageLayoutOf(layout));

    QPrintPreviewDialog dialog(&printer, parent ? parent : QApplication::activeWindow());
    dialog.setWindowTitle(QStringLiteral("Vorschau"));
    // Qt's own preview widget; if it is not found the dialog keeps its default view.
    if (QPrintPreviewWidget* view = dialog.findChild<QPrintPreviewWidget*>()) {
        view->setViewMode(QPrintPreviewWidget::SinglePageView);
        view->setZoomMode(QPrintPreviewWidget::CustomZoom);
        view->setZoomFactor(1.0);
    }
    // A window manager maximises the preview; without one (a till started in a bare X
    // session) the dialog would keep its small default size, so it is given the whole screen.
    if (const QScreen* screen = dialog.screen())
        dialog.setGeometry(screen->availableGeometry());
    dialog.setWindowState(dialog.windowState() | Qt::WindowMaximized);
    // Closed by Escape and by a button of its own: without a window manager there is no
    // title bar to close it with.
    auto* schliessen = new QAction(QStringLiteral("Schließen"), &dialog);
    schliessen->setObjectName(QStringLiteral("actSchliessen"));
    schliessen->setShortcut(QKeySequence(Qt::Key_Escape));
    // Escape works anywhere in the preview window, not only in the focused widget.
    schliessen->setShortcutContext(Qt::WindowShortcut);
    QObject::connect(schliessen, &QAction::triggered, &dialog, &QDialog::reject);
    dialog.addAction(schliessen);
    if (QToolBar* leiste = dialog.findChild<QToolBar*>()) {
        leiste->addSeparator();
        leiste->addAction(schliessen);
        // Their buttons named, for a program outside that follows the windows by their buttons'
        // names (the window protocol of tellarix): closing, and Qt's own print button.
        if (QWidget* knopf = leiste->widgetForAction(schliessen))
            knopf->setObjectName(QStringLiteral("btSchliessen"));
        // Qt's print button is found by its translated text, so it is named only while the dialog
        // shows that same translation.
        const QString drucken = QCoreApplication::translate("QPrintPreviewDialog", "Print");
        for (QAction* a : leiste->actions())
            if (a->text() == drucken)
                if (QWidget* knopf = leiste->widgetForAction(a))
                    knopf->setObjectName(QStringLiteral("btDrucken"));
    }
    // layout is captured by reference; it lives until runDialog returns, and each page request,
    // including printing from the dialog, paints from it again.
    QObject::connect(&dialog, &QPrintPreviewDialog::paintRequested, &dialog, [&layout](QPrinter* target) {
        target->setFullPage(true);
        target->setPageLayout(pageLayoutOf(layout));
        QPainter painter;
        if (!painter.begin(target))
            return; // the preview stays empty; nothing is printed
        paintPages(painter, *target, layout);
        painter.end();
    });
    vdsys::messages().runDialog(dialog, QString::fromLatin1(kPreviewDialogName));
}

QString printToNewPdf(
    const Report& report, const QString& folder, const QString& stem, const QDateTime& stamp)
{
    const QFileInfo dir(folder);
    if (folder.trimmed().isEmpty())
        fail(QStringLiteral("Es ist kein Ordner für PDF-Ausdrucke eingestellt."));
    if (!dir.isDir())
        fail(QStringLiteral("Der Ordner für PDF-Ausdrucke %1 existiert nicht.").arg(folder));
    // The time stamp makes the base; stem "Bon" gives "Bon_<yyyyMMdd-HHmmss>_" and the loop
    // appends "1.pdf", "2.pdf" and so on.
    const QString base
        = QStringLiteral("%1_%2_").arg(stem, stamp.toString(QStringLiteral("yyyyMMdd-HHmmss")));
    QFile file;
    for (int n = 1;; ++n) {
        file.setFileName(QDir(folder).filePath(base + QString::number(n) + QStringLiteral(".pdf")));
        // NewOnly fails when the file exists, so the name is claimed in one step and no existing
        // file is replaced.
        if (file.open(QIODevice::WriteOnly | QIODevice::NewOnly))
            break;
        // A failure while the name is still free, such as a folder without write rights, throws at
        // once; a taken name moves on to the next number, up to 100000.
        if (!file.exists() || n >= 100000)
            fail(QStringLiteral("Die PDF-Datei %1 kann nicht angelegt werden: %2")
                     .arg(file.fileName(), file.errorString()));
    }
    // On any failure the partly written file is closed and removed, and the same exception is
    // passed on.
    try {
        report.printToPdf(file);
    } catch (...) {
        file.close();
        file.remove();
        throw;
    }
    // The device overload leaves write errors to the caller; they are caught here by the flush
    // result, the file's error state and an empty file.
    const bool flushed = file.flush();
    file.close();
    if (!flushed || file.error() != QFileDevice::NoError || file.size() == 0) {
        const QString why = file.errorString();
        file.remove();
        fail(QStringLiteral("Die PDF-Datei %1 kann nicht geschrieben werden: %2").arg(file.fileName(), why));
    }
    return file.fileName();
}

} // namespace rpt
