/*
 * Tests the message service layer in three ways: a scripted service that answers boxes from a
 * queue, the Qt service that shows real message boxes and dialogs, and the scoped switch of the
 * active service. Each scripted case fills the queue, shows one box, then checks the returned
 * answer, the number of failure reports, how many queued answers remain and the record of shown
 * boxes. Each real-box case polls on a timer for the active modal QMessageBox, checks its title,
 * text, icon and buttons, then clicks one button so the blocking call returns. Dialog tests use
 * zero-delay single-shot timers, which fire only once the modal loop is running.
 */
#include "app_helpers.h"

#include "system/message_service.h"

#include <QApplication>
#include <QDialog>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QTimer>
#include <functional>
#include <gtest/gtest.h>
#include <vector>

namespace {

using vdsys::Answer;
using vdsys::BoxKind;
using vdsys::ScriptedMessageService;

// What a scripted test puts in the queue.
enum class Scripted { Ok, Yes, No, Dialog };
// Which box the code under test shows.
enum class Shown { Warning, Question, QuestionDefaultNo, Dialog };

// One row of the scripted table: script is queued in order, shown picks the single service call
// that is made, and the remaining fields are the expected outcomes; fields a case does not use
// hold Answer::No or 0.
struct ScriptCase {
    const char* name;
    std::vector<Scripted> script;
    Shown shown;
    bool fails; // the failure handler is called
    Answer answer; // for questions
    int dialogResult; // for dialogs
    int pendingAfterwards; // scripted answers still unused
};

// gtest prints a parameter through this in failure output; printing only the name keeps the vector
// out of the message.
void PrintTo(const ScriptCase& c, std::ostream* os)
{
    *os << c.name;
}

class ScriptedBox : public testing::TestWithParam<ScriptCase> { };

TEST_P(ScriptedBox, AnswersFromTheQueueOrFailsWithTheSafeChoice)
{
    // Widgets such as the QDialog and QLineEdit below need a QApplication to exist first.
    systest::ensureApp();
    const ScriptCase& c = GetParam();
    ScriptedMessageService s;
    QStringList failures;
    // The handler collects failures instead of the default behaviour, which the death test below
    // shows to be an abort. The lambda holds failures by reference, so the service must not
    // outlive it.
    s.setFailureHandler([&](const QString& m) { failures << m; });
    // Each Scripted value becomes one queued entry: expectWarning queues an OK acknowledgment,
    // answer queues Yes or No, and handleDialog queues a callback that receives the dialog.
    for (Scripted step : c.script) {
        switch (step) {
        case Scripted::Ok:
            s.expectWarning();
            break;
        case Scripted::Yes:
            s.answer(Answer::Yes);
            break;
        case Scripted::No:
            s.answer(Answer::No);
            break;
        case Scripted::Dialog:
            // The callback fills the dialog's first QLineEdit and returns Accepted as the dialog
            // result. The test dialog always has exactly one line edit, so findChild finds it.
            s.handleDialog([](QDialog& d) {
                d.findChild<QLineEdit*>()->setText(QStringLiteral("4711"));
                return int(QDialog::Accepted);
            });
            break;
        }
    }

    // The dialog is built for every case, but only Shown::Dialog uses it. Its window title is
    // recorded as the box text, and the name passed to runDialog is recorded as the caption.
    QDialog dialog;
    dialog.setWindowTitle(QStringLiteral("Kassennummer"));
    // The dialog parents the edit and deletes it.
    auto* edit = new QLineEdit(&dialog);
    const QString cap = QStringLiteral("Vendaro");
    const QString txt = QStringLiteral("Wollen Sie jetzt das Update aus dem Internet einspielen?");
    switch (c.shown) {
    case Shown::Warning:
        s.warning(cap, txt);
        break;
    case Shown::Question:
        EXPECT_EQ(s.askYesNo(cap, txt), c.answer);
        break;
    case Shown::QuestionDefaultNo:
        EXPECT_EQ(s.askYesNoDefaultNo(cap, txt), c.answer);
        break;
    case Shown::Dialog:
        EXPECT_EQ(s.runDialog(dialog, QStringLiteral("TKassNr")), c.dialogResult);
        // When the script did not run, as in the rejected cases, the edit keeps its empty text;
        // that is how the test sees that nothing was shown to the user.
        EXPECT_EQ(edit->text(), c.dialogResult == QDialog::Accepted ? QStringLiteral("4711") : QString());
        break;
    }

    // If the count is wrong, every collected failure message is printed, one per line.
    EXPECT_EQ(failures.size(), c.fails ? 1 : 0) << failures.join(QLatin1Char('\n')).toStdString();
    // Only message boxes have a text to look for; a dialog's failure is not checked for the text.
    if (c.fails && !failures.isEmpty() && c.shown != Shown::Dialog) {
        EXPECT_TRUE(failures.first().contains(txt)) << "the failure names the box";
    }
    EXPECT_EQ(s.pendingAnswers(), c.pendingAfterwards);
    // ASSERT ends the test here so that first() is never called on an empty record.
    ASSERT_EQ(s.shown().size(), 1) << "every box is recorded, answered or not";
    // Indexed by int(c.shown), so this order must match Shown: for example,
    // Shown::QuestionDefaultNo is 2, which selects QuestionNoFirst.
    const BoxKind kinds[]
        = { BoxKind::Warning, BoxKind::QuestionYesFirst, BoxKind::QuestionNoFirst, BoxKind::Dialog };
    EXPECT_EQ(s.shown().first().kind, kinds[int(c.shown)]);
    if (c.shown == Shown::Dialog) {
        EXPECT_EQ(s.shown().first().caption, QStringLiteral("TKassNr"));
        EXPECT_EQ(s.shown().first().text, QStringLiteral("Kassennummer"));
    } else {
        EXPECT_EQ(s.shown().first().caption, cap);
        EXPECT_EQ(s.shown().first().text, txt);
    }
}

// Traces: DefaultNoQuestionTakesYes queues Yes then Ok; the question uses Yes and leaves Ok, so
// one answer is pending. QuestionFindingAnOkFailsAndAnswersNo meets an Ok, reports one failure,
// returns No and leaves the Ok in the queue (pending 1). A question with an empty queue also
// returns No. A dialog with no usable script returns Rejected.
INSTANTIATE_TEST_SUITE_P(Cases, ScriptedBox,
    testing::Values(
        ScriptCase { "WarningTakesOk", { Scripted::Ok }, Shown::Warning, false, Answer::No, 0, 0 },
        ScriptCase { "QuestionTakesYes", { Scripted::Yes }, Shown::Question, false, Answer::Yes, 0, 0 },
        ScriptCase { "QuestionTakesNo", { Scripted::No }, Shown::Question, false, Answer::No, 0, 0 },
        ScriptCase { "DefaultNoQuestionTakesYes", { Scripted::Yes, Scripted::Ok }, Shown::QuestionDefaultNo,
            false, Answer::Yes, 0, 1 },
        ScriptCase { "DialogRunsItsScript", { Scripted::Dialog }, Shown::Dialog, false, Answer::No,
            QDialog::Accepted, 0 },
        ScriptCase { "WarningWithEmptyQueueFails", {}, Shown::Warning, true, Answer::No, 0, 0 },
        ScriptCase { "QuestionWithEmptyQueueFailsAndAnswersNo", {}, Shown::Question, true, Answer::No, 0, 0 },
        ScriptCase { "QuestionFindingAnOkFailsAndAnswersNo", { Scripted::Ok }, Shown::QuestionDefaultNo, true,
            Answer::No, 0, 1 },
        ScriptCase { "WarningFindingAYesFails", { Scripted::Yes }, Shown::Warning, true, Answer::No, 0, 1 },
        ScriptCase { "DialogWithoutScriptIsRejectedUnshown", {}, Shown::Dialog, true, Answer::No,
            QDialog::Rejected, 0 },
        ScriptCase { "DialogFindingAYesIsRejectedUnshown", { Scripted::Yes }, Shown::Dialog, true, Answer::No,
            QDialog::Rejected, 1 }),
    [](const testing::TestParamInfo<ScriptCase>& i) { return std::string(i.param.name); });

// One queue serves every box kind in FIFO order: the Ok goes to the warning, No to the first
// question and Yes to the second, which leaves nothing pending. No widgets are built here, so no
// application is needed.
TEST(ScriptedMessages, AnswersInScriptOrderAcrossKinds)
{
    ScriptedMessageService s;
    s.expectWarning();
    s.answer(Answer::No);
    s.answer(Answer::Yes);
    s.warning(QStringLiteral("Vendaro"), QStringLiteral("eins"));
    EXPECT_EQ(s.askYesNo(QStringLiteral("Vendaro"), QStringLiteral("zwei")), Answer::No);
    EXPECT_EQ(s.askYesNoDefaultNo(QStringLiteral("Vendaro"), QStringLiteral("drei")), Answer::Yes);
    ASSERT_EQ(s.shown().size(), 3);
    EXPECT_EQ(s.shown()[0].text, QStringLiteral("eins"));
    EXPECT_EQ(s.shown()[1].text, QStringLiteral("zwei"));
    EXPECT_EQ(s.shown()[2].text, QStringLiteral("drei"));
    EXPECT_EQ(s.pendingAnswers(), 0);
}

// With no failure handler set, an unscripted box ends the process with a message that names the
// kind, the caption and the text. The threadsafe style runs the death test in a fresh process of
// this binary.
TEST(ScriptedMessagesDeathTest, UnscriptedBoxAbortsByDefault)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    ScriptedMessageService s;
    EXPECT_DEATH(s.warning(QStringLiteral("Vendaro"), QStringLiteral("Kasse noch offen")),
        "no scripted answer for warning \"Vendaro\" / \"Kasse noch offen\"");
}

