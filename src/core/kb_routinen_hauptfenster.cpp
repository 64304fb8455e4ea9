// The routines of the library that read or set the main window's state.
#include "core/kb_hau.h"
#include "core/kb_routinen.h"

#include <QAbstractButton>

namespace core {
namespace {

QString aktiveForm()
{
    const Tfokbhau* h = fokbhau();
    return h ? h->cFormActive : QString();
}

// The F-key bar keeps its state in the main window's buttons: a key is switched on while its
// button is enabled.
bool f2Eingeschaltet()
{
    const Tfokbhau* h = fokbhau();
    if (!h)
        return false;
    const auto* knopf = h->findChild<QAbstractButton*>(QStringLiteral("SpB_F2"));
    return knopf && knopf->isEnabled();
}

} // namespace

bool SetzIndex(xb::Table& tabelle, const QString& tag)
{
    return SetzIndex(tabelle, tag, aktiveForm());
}

int SetzVariAkt(int typ)
{
    if (Tfokbhau* h = fokbhau())
        h->VARI_ACT = typ;
    return typ;
}

QString SetzFormAktiv(const QString& name)
{
    if (Tfokbhau* h = fokbhau())
        h->cFormActive = name;
    return name;
}

bool MdiKindOffen(const Tfokbhau* hauptfenster, const QString& formName)
{
    return hauptfenster && MdiKindOffen(hauptfenster->mdiArea(), formName);
}

bool UebersichtTasten(QWidget* control, QWidget* form, xb::Table& tabelle, int key)
{
    return UebersichtTasten(control, form, tabelle, key, f2Eingeschaltet());
}

} // namespace core
