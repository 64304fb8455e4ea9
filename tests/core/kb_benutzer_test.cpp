// The operators window on a started demo installation: the rights check list and when it is
// saved, the password dialog, the rights of the logged-in operator.
#include "login_fixture.h"

#include "core/kb_benutzer.h"
#include "core/kb_passwort.h"
#include "core/kb_steuer.h"
#include "xbase/table_model.h"

#include <QAbstractItemModel>
#include <QListWidget>
#include <QTableView>

using namespace core;
using namespace logintest;

namespace {

void Haken(TBenutzer& f, int recht, bool an)
{
    f.Rechte()->item(recht - 1)->setCheckState(an ? Qt::Checked : Qt::Unchecked);
}
xb::TableModel& Modell(TBenutzer& f)
{
    return *static_cast<xb::TableModel*>(f.Grid()->model());
}
// Makes the grid row of that record the current one, as a click does.
void Zeile(TBenutzer& f, std::uint32_t satz)
{
    const int zeile = Modell(f).rowOf(satz);
    ASSERT_GE(zeile, 0) << satz;
    f.Grid()->setCurrentIndex(Modell(f).index(zeile, 0));
}

class Benutzerfenster : public Anmeldung {
protected:
    void SetUp() override
    {
        Anmeldung::SetUp();
        SchreibeBediener({ { "1", "Chefin", "1111", "" }, { "2", "Kasse 1", "2222", "   N" },
            { "3", "Chefin", "3333", QString(20, ' ') + "N" } }); // same name as row 1
        ASSERT_TRUE(Starte({ "1111" }));
        ASSERT_EQ(AngemeldeterBedienerSatz(), 1u);
    }

