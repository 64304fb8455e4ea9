// The till screen as the rules reach it (kas_schirm.h): its receipt preview list and what the
// card terminal tells it.
#include "till/bildschirm/kb_kas.h"

#include <QListWidget>
#include <QTimer>

namespace till {

namespace {
// The list's last line was written without line end: the next line replaces it.
const char* const kZeileOffen = "vdZeileOffen";
} // namespace

void Tfokbkas::VorschauZeile(const QString& zeile, bool lLF, bool nachziehen)
{
    QListWidget* l = lbBonVor;
    const bool offen = l->property(kZeileOffen).toBool();
    if (offen && l->count() > 0)
        l->item(l->count() - 1)->setText(zeile);
    else
        l->addItem(zeile);
    l->setProperty(kZeileOffen, !lLF);
    if (nachziehen)
        l->setCurrentRow(l->count() - 1);
}

void Tfokbkas::VorschauNachziehen()
{
    if (lbBonVor->count() > 0)
        lbBonVor->setCurrentRow(lbBonVor->count() - 1);
}

void Tfokbkas::VorschauLeeren()
{
    lbBonVor->clear();
    lbBonVor->setProperty(kZeileOffen, false);
}

QStringList Tfokbkas::VorschauZeilen() const
{
    QStringList zeilen;
    for (int i = 0; i < lbBonVor->count(); ++i)
        zeilen << lbBonVor->item(i)->text();
    return zeilen;
}

void Tfokbkas::ECSchliessen()
{
    // Queued with the screen as context: dropped when the screen is freed first.
    QTimer::singleShot(0, this, [this] { btCloseClick(); });
}

} // namespace till
