// Qt's own buttons and dialogs in German once the program has loaded Qt's translation.
#include "app_helpers.h"

#include "system/qt_texte.h"

#include <QApplication>
#include <QDialogButtonBox>
#include <QFile>
#include <QInputDialog>
#include <QPushButton>
#include <gtest/gtest.h>

namespace {

QStringList Knoepfe(QWidget& w)
{
    QStringList out;
    for (QPushButton* b : w.findChildren<QPushButton*>())
        out << b->text().remove(QLatin1Char('&'));
    out.sort();
    return out;
}

TEST(QtTexte, StandardButtonsAndDialogCaptionsAreGermanOnceLoaded)
{
    systest::ensureApp();
    ASSERT_TRUE(QFile::exists(vdsys::QtUebersetzungsOrdner() + QStringLiteral("/qtbase_de.qm")))
        << "scripts/setup installs qt6-translations-l10n";
    ASSERT_TRUE(vdsys::LadeQtTexteDeutsch());
    EXPECT_TRUE(vdsys::LadeQtTexteDeutsch()); // a second call changes nothing

    // The input boxes of the till (reason, discount, receipt number).
    QInputDialog box;
    box.setInputMode(QInputDialog::TextInput);
    box.setLabelText(QStringLiteral("Begründung:"));
    box.show();
    QApplication::processEvents();
    EXPECT_EQ(Knoepfe(box), (QStringList { "Abbrechen", "OK" }));

    QDialogButtonBox knoepfe(QDialogButtonBox::Yes | QDialogButtonBox::No | QDialogButtonBox::Close);
    EXPECT_EQ(Knoepfe(knoepfe), (QStringList { "Ja", "Nein", "Schließen" }));
    // The print dialog's caption and the print preview's texts come from the same file.
    EXPECT_EQ(QCoreApplication::translate("QPrintDialog", "Print"), QStringLiteral("Drucken"));
    EXPECT_EQ(
        QCoreApplication::translate("QPrintPreviewDialog", "Print Preview"), QStringLiteral("Druckvorschau"));
}

} // namespace