// messages() returns the active service: the Qt service by default. Each ScopedMessageService
// makes its argument active and, when it is destroyed, restores whatever was active before it, so
// nested scopes unwind like a stack.
TEST(ActiveMessageService, ScopedServiceIsActiveAndThePreviousComesBack)
{
    vdsys::MessageService* builtIn = &vdsys::messages();
    EXPECT_NE(dynamic_cast<vdsys::QtMessageService*>(builtIn), nullptr);
    ScriptedMessageService outer;
    {
        vdsys::ScopedMessageService a(outer);
        EXPECT_EQ(&vdsys::messages(), &outer);
        ScriptedMessageService inner;
        {
            vdsys::ScopedMessageService b(inner);
            EXPECT_EQ(&vdsys::messages(), &inner);
        }
        EXPECT_EQ(&vdsys::messages(), &outer);
    }
    EXPECT_EQ(&vdsys::messages(), builtIn);
}

// ---- the real boxes, driven through their buttons ----

struct RealCase {
    const char* name;
    Shown shown;
    // buttons and defaultButton are what the box must show, press is the button the timer clicks,
    // and expected is the answer the question call must return; warnings ignore expected.
    QMessageBox::StandardButtons buttons;
    QMessageBox::StandardButton defaultButton;
    QMessageBox::StandardButton press;
    Answer expected;
};

