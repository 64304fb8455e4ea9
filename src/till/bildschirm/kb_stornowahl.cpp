#include "till/bildschirm/kb_stornowahl.h"

#include "core/lib2.h"

#include <QFontDatabase>
#include <QListWidget>
#include <QPushButton>
#include <QVBoxLayout>

namespace till {

TEStornoWahl::TEStornoWahl(
    const QStringList& eintraege, std::function<void(const std::vector<int>&)> stornieren, QWidget* parent)
    : QDialog(parent)
    , stornieren_(std::move(stornieren))
{
    setObjectName(QStringLiteral("TEStornoWahl"));
    setWindowTitle(core::Uebersetze(QStringLiteral("Positionen wählen")));
    auto* layout = new QVBoxLayout(this);
    cbPos = new QListWidget(this);
    cbPos->setObjectName(QStringLiteral("cbPos"));
    // The entries line up as the printed receipt does: column for column.
    cbPos->setFont(QFontDatabase::systemFont(QFontDatabase::FixedFont));
    for (const QString& t : eintraege) {
        auto* item = new QListWidgetItem(t, cbPos);
        item->setFlags(Qt::ItemIsEnabled | Qt::ItemIsUserCheckable);
        item->setCheckState(Qt::Unchecked);
    }
    // A click anywhere on an entry toggles its mark (the box itself toggles by itself).
    connect(cbPos, &QListWidget::itemClicked, this, [](QListWidgetItem* item) {
        item->setCheckState(item->checkState() == Qt::Checked ? Qt::Unchecked : Qt::Checked);
    });
    layout->addWidget(cbPos, 1);
    Button1 = new QPushButton(QStringLiteral("Jetzt stornieren"), this);
    Button1->setObjectName(QStringLiteral("Button1"));
    layout->addWidget(Button1);
    connect(Button1, &QPushButton::clicked, this, [this] {
        const std::vector<int> markiert = Markiert();
        if (markiert.empty()) {
            // Nothing to cancel: the dialog stays for the cashier to mark the lines.
            core::Meldung(core::Uebersetze(QStringLiteral("Positionen wählen")),
                core::Uebersetze(QStringLiteral("Es ist keine Position markiert. Bitte markieren Sie die "
                                                "Positionen, die storniert werden sollen, oder schließen Sie "
                                                "das Fenster mit Esc.")));
            cbPos->setFocus(Qt::OtherFocusReason);
            return;
        }
        if (stornieren_)
            stornieren_(markiert);
        accept();
    });
    // The whole entry shows: the list is as wide as its longest line.
    const int breite = cbPos->sizeHintForColumn(0) + 40;
    resize(std::max(420, breite), 360);
}

std::vector<int> TEStornoWahl::Markiert() const
{
    std::vector<int> out;
    for (int i = 0; i < cbPos->count(); ++i)
        if (cbPos->item(i)->checkState() == Qt::Checked)
            out.push_back(i);
    return out;
}

void TEStornoWahl::showEvent(QShowEvent* e)
{
    Button1->setText(core::Uebersetze(QStringLiteral("Jetzt stornieren")));
    QDialog::showEvent(e);
}

} // namespace till
