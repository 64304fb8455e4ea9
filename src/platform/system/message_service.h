// Message boxes and modal dialogs.
//
// Every warning box, every yes/no question and every modal dialog of the program
// goes through the active MessageService. The program uses QtMessageService, which
// shows real boxes; tests install a ScriptedMessageService, which answers from a
// queue and records what was shown, so no test ever waits for a window.
//
// Texts arrive here already translated; translation is the caller's affair.
// All of it runs on the user-interface thread.
#pragma once

#include <QList>
#include <QString>
#include <deque>
#include <functional>

class QDialog;

namespace vdsys {

enum class Answer { Yes, No };

enum class BoxKind {
    Warning, // warning icon, one OK button
    QuestionYesFirst, // Yes and No, Yes is the default button
    QuestionNoFirst, // Yes and No, No is the default button
    Dialog, // a modal dialog of the program
};

const char* boxKindName(BoxKind kind);

class MessageService {
public:
    virtual ~MessageService() = default;

    // Modal warning box with an OK button; returns when it is closed.
    virtual void warning(const QString& caption, const QString& text) = 0;
    // Modal Yes/No question; Yes is the default button.
    virtual Answer askYesNo(const QString& caption, const QString& text) = 0;
    // Modal Yes/No question; No is the default button.
    virtual Answer askYesNoDefaultNo(const QString& caption, const QString& text) = 0;
    // Runs dialog modally and returns its result (QDialog::Accepted, QDialog::Rejected
    // or what the dialog passed to done()). name identifies the dialog in records;
    // the dialog stays owned by the caller.
    virtual int runDialog(QDialog& dialog, const QString& name) = 0;
};

// The real boxes: QMessageBox with the warning icon, parented to the active window.
class QtMessageService : public MessageService {
public:
    void warning(const QString& caption, const QString& text) override;
    Answer askYesNo(const QString& caption, const QString& text) override;
    Answer askYesNoDefaultNo(const QString& caption, const QString& text) override;
    int runDialog(QDialog& dialog, const QString& name) override;
};

// One box as a ScriptedMessageService saw it. For a dialog, caption is the name
// passed to runDialog and text is the dialog's window title.
struct ShownBox {
    BoxKind kind;
    QString caption;
    QString text;
};

// Answers boxes from a queue of scripted answers, in order, and records each box.
// A box whose next scripted answer does not fit it (or that finds the queue empty)
// is reported to the failure handler and answered with the safe choice: OK, No,
// or QDialog::Rejected without running the dialog. The default failure handler
// aborts the process with a message naming the box, so a forgotten answer fails
// the test loudly instead of blocking it.
class ScriptedMessageService : public MessageService {
public:
    using DialogScript = std::function<int(QDialog&)>;
    using FailureHandler = std::function<void(const QString& message)>;

    ScriptedMessageService();

    // Queue an OK for the next warning box.
    void expectWarning();
    // Queue the answer to the next question (either kind of default).
    void answer(Answer a);
    // Queue the handling of the next dialog: script gets the dialog (already built,
    // not shown) and returns the dialog's result.
    void handleDialog(DialogScript script);

    void setFailureHandler(FailureHandler handler);

    const QList<ShownBox>& shown() const { return shown_; }
    // Number of scripted answers no box has used yet.
    int pendingAnswers() const { return int(script_.size()); }

    void warning(const QString& caption, const QString& text) override;
    Answer askYesNo(const QString& caption, const QString& text) override;
    Answer askYesNoDefaultNo(const QString& caption, const QString& text) override;
    int runDialog(QDialog& dialog, const QString& name) override;

private:
    enum class StepKind { Ok, YesNo, Dialog };
    struct Step {
        StepKind kind;
        Answer answer = Answer::No;
        DialogScript dialog;
    };

    // Takes the next step if it fits; otherwise reports the failure and returns false.
    bool take(StepKind kind, const ShownBox& box, Step* step);
    Answer question(BoxKind kind, const QString& caption, const QString& text);

    std::deque<Step> script_;
    QList<ShownBox> shown_;
    FailureHandler onFailure_;
};

// The width a window needs for its caption to show whole in a title bar: the caption in the
// application font and kTitelRand pixels for the title bar's buttons and margins. The real
// service gives every dialog it runs at least this width (up to the screen's).
inline constexpr int kTitelRand = 160;
int TitelBreite(const QString& titel);

// The active service. Before any setMessageService call it is a QtMessageService.
MessageService& messages();
// Makes service the active one (nullptr restores the built-in QtMessageService) and
// returns the previous one. The caller keeps ownership and keeps service alive while
// it is active.
MessageService* setMessageService(MessageService* service);

// Installs a service for the lifetime of this object and restores the previous one.
class ScopedMessageService {
public:
    explicit ScopedMessageService(MessageService& service)
        : previous_(setMessageService(&service))
    {
    }
    ~ScopedMessageService() { setMessageService(previous_); }
    ScopedMessageService(const ScopedMessageService&) = delete;
    ScopedMessageService& operator=(const ScopedMessageService&) = delete;

private:
    MessageService* previous_;
};

} // namespace vdsys
