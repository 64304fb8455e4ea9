// The till screen around a payment: the state for the next receipt once the payment dialog
// has posted one.
#include "till/bildschirm/kb_kas.h"

#include "core/kb_tabhilfen.h"

#include <QLineEdit>
#include <QPushButton>

namespace till {

void Tfokbkas::NaechsterBeleg()
{
    EnDisablePosEingabe(true);
    btGut->setEnabled(true);
    btGratis->setEnabled(true);
    TempTableErzeugen(QStringLiteral("Kasse"));
    InitVorBeleg();
    beleg.vTotal = 0;
    MengeFeldBetreten();
}

void Tfokbkas::MengeFeldBetreten()
{
    keinExit_ = true;
    if (core::IstVersion(64)) {
        // Variant 64 focuses the field without its entry handler.
        const bool vorher = fokusSperre_;
        fokusSperre_ = true;
        EditMenge->setFocus(Qt::OtherFocusReason);
        fokusSperre_ = vorher;
    } else {
        FokusMenge();
    }
    keinExit_ = false;
}

} // namespace till
