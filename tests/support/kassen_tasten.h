// One line of the till screen through the keys, as a cashier enters it.
//
// Header only: the tests that include it link the till.
#pragma once

#include "support/tasten.h"
#include "till/bildschirm/kb_kas.h"

namespace vdtest {

// From the quantity field: quantity, Enter, article, Enter, the price (when given; else the
// article's stays), Enter. The test fails when the focus is not where the till sends it.
inline void KassenZeile(
    till::Tfokbkas& k, const QString& menge, const QString& artikel, const QString& preis = {})
{
    ASSERT_EQ(QApplication::focusWidget(), k.EditMenge);
    Tippe(menge);
    Taste(Qt::Key_Return);
    ASSERT_EQ(QApplication::focusWidget(), k.EditArtWg);
    Tippe(artikel);
    Taste(Qt::Key_Return);
    ASSERT_EQ(QApplication::focusWidget(), k.EditVk);
    if (!preis.isEmpty())
        Tippe(preis);
    Taste(Qt::Key_Return);
}

// The same typed into the three fields by name, wherever the focus is (a till whose window is
// not the active one gets no focus): the quantity field is given the focus first, each
// field's text is replaced, the events are processed at the end.
inline void KassenZeileInFelder(
    till::Tfokbkas& k, const QString& menge, const QString& artikel, const QString& preis = {})
{
    k.EditMenge->setFocus();
    Tippe(k.EditMenge, menge);
    QTest::keyClick(k.EditMenge, Qt::Key_Return);
    Tippe(k.EditArtWg, artikel);
    QTest::keyClick(k.EditArtWg, Qt::Key_Return);
    if (!preis.isEmpty())
        Tippe(k.EditVk, preis);
    QTest::keyClick(k.EditVk, Qt::Key_Return);
    QApplication::processEvents();
}

} // namespace vdtest
