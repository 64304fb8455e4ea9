// The program information "Info": product, TSE line, maker, and the version as the date and
// time of the program file.
//
// A modal dialog, run through the message service (InfoZeigen). User-interface thread only.
#pragma once

#include <QDialog>
#include <QString>

class QLabel;

namespace core {

class TInfo : public QDialog {
    Q_OBJECT
public:
    static constexpr char kDialogName[] = "Info";
    // programmDatei: the program file whose modification time is the version; empty: the file
    // tellarix in the running program's folder, or the running program itself when that is
    // missing.
    explicit TInfo(const QString& programmDatei = QString(), QWidget* parent = nullptr);

    QLabel* laVersion = nullptr;

protected:
    void showEvent(QShowEvent* e) override;
};

// The version text of a program file: its modification time "dd.MM.yyyy hh:mm:ss" in local
// time, "unbekannt" when the file does not exist.
QString ProgrammVersion(const QString& programmDatei);
// The program file the information shows (see TInfo).
QString InfoProgrammDatei();

// "Info": the dialog, modal.
void InfoZeigen();

} // namespace core