    QString rechteVon(std::uint32_t satz)
    {
        xb::Table t;
        t.setDatabaseName(lokal);
        t.setTableName("KVARIABLE.DBF");
        t.open();
        t.goTo(satz);
        return RechtsGekuerzt(t.asString("BEZEICH2"));
    }
    QString kzcVon(std::uint32_t satz)
    {
        xb::Table t;
        t.setDatabaseName(lokal);
        t.setTableName("KVARIABLE.DBF");
        t.open();
        t.goTo(satz);
        return t.asString("KZC");
    }
    // Opens the window through BenutzerZeigen; body drives it while it is shown.
    // weitere: dialogs the body opens, scripted in order after the window itself.
    void Oeffne(
        const std::function<void(TBenutzer&)>& body, int boxen = 0, const std::function<void()>& weitere = {})
    {
        boxes.handleDialog([body](QDialog& d) {
            d.show();
            body(static_cast<TBenutzer&>(d));
            d.close();
            return d.result();
        });
        if (weitere)
            weitere();
        ErwarteBoxen(boxen);
        BenutzerZeigen();
    }
};

TEST_F(Benutzerfenster, ShowsTheOperatorsAndTheirRightsList)
{
    Oeffne([&](TBenutzer& f) {
        EXPECT_EQ(f.windowTitle(), "Benutzer");
        auto* m = f.Grid()->model();
        EXPECT_EQ(m->headerData(0, Qt::Horizontal).toString(), "Name");
        EXPECT_EQ(m->headerData(1, Qt::Horizontal).toString(), "KZ");
        EXPECT_EQ(m->columnCount(), 2); // the password is not shown
        EXPECT_EQ(m->rowCount(), 3);
        EXPECT_EQ(m->data(m->index(Modell(f).rowOf(2), 0)).toString(), "Kasse 1");
        EXPECT_EQ(m->data(m->index(Modell(f).rowOf(2), 1)).toString(), "2");
        EXPECT_EQ(hau->VARI_ACT, 103);
        EXPECT_FALSE(hau->lMenuActive);
        EXPECT_TRUE(dm->tabVariable.filtered());
        EXPECT_EQ(f.Rechte()->count(), 51);
        EXPECT_EQ(f.Rechte()->item(0)->text(), "Zahlungsart Scheck");
        EXPECT_EQ(f.Rechte()->item(23)->text(), QString(46, '-'));
        EXPECT_EQ(f.Rechte()->item(50)->text(), "Informationsbildschirm");
        // Hidden until "Rechte bearbeiten".
        EXPECT_FALSE(f.Rechte()->isVisible());
        EXPECT_EQ(f.RechteBearbeiten()->text(), "Rechte bearbeiten");
        f.RechteBearbeiten()->click();
        EXPECT_TRUE(f.Rechte()->isVisible());
        EXPECT_TRUE(f.Speichern()->isVisible());
        EXPECT_FALSE(f.RechteBearbeiten()->isVisible());
        // Loaded for the current row, then for each row moved to.
        EXPECT_EQ(f.GeladenFuer(), 1u);
        Zeile(f, 2);
        EXPECT_EQ(f.GeladenFuer(), 2u);
        EXPECT_EQ(f.Rechte()->item(3)->checkState(), Qt::Unchecked);
        EXPECT_EQ(f.Rechte()->item(2)->checkState(), Qt::Checked);
    });
    EXPECT_EQ(hau->VARI_ACT, 0);
    EXPECT_TRUE(hau->lMenuActive);
    EXPECT_FALSE(dm->tabVariable.filtered());
}

// When the rights reach the table: one body, the ways of leaving a row.
struct SpeicherFall {
    const char* name;
    std::function<void(TBenutzer&)> nachAenderung; // after right 5 of row 2 was unchecked
    bool gespeichert;
};

void PrintTo(const SpeicherFall& f, std::ostream* os)
{
    *os << f.name;
}

class RechteSpeichern : public Benutzerfenster, public ::testing::WithParamInterface<SpeicherFall> { };

TEST_P(RechteSpeichern, SavesTheRowTheListWasLoadedFor)
{
    const SpeicherFall& f = GetParam();
    bool geprueft = false;
    Oeffne([&](TBenutzer& w) {
        w.RechteBearbeiten()->click();
        Zeile(w, 2);
        Haken(w, 5, false);
        f.nachAenderung(w);
        // Whatever happened, no other row took the list.
        EXPECT_EQ(rechteVon(1), "");
        EXPECT_EQ(rechteVon(3), QString(20, ' ') + "N");
        if (!f.gespeichert) {
            EXPECT_EQ(rechteVon(2), "   N");
        }
        geprueft = true;
    });
    EXPECT_TRUE(geprueft);
    // Closing the window saves the row the list was last loaded for.
    EXPECT_EQ(rechteVon(2), "   NN");
}

INSTANTIATE_TEST_SUITE_P(Wege, RechteSpeichern,
    ::testing::Values(SpeicherFall { "SaveButton",
                          [](TBenutzer& w) {
                              w.Speichern()->click();
                              EXPECT_FALSE(w.Rechte()->isVisible());
                              EXPECT_TRUE(w.RechteBearbeiten()->isVisible());
                          },
                          true },
        SpeicherFall { "MoveToAnotherRow", [](TBenutzer& w) { Zeile(w, 3); }, true },
        SpeicherFall { "OnlyTheWindowCloses", [](TBenutzer&) {}, false }),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(Benutzerfenster, MovesOfTheTableCursorSaveNothing)
{
    Oeffne([&](TBenutzer& w) {
        w.RechteBearbeiten()->click();
        Haken(w, 7, false); // row 1, not saved yet
        // Other code moving KVARIABLE (the login's scan, a lookup) does not write the list.
        xb::Table& t = dm->tabVariable;
        t.first();
        t.next();
        t.next();
        t.first();
        ASSERT_TRUE(SucheBediener(t, "2222"));
        EXPECT_EQ(rechteVon(1), "");
        EXPECT_EQ(rechteVon(2), "   N");
        EXPECT_EQ(rechteVon(3), QString(20, ' ') + "N");
    });
    EXPECT_EQ(rechteVon(1), "      N");
}

TEST_F(Benutzerfenster, LoggedInOperatorIsKnownByItsRowNotItsName)
{
    Oeffne([&](TBenutzer& w) {
        // Row 3 has the logged-in operator's name but is another operator.
        Zeile(w, 3);
        Haken(w, 32, false);
        Zeile(w, 1);
        EXPECT_TRUE(HatZugriff(hau->cZugriff, 32));
        // The logged-in operator's own row changes the rights at once, without a new login.
        Haken(w, 28, false);
        ASSERT_TRUE(w.RechteSpeichern());
        EXPECT_FALSE(HatZugriff(hau->cZugriff, 28));
        EXPECT_TRUE(HatZugriff(hau->cZugriff, 27));
    });
    EXPECT_EQ(RechtsGekuerzt(hau->cZugriff), QString(27, ' ') + "N");
    EXPECT_EQ(hau->VAR_PERSNAM, "Chefin");
}

TEST_F(Benutzerfenster, RightsOfTheLoggedInOperatorReachTheNextMenuBuild)
{
    Oeffne([&](TBenutzer& w) {
        Haken(w, 25, false); // "Stammdaten allgemein"
    });
    EXPECT_FALSE(HatZugriff(25));
    EXPECT_TRUE(HatZugriff(32));
}

// The password dialog: one body, what the user types.
struct KennwortFall {
    const char* name;
    std::uint32_t satz; // record of the row double-clicked
    QString eingabe;
    bool bestaetigt;
    QString box; // text of the box shown, empty: none
    int kzc; // KZC afterwards: 0 unchanged, 1 digest, 2 empty
};

void PrintTo(const KennwortFall& f, std::ostream* os)
{
    *os << f.name;
}

class Kennwortdialog : public Benutzerfenster, public ::testing::WithParamInterface<KennwortFall> { };

TEST_P(Kennwortdialog, StoresTheDigestOrRefuses)
{
    const KennwortFall& f = GetParam();
    const std::uint32_t satz = f.satz;
    const QString vorher = kzcVon(satz);
    QString titel;
    const auto kennwort = [&](QDialog& d) {
        d.show();
        titel = d.windowTitle();
        auto* ed = d.findChild<QLineEdit*>("edKennwort");
        EXPECT_EQ(ed->echoMode(), QLineEdit::Password);
        EXPECT_TRUE(ed->text().isEmpty());
        vdtest::SendeText(ed, f.eingabe);
        if (f.bestaetigt)
            d.accept();
        else
            d.reject();
        return d.result();
    };
    Oeffne(
        [&](TBenutzer& w) {
            Zeile(w, satz);
            emit w.Grid()->doubleClicked(w.Grid()->currentIndex());
        },
        f.box.isEmpty() ? 0 : 1, [&] { boxes.handleDialog(kennwort); });
    EXPECT_EQ(titel, "Vendaro");
    QStringList erwartet;
    if (!f.box.isEmpty())
        erwartet << "Vendaro: " + f.box;
    EXPECT_EQ(Texte(), erwartet);
    const QString nachher = kzcVon(satz);
    switch (f.kzc) {
    case 0:
        EXPECT_EQ(nachher, vorher);
        break;
    case 1:
        EXPECT_TRUE(IstKennwortDigest(nachher));
        EXPECT_TRUE(PasstForm1(nachher, f.eingabe.toLower()));
        EXPECT_FALSE(nachher.contains(f.eingabe, Qt::CaseInsensitive));
        break;
    default:
        EXPECT_TRUE(KennwortLeer(nachher));
    }
}

const QString kVergeben = "Dieses Kennwort ist bereits vergeben. Bitte wählen Sie ein anderes Kennwort.";

INSTANTIATE_TEST_SUITE_P(Eingaben, Kennwortdialog,
    ::testing::Values(KennwortFall { "NewPasswordStoredAsDigest", 2, "Neu42", true, "", 1 },
        KennwortFall { "OwnPasswordAgain", 2, "2222", true, "", 1 },
        KennwortFall { "PasswordOfAnotherOperatorRefused", 2, "3333", true, kVergeben, 0 },
        KennwortFall { "EmptyEntryRemovesThePassword", 3, "", true, "", 2 },
        KennwortFall { "CancelledChangesNothing", 2, "Neu42", false, "", 0 },
        KennwortFall { "BlanksRefused", 2, "  ", true,
            "Das Kennwort darf nur aus Buchstaben und Ziffern bestehen (höchstens 20 Zeichen).", 0 }),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(Benutzerfenster, NewRowIsAnOperatorWithAllRights)
{
    Oeffne([&](TBenutzer& w) {
        Zeile(w, 3);
        QKeyEvent taste(QEvent::KeyPress, Qt::Key_Insert, Qt::NoModifier);
        QApplication::sendEvent(w.Grid(), &taste);
        EXPECT_EQ(w.Grid()->model()->rowCount(), 4);
        EXPECT_EQ(w.Grid()->currentIndex().row(), Modell(w).rowOf(4));
        EXPECT_EQ(w.GeladenFuer(), 4u);
        for (int i = 0; i < w.Rechte()->count(); ++i)
            EXPECT_EQ(w.Rechte()->item(i)->checkState(), Qt::Checked);
    });
    xb::Table t;
    t.setDatabaseName(lokal);
    t.setTableName("KVARIABLE.DBF");
    t.open();
    ASSERT_TRUE(t.goTo(4));
    EXPECT_EQ(int(t.asNumber("TYPE")), 103);
}

} // namespace
