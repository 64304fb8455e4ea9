/*
 * Shows the program's warning boxes, yes/no questions and modal dialogs, either as real windows
 * (QtMessageService) or from a test script (ScriptedMessageService), and keeps the pointer to
 * whichever service is active. Every real box and dialog goes through modal(), which widens the
 * window to fit its caption, gives it the keyboard once shown and hands the keyboard back to the
 * previous window afterwards. The scripted service records each box, then uses the front of its
 * queue only when the step kind fits; otherwise it calls the failure handler and returns No or
 * Rejected. messages() falls back to a function-local static QtMessageService when none is
 * installed.
 */
#include "system/message_service.h"

#include <QApplication>
#include <QDialog>
#include <QFontMetrics>
#include <QMessageBox>
#include <QPointer>
#include <QPushButton>
#include <QScreen>
#include <QTimer>
#include <algorithm>
#include <cstdio>
#include <cstdlib>

namespace vdsys {

const char* boxKindName(BoxKind kind)
{
    switch (kind) {
    case BoxKind::Warning:
        return "warning";
    case BoxKind::QuestionYesFirst:
        return "question (default Yes)";
    case BoxKind::QuestionNoFirst:
        return "question (default No)";
    case BoxKind::Dialog:
        return "dialog";
    }
    // Reached only for a value outside the enum's named cases.
    return "?";
}

// ---- real boxes ----

int TitelBreite(const QString& titel)
{
    // For example, a caption 240 pixels wide in the application font gives 240 + 160 = 400.
    return QFontMetrics(QApplication::font()).horizontalAdvance(titel) + kTitelRand;
}

namespace {

// Runs a modal window so that it gets the keyboard when it shows and the window it was
// opened from gets it back when it closes. Without a window manager nobody else does: the
// keys would go to whatever window the pointer is over, or nowhere.
int modal(QDialog& dialog)
{
    const QPointer<QWidget> vorher = QApplication::activeWindow();
    // The caption is shown whole: the window is at least as wide as its title bar needs
    // (the title in the application font and room for the buttons of a title bar).
    if (!dialog.windowTitle().isEmpty()
        && !(dialog.windowState() & (Qt::WindowMaximized | Qt::WindowFullScreen))) {
        dialog.ensurePolished();
        // A size the caller already set is kept as the base; otherwise the dialog's preferred size
        // is.
        QSize groesse = dialog.testAttribute(Qt::WA_Resized) ? dialog.size() : dialog.sizeHint();
        const int titel = TitelBreite(dialog.windowTitle());
        if (groesse.width() < titel) {
            groesse.setWidth(titel);
            // The width is capped by the screen's available width: a 1500-pixel title on a
            // 1280-pixel screen gives 1280.
            if (const QScreen* schirm = dialog.screen())
                groesse.setWidth(std::min(titel, schirm->availableGeometry().width()));
            dialog.resize(groesse);
        }
    }
    // The zero-delay timer fires inside exec()'s event loop, after the dialog has appeared; with
    // the dialog as context object, Qt drops the call if the dialog is destroyed first.
    QTimer::singleShot(0, &dialog, [&dialog] {
        if (dialog.isVisible()) {
            dialog.raise();
            dialog.activateWindow();
        }
    });
    const int ergebnis = dialog.exec();
    // The QPointer turns null if the earlier window was destroyed while the dialog ran, so it is
    // then skipped.
    if (vorher && vorher->isVisible() && !vorher->isMinimized()) {
        vorher->raise();
        vorher->activateWindow();
    }
    return ergebnis;
}

Answer showQuestion(const QString& caption, const QString& text, QMessageBox::StandardButton defaultButton)
{
    // Questions also carry the warning icon, as the header states for all real boxes.
    QMessageBox box(QMessageBox::Warning, caption, text, QMessageBox::Yes | QMessageBox::No,
        QApplication::activeWindow());
    // German whether or not Qt's own translation is installed.
    box.button(QMessageBox::Yes)->setText(QStringLiteral("Ja"));
    box.button(QMessageBox::No)->setText(QStringLiteral("Nein"));
    box.setDefaultButton(defaultButton);
    // Escape counts as No, and any result other than Yes is returned as No.
    box.setEscapeButton(QMessageBox::No);
    return modal(box) == QMessageBox::Yes ? Answer::Yes : Answer::No;
}

} // namespace

void QtMessageService::warning(const QString& caption, const QString& text)
{
    QMessageBox box(QMessageBox::Warning, caption, text, QMessageBox::Ok, QApplication::activeWindow());
    box.setDefaultButton(QMessageBox::Ok);
    modal(box);
}

Answer QtMessageService::askYesNo(const QString& caption, const QString& text)
{
    return showQuestion(caption, text, QMessageBox::Yes);
}

Answer QtMessageService::askYesNoDefaultNo(const QString& caption, const QString& text)
{
    return showQuestion(caption, text, QMessageBox::No);
}

int QtMessageService::runDialog(QDialog& dialog, const QString&)
{
    return modal(dialog);
}

// ---- scripted boxes ----

ScriptedMessageService::ScriptedMessageService()
    : onFailure_([](const QString& message) {
        // The message is flushed before abort() so it is not lost when the process ends.
        std::fprintf(stderr, "ScriptedMessageService: %s\n", qPrintable(message));
        std::fflush(stderr);
        std::abort();
    })
{
}

void ScriptedMessageService::expectWarning()
{
    // The answer field is not read for an OK step; No only fills it.
    script_.push_back(Step { StepKind::Ok, Answer::No, {} });
}

void ScriptedMessageService::answer(Answer a)
{
    script_.push_back(Step { StepKind::YesNo, a, {} });
}

void ScriptedMessageService::handleDialog(DialogScript script)
{
    script_.push_back(Step { StepKind::Dialog, Answer::No, std::move(script) });
}

void ScriptedMessageService::setFailureHandler(FailureHandler handler)
{
    onFailure_ = std::move(handler);
}

bool ScriptedMessageService::take(StepKind kind, const ShownBox& box, Step* step)
{
    // The box is recorded before checking the script, so shown() lists it even when no step fits.
    shown_.append(box);
    const QString what = QStringLiteral("%1 \"%2\" / \"%3\"")
                             .arg(QString::fromLatin1(boxKindName(box.kind)), box.caption, box.text);
    if (script_.empty()) {
        onFailure_(QStringLiteral("no scripted answer for %1").arg(what));
        return false;
    }
    if (script_.front().kind != kind) {
        onFailure_(QStringLiteral("the next scripted answer does not fit %1").arg(what));
        return false;
    }
    *step = std::move(script_.front());
    script_.pop_front();
    return true;
}

void ScriptedMessageService::warning(const QString& caption, const QString& text)
{
    Step step;
    // The result of take() is not needed: a warning has nothing to answer.
    take(StepKind::Ok, ShownBox { BoxKind::Warning, caption, text }, &step);
}

Answer ScriptedMessageService::question(BoxKind kind, const QString& caption, const QString& text)
{
    Step step;
    if (!take(StepKind::YesNo, ShownBox { kind, caption, text }, &step))
        return Answer::No;
    return step.answer;
}

Answer ScriptedMessageService::askYesNo(const QString& caption, const QString& text)
{
    return question(BoxKind::QuestionYesFirst, caption, text);
}

Answer ScriptedMessageService::askYesNoDefaultNo(const QString& caption, const QString& text)
{
    return question(BoxKind::QuestionNoFirst, caption, text);
}

int ScriptedMessageService::runDialog(QDialog& dialog, const QString& name)
{
    Step step;
    if (!take(StepKind::Dialog, ShownBox { BoxKind::Dialog, name, dialog.windowTitle() }, &step))
        return QDialog::Rejected;
    // A step queued with an empty script gives Rejected without touching the dialog.
    return step.dialog ? step.dialog(dialog) : int(QDialog::Rejected);
}

// ---- active service ----

namespace {

MessageService* g_active = nullptr;

MessageService& builtIn()
{
    static QtMessageService service;
    return service;
}

} // namespace

MessageService& messages()
{
    return g_active ? *g_active : builtIn();
}

MessageService* setMessageService(MessageService* service)
{
    // Never null: with no installed service, the built-in one is returned.
    MessageService* previous = &messages();
    // Storing the built-in service as nullptr makes restoring a returned built-in pointer the same
    // as passing nullptr.
    g_active = service == &builtIn() ? nullptr : service;
    return previous;
}

} // namespace vdsys
