// The login window through its real widgets and keys, in start mode (as the start-up runs it)
// and in change mode.
#include "login_fixture.h"

#include "core/kb_passwort.h"
#include "core/kb_start.h"
#include "core/kb_steuer.h"
#include "system/clock.h"

#include <QDir>
#include <QFile>
#include <QLabel>

using namespace core;
using namespace logintest;

namespace {

// Seventy blanks: a rights string with no N in any position, which the no-password cases expect in
// full, not merely after trimming.
const QString kAlle(70, ' ');

std::vector<Bediener> ohneKennwoerter()
{
    // Operator 2 has a password of four blanks and rights NNN, yet every case on this list expects
    // all rights and no operator, so blank passwords count as none.
    return { { "1", "Chefin", "", "" }, { "2", "Kasse 1", "    ", "NNN" } };
}
std::vector<Bediener> mitKennwoertern()
{
    // Fields are number, name, password, rights. The list has upper-case, mixed-case and digit
    // passwords, plus operator 5 with none, which an entry of blanks must still not reach.
    return { { "1", "Chefin", "1111", "" }, { "2", "Kasse 1", "2222", "   N" },
        { "3", "Aushilfe", "ABCD", "" }, { "4", "Gast", "XyZw", "N" }, { "5", "Ohne", "", "" } };
}

struct StartFall {
    const char* name;
    std::function<std::vector<Bediener>()> bediener;
    QStringList eingaben;
    bool angemeldet; // the start-up went on
    QString nummer, name2; // operator number and name afterwards
    QString rechte; // cZugriff without trailing blanks
    // The message box texts expected, in order; their count is also passed to Starte as the number
    // of boxes to answer.
    QStringList boxen;
};

// GoogleTest prints a parameter through this overload, so failures show the case name instead of
// raw bytes.
void PrintTo(const StartFall& f, std::ostream* os)
{
    *os << f.name;
}

class StartModus : public Anmeldung, public ::testing::WithParamInterface<StartFall> { };

TEST_P(StartModus, LogsInOrEndsTheProgram)
{
    const StartFall& f = GetParam();
    SchreibeBediener(f.bediener());
    const bool ok = Starte(f.eingaben, int(f.boxen.size()));
    EXPECT_EQ(Texte(), f.boxen);
    EXPECT_EQ(ok, f.angemeldet);
    EXPECT_EQ(vdsys::programEndRequested(), !f.angemeldet);
    EXPECT_EQ(hau->lAnmeldESC, !f.angemeldet);
    // No scripted box answer is left unused, so the case showed no fewer boxes than boxen lists.
    EXPECT_EQ(boxes.pendingAnswers(), 0);
    if (!f.angemeldet)
        return;
    EXPECT_EQ(hau->VAR_BEDNUMMER, f.nummer);
    EXPECT_EQ(hau->VAR_PERSNAM, f.name2);
    EXPECT_EQ(RechtsGekuerzt(hau->cZugriff), f.rechte);
    // The no-password path picks no operator and must set the whole seventy-blank string.
    if (f.nummer.isEmpty()) {
        EXPECT_EQ(hau->cZugriff, kAlle);
    }
}

// Upper-case plain passwords also accept a lower-case entry, but mixed-case ones accept only the
// exact one. The fourth wrong entry adds kZugriff and ends the program, so the fifth is never
// typed. Escape ends at once without a box, while the close button counts as one more failure
// followed by kZugriff. The last lambda makes each case name the test name.
INSTANTIATE_TEST_SUITE_P(Eingaben, StartModus,
    ::testing::Values(
        StartFall { "NoPasswordsEmptyEntryGetsAllRights", ohneKennwoerter, { "" }, true, "", "", "", {} },
        StartFall {
            "NoPasswordsAnyEntryGetsAllRights", ohneKennwoerter, { "irgendwas" }, true, "", "", "", {} },
        StartFall { "NoPasswordsCloseButtonLogsIn", ohneKennwoerter, { "<Close>" }, true, "", "", "", {} },
        StartFall { "PlainUpperEnteredLower", mitKennwoertern, { "abcd" }, true, "3", "Aushilfe", "", {} },
        StartFall { "PlainUpperEnteredExactly", mitKennwoertern, { "ABCD" }, true, "3", "Aushilfe", "", {} },
        StartFall { "PlainMixedOnlyExactly", mitKennwoertern, { "xyzw", "XyZw" }, true, "4", "Gast", "N",
            { kFalsch } },
        StartFall { "RightsOfTheOperator", mitKennwoertern, { "2222" }, true, "2", "Kasse 1", "   N", {} },
        StartFall { "F8Checks", mitKennwoertern, { "1111<F8>" }, true, "1", "Chefin", "", {} },
        StartFall { "WeiterChecks", mitKennwoertern, { "1111<Weiter>" }, true, "1", "Chefin", "", {} },
        StartFall { "ThreeWrongThenRight", mitKennwoertern, { "a", "b", "c", "2222" }, true, "2", "Kasse 1",
            "   N", { kFalsch, kFalsch, kFalsch } },
        StartFall { "FourthWrongEnds", mitKennwoertern, { "a", "b", "c", "d", "1111" }, false, "", "", "",
            { kFalsch, kFalsch, kFalsch, kFalsch, kZugriff } },
        StartFall { "EmptyEntryIsWrongWhenPasswordsExist", mitKennwoertern, { "", "1111" }, true, "1",
            "Chefin", "", { kFalsch } },
        StartFall { "BlanksNeverMatchAnEmptyPassword", mitKennwoertern, { "   ", "1111" }, true, "1",
            "Chefin", "", { kFalsch } },
        StartFall { "EscapeEndsWithoutABox", mitKennwoertern, { "<Esc>" }, false, "", "", "", {} },
        StartFall {
            "EscapeAfterAFailure", mitKennwoertern, { "x", "<Esc>" }, false, "", "", "", { kFalsch } },
        StartFall { "CloseButtonIsTheLastAttempt", mitKennwoertern, { "<Close>" }, false, "", "", "",
            { kFalsch, kZugriff } },
        StartFall { "CloseButtonAfterOneFailure", mitKennwoertern, { "x", "<Close>" }, false, "", "", "",
            { kFalsch, kFalsch, kZugriff } }),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(Anmeldung, ShowsItsControlsAndMasksThePassword)
{
    // A fixed clock makes the date field predictable, so edDatum can be compared with a fixed text
    // below.
    vdsys::ManualClock uhr(QDateTime(QDate(2024, 3, 7), QTime(8, 0)));
    vdsys::ScopedClock scopedUhr(uhr);
    bool geprueft = false;
    // The callback finds the password field still empty, so it runs before the scripted entry is
    // typed; no box is expected for a right password.
    ASSERT_TRUE(Starte({ "1111" }, 0, "1", [&](QDialog& d) {
        geprueft = true;
        EXPECT_EQ(d.windowTitle(), "Anmeldung");
        QStringList texte;
        for (auto* l : d.findChildren<QLabel*>())
            texte << l->text();
        for (const char* t : { "Datum     :", "Kennwort:", "FISKALY SIGN (TSE)", "Vendaro 2.0" })
            EXPECT_TRUE(texte.contains(t)) << t;
        EXPECT_EQ(d.findChild<QPushButton*>("btWeiter")->text(), "Weiter");
        EXPECT_EQ(d.findChild<QLineEdit*>("edDatum")->text(), "07.03.2024");
        auto* ed = d.findChild<QLineEdit*>("edKennwort");
        EXPECT_EQ(ed->echoMode(), QLineEdit::Password);
        EXPECT_TRUE(ed->text().isEmpty());
        EXPECT_FALSE(d.findChild<QCheckBox*>("cbZentral")->isVisible()); // only for "ZENTRAL"
        EXPECT_TRUE(hau->lMenuActive);
    }));
    // Without this flag, a callback that never ran would let every expectation above pass unseen.
    EXPECT_TRUE(geprueft);
}

// Only the till ZENTRAL shows the box, and it starts checked exactly when offen.txt exists in that
// till's aktuell folder under netz.
TEST_F(Anmeldung, CentralTillBoxFollowsTheMarkerFile)
{
    struct Fall {
        bool marke;
        bool angehakt;
    } faelle[] = { { true, true }, { false, false } };
    for (const auto& f : faelle) {
        SCOPED_TRACE(f.marke ? "with the marker file" : "without the marker file");
        const QString ordner = netz + "ZENTRAL/aktuell/";
        QDir().mkpath(ordner);
        // Removed first, so a marker made by an earlier case cannot leak into the next one.
        QFile::remove(ordner + "offen.txt");
        if (f.marke) {
            QFile datei(ordner + "offen.txt");
            ASSERT_TRUE(datei.open(QIODevice::WriteOnly));
        }
        // The previous case's Escape requested the program end; without the reset, that request
        // would still be set for the next case.
        vdsys::resetProgramEnd();
        Starte({ "<Esc>" }, 0, "ZENTRAL", [&](QDialog& d) {
            auto* box = d.findChild<QCheckBox*>("cbZentral");
            EXPECT_TRUE(box->isVisible());
            EXPECT_EQ(box->text(), "Zentralkasse ohne Daten sammeln");
            EXPECT_EQ(box->isChecked(), f.angehakt);
        });
    }
}

// The box as the user leaves it sets lZentralOhneDaten, not the marker file: the cases pair a
// marker with an unchecked box and a missing marker with a checked one.
TEST_F(Anmeldung, TheCentralTillBoxAsLeftDecidesTheGathering)
{
    struct Fall {
        bool marke;
        bool anhaken;
    } faelle[] = { { true, false }, { false, true }, { true, true } };
    // The central till's closings table, where the start-up opens it after the login.
    QDir().mkpath(lokal + "ZENTRAL/ablage/DSFV_AB");
    // Copied once from till 1 before the loop, since every case logs in and so reaches the opening
    // of this table.
    for (const char* e : { "DSFV_AB.DBF", "DSFV_AB.NSX", "DSFV_AB.SMT" })
        QFile::copy(lokal + "1/ablage/DSFV_AB/" + e, lokal + "ZENTRAL/ablage/DSFV_AB/" + e);
    for (const auto& f : faelle) {
        SCOPED_TRACE(QStringLiteral("Marke %1, angehakt %2").arg(f.marke).arg(f.anhaken).toStdString());
        const QString ordner = netz + "ZENTRAL/aktuell/";
        QDir().mkpath(ordner);
        QFile::remove(ordner + "offen.txt");
        if (f.marke) {
            QFile datei(ordner + "offen.txt");
            ASSERT_TRUE(datei.open(QIODevice::WriteOnly));
        }
        vdsys::resetProgramEnd();
        ASSERT_TRUE(Starte({ "1111" }, 0, "ZENTRAL",
            [&](QDialog& d) { d.findChild<QCheckBox*>("cbZentral")->setChecked(f.anhaken); }));
        EXPECT_EQ(hau->lZentralOhneDaten, f.anhaken);
    }
}

TEST_F(Anmeldung, PlainPasswordBecomesADigestAtTheFirstLogin)
{
    ASSERT_TRUE(Starte({ "1111" }));
    xb::Table& t = dm->tabVariable;
    ASSERT_TRUE(t.active());
    ASSERT_TRUE(t.goTo(1));
    const QString gespeichert = t.asString("KZC");
    EXPECT_TRUE(IstKennwortDigest(gespeichert));
    EXPECT_FALSE(gespeichert.contains("1111"));
    t.goTo(2);
    EXPECT_EQ(RechtsGekuerzt(t.asString("KZC")), "2222"); // not yet used: still plain

    // The digest logs the operator in again.
    boxes.handleDialog([](QDialog& d) { return Tippe(d, { "1111" }); });
    // The change dialog must match the typed 1111 against the stored digest, since the plain text
    // is gone.
    EXPECT_TRUE(Benutzerwechsel());
    EXPECT_EQ(hau->VAR_PERSNAM, "Chefin");
}

// ---- change mode

class Wechsel : public Anmeldung {
protected:
    void SetUp() override
    {
        Anmeldung::SetUp();
        SchreibeBediener(mitKennwoertern());
        // Every change-mode case starts with operator 2 from record 2. Its rights are kept so that
        // later checks can prove a failed change left them as they were.
        ASSERT_TRUE(Starte({ "2222" }));
        ASSERT_EQ(hau->VAR_PERSNAM, "Kasse 1");
        ASSERT_EQ(AngemeldeterBedienerSatz(), 2u);
        vorher = hau->cZugriff;
    }
    QString vorher;

    void ErwarteVorherigenBediener()
    {
        EXPECT_EQ(hau->VAR_BEDNUMMER, "2");
        EXPECT_EQ(hau->VAR_PERSNAM, "Kasse 1");
        EXPECT_EQ(hau->cZugriff, vorher);
        EXPECT_EQ(AngemeldeterBedienerSatz(), 2u);
        EXPECT_FALSE(vdsys::programEndRequested());
    }
};

// Unlike start mode, six wrong entries keep the window open and no kZugriff box follows; closing
// it adds one more kFalsch and leaves operator 2 logged in.
TEST_F(Wechsel, FailuresNeverEndTheProgramAndKeepThePreviousOperator)
{
    bool nochOffen = false;
    boxes.handleDialog([&](QDialog& d) {
        Tippe(d, { "a", "b", "c", "d", "e", "f" });
        nochOffen = d.isVisible();
        return Tippe(d, { "<Close>" });
    });
    ErwarteBoxen(7); // six wrong entries and the last check when the window is closed
    EXPECT_FALSE(Benutzerwechsel());
    EXPECT_TRUE(nochOffen);
    EXPECT_EQ(Texte(), QStringList(7, kFalsch));
    EXPECT_FALSE(hau->lAnmeldESC);
    ErwarteVorherigenBediener();
}

// In change mode, Escape neither closes the window nor changes the operator; the later lower-case
// abcd still logs in operator 3 through its upper-case plain ABCD.
TEST_F(Wechsel, EscapeIsOnlyConsumed)
{
    bool nochOffen = false;
    boxes.handleDialog([&](QDialog& d) {
        Tippe(d, { "<Esc>" });
        nochOffen = d.isVisible();
        ErwarteVorherigenBediener();
        return Tippe(d, { "abcd" });
    });
    EXPECT_TRUE(Benutzerwechsel());
    EXPECT_TRUE(nochOffen);
    EXPECT_TRUE(Texte().isEmpty());
    EXPECT_EQ(hau->VAR_BEDNUMMER, "3");
    EXPECT_EQ(hau->VAR_PERSNAM, "Aushilfe");
    EXPECT_EQ(AngemeldeterBedienerSatz(), 3u);
}

// One wrong entry, then the exact mixed-case password: operator 4's rights N deny right 1, while
// right 4, which operator 2 lacked, is granted.
TEST_F(Wechsel, TheNewOperatorsRightsTakeOver)
{
    boxes.handleDialog([&](QDialog& d) { return Tippe(d, { "x", "XyZw" }); });
    ErwarteBoxen(1);
    EXPECT_TRUE(Benutzerwechsel());
    EXPECT_EQ(hau->VAR_BEDNUMMER, "4");
    EXPECT_EQ(hau->VAR_PERSNAM, "Gast");
    EXPECT_FALSE(HatZugriff(hau->cZugriff, 1));
    EXPECT_TRUE(HatZugriff(hau->cZugriff, 4));
}

TEST_F(Wechsel, ShortRightsStringGrantsEverythingBeyondIt)
{
    // The table is closed while the operators are rewritten and reopened afterwards, so the change
    // login reads the new operator 7.
    dm->tabVariable.close();
    SchreibeBediener({ { "7", "Kurz", "7777", QString(20, 'N') } });
    dm->tabVariable.open();
    boxes.handleDialog([&](QDialog& d) { return Tippe(d, { "7777" }); });
    ASSERT_TRUE(Benutzerwechsel());
    // Twenty N's deny rights 1 to 20; positions past the end of the string count as granted, as
    // checked up to 70.
    for (int recht : { 1, 13, 20 })
        EXPECT_FALSE(HatZugriff(hau->cZugriff, recht)) << recht;
    for (int recht : { 21, 28, 51, 70 })
        EXPECT_TRUE(HatZugriff(hau->cZugriff, recht)) << recht;
}

// ---- the start-up as the program wires it

TEST_F(Anmeldung, StartupOnTheDemoAsksForTheLoginAndEscapeEndsIt)
{
    // Hauptfenster and VerdrahteHauptfenster build and wire the main window as the program does,
    // so Starten itself opens the login.
    inst.Hauptfenster();
    VerdrahteHauptfenster(*hau, *dm);
    QString titel;
    boxes.handleDialog([&](QDialog& d) {
        titel = d.windowTitle();
        return Tippe(d, { "<Esc>" });
    });
    EXPECT_FALSE(hau->Starten());
    // The login is recorded once as a Dialog with the caption TAnForm, while the window title the
    // user sees is Anmeldung.
    ASSERT_EQ(boxes.shown().size(), 1);
    EXPECT_EQ(boxes.shown()[0].kind, vdsys::BoxKind::Dialog);
    EXPECT_EQ(boxes.shown()[0].caption, "TAnForm");
    EXPECT_EQ(titel, "Anmeldung");
    EXPECT_TRUE(hau->lAnmeldESC);
    // Escape at start-up both marks the login as aborted and requests the program end, so Starten
    // returns false.
    EXPECT_TRUE(vdsys::programEndRequested());
    EXPECT_FALSE(dm->tabArtikel.active()); // no table opened after the ending point
}

} // namespace
