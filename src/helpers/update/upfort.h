// The progress window of Update: copies the package into the local and network folders when
// it is first shown, then offers its button to close.
#pragma once

#include <QDialog>
#include <QStringList>

class QLabel;
class QProgressBar;
class QPushButton;

namespace update {

class TFortschritt : public QDialog {
    Q_OBJECT
public:
    TFortschritt(const QString& paket, const QString& lokal, const QString& netz, QWidget* parent = nullptr);

    QProgressBar* pbDateien = nullptr;
    QProgressBar* pbGesamt = nullptr;
    QPushButton* btSchliessen = nullptr;
    QLabel* laFehler = nullptr;

    // The copy (run by the first showing): the local list, the network list, tellboot from
    // the network folder into the folder above the local one. Returns the files not copied.
    QStringList DateiStruUp();
    bool Fertig() const { return fertig_; }
    const QStringList& NichtKopiert() const { return fehler_; }

protected:
    void showEvent(QShowEvent* e) override;

private:
    QString paket_, lokal_, netz_;
    bool fertig_ = false;
    bool gestartet_ = false;
    QStringList fehler_;

    void FormActivate();
    void btSchliessenClick();
};

} // namespace update