void PrintTo(const RealCase& c, std::ostream* os)
{
    *os << c.name;
}

class RealBox : public testing::TestWithParam<RealCase> { };

TEST_P(RealBox, ShowsCaptionTextIconAndButtons)
{
    systest::ensureApp();
    const RealCase& c = GetParam();
    // A real service is used because the point is to inspect the actual QMessageBox it builds.
    vdsys::QtMessageService service;
    bool seen = false;
    QTimer poll;
    // The blocking service call runs the box's own modal loop, and the 5 ms timer keeps firing
    // inside it. Until a QMessageBox is the active modal widget, each tick returns without doing
    // anything.
    QObject::connect(&poll, &QTimer::timeout, [&] {
        auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        if (!box)
            return;
        // Stopping before the checks makes sure a later tick cannot click a second time.
        poll.stop();
        seen = true;
        EXPECT_EQ(box->windowTitle(), QStringLiteral("Übergabe"));
        EXPECT_EQ(box->text(), QStringLiteral("Fehler beim öffnen der Datei kvar2.dbf"));
        EXPECT_EQ(box->icon(), QMessageBox::Warning);
        EXPECT_EQ(box->standardButtons(), c.buttons);
        // The default button is compared as the widget the box holds for c.defaultButton, not as a
        // flag.
        EXPECT_EQ(box->defaultButton(), box->button(c.defaultButton));
        // German buttons, with or without Qt's own translation.
        for (auto [knopf, text] : { std::pair { QMessageBox::Ok, "OK" }, std::pair { QMessageBox::Yes, "Ja" },
                 std::pair { QMessageBox::No, "Nein" } })
            if (c.buttons & knopf) {
                // Mnemonic '&' markers are removed so labels compare equal whether or not Qt's
                // translation added them.
                EXPECT_EQ(box->button(knopf)->text().remove(QLatin1Char('&')), QString::fromUtf8(text));
            }
        // The click closes the box, so the service call below returns with the pressed button's
        // answer.
        box->button(c.press)->click();
    });
    poll.start(5);
    const QString cap = QStringLiteral("Übergabe");
    const QString txt = QStringLiteral("Fehler beim öffnen der Datei kvar2.dbf");
    switch (c.shown) {
    case Shown::Warning:
        service.warning(cap, txt);
        break;
    case Shown::Question:
        EXPECT_EQ(service.askYesNo(cap, txt), c.expected);
        break;
    case Shown::QuestionDefaultNo:
        EXPECT_EQ(service.askYesNoDefaultNo(cap, txt), c.expected);
        break;
    case Shown::Dialog:
        break;
    }
    // seen shows that a box really appeared and was checked, not just that the call returned.
    EXPECT_TRUE(seen);
}

const auto kYesNo = QMessageBox::StandardButtons(QMessageBox::Yes | QMessageBox::No);

// Yes/No questions default to Yes, while the DefaultNo variant defaults to No; each is tested once
// with its default button and once with the other button.
INSTANTIATE_TEST_SUITE_P(Cases, RealBox,
    testing::Values(RealCase { "WarningHasOnlyOk", Shown::Warning, QMessageBox::Ok, QMessageBox::Ok,
                        QMessageBox::Ok, Answer::No },
        RealCase { "QuestionDefaultsToYes", Shown::Question, kYesNo, QMessageBox::Yes, QMessageBox::Yes,
            Answer::Yes },
        RealCase {
            "QuestionAnsweredNo", Shown::Question, kYesNo, QMessageBox::Yes, QMessageBox::No, Answer::No },
        RealCase { "DefaultNoQuestionDefaultsToNo", Shown::QuestionDefaultNo, kYesNo, QMessageBox::No,
            QMessageBox::No, Answer::No },
        RealCase { "DefaultNoQuestionAnsweredYes", Shown::QuestionDefaultNo, kYesNo, QMessageBox::No,
            QMessageBox::Yes, Answer::Yes }),
    [](const testing::TestParamInfo<RealCase>& i) { return std::string(i.param.name); });

// A dialog narrower than its caption needs is widened before it shows, so that a title bar
// does not cut the caption ("Schublade öffnen", the storno dialog's long question).
TEST(RealDialog, IsWideEnoughForItsCaption)
{
    systest::ensureApp();
    for (const QString titel : { QStringLiteral("Schublade öffnen"),
             QStringLiteral("Wählen Sie bitte die Belegnummer des zu stornierenden Belegs aus.") }) {
        QDialog dialog;
        dialog.setWindowTitle(titel);
        // At 120 px wide, the dialog is narrower than either title needs, as the last check
        // confirms.
        dialog.resize(120, 80);
        int breite = 0;
        // The zero-delay timer fires inside runDialog's modal loop, after any widening has
        // happened. It reads the width and then rejects the dialog so runDialog returns.
        QTimer::singleShot(0, &dialog, [&] {
            breite = dialog.width();
            dialog.reject();
        });
        vdsys::QtMessageService().runDialog(dialog, QStringLiteral("test"));
        EXPECT_GE(breite, vdsys::TitelBreite(titel)) << titel.toStdString();
        EXPECT_GT(vdsys::TitelBreite(titel), 120);
    }
}

// done(7) uses a result that is neither Accepted nor Rejected, to show that runDialog returns the
// dialog's exact result code while it is the active modal widget.
TEST(RealDialog, RunsTheDialogModallyAndReturnsItsResult)
{
    systest::ensureApp();
    QDialog dialog;
    QTimer::singleShot(0, &dialog, [&] {
        EXPECT_EQ(QApplication::activeModalWidget(), &dialog);
        dialog.done(7);
    });
    EXPECT_EQ(vdsys::QtMessageService().runDialog(dialog, QStringLiteral("test")), 7);
}

} // namespace
