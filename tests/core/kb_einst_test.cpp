// The settings dialog on the demo installation: loading, storing only what was changed,
// refusals, the goods-group filter and the box of the command-line parameters.
#include "core/kb_dm.h"
#include "core/kb_einst.h"
#include "core/kb_hau.h"
#include "core/kb_kvardat.h"
#include "core/kb_struktur.h"
#include "core/lib2.h"
#include "demo_installation.h"
#include "support/installation.h"
#include "support/tasten.h"
#include "support/temp_dir.h"
#include "system/config.h"
#include "system/message_service.h"
#include "system/program.h"
#include "xbase/table.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QFile>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTabWidget>
#include <gtest/gtest.h>

using namespace core;

namespace {

// Changes one entry of the dialog the way a user does.
struct Eingabe {
    // art chooses how eingeben changes objekt: typing into a line edit, clicking a check box or
    // radio button, or picking or typing in a combo box.
    enum Art { Text, Haken, Wahl, Radio } art;
    QString objekt;
    // Defaults to empty, so Haken and Radio cases can leave it out.
    QString wert = {}; // Text: typed text; Wahl: entry text (or, for an editable choice, typed text)
};

class Einstellungen : public ::testing::Test {
protected:
    vdtest::TempDir dir;
    vdsys::ScriptedMessageService boxes;
    // Created in SetUp after resetProgramEnd, so boxes receives every box from the moment the demo
    // installation is built.
    std::unique_ptr<vdsys::ScopedMessageService> scoped;
    // inst is built on dir, which is declared before it and so exists first. hau and dm are
    // references into inst, and TearDown releases them while boxes is still in use.
    vdtest::Installation inst { dir.path() };
    std::unique_ptr<Tfokbhau>& hau = inst.hau;
    std::unique_ptr<TdmKasse>& dm = inst.dm;
    const QString &lokal = inst.lokal, &netz = inst.netz, &ordavia = inst.ordavia;

    // resetProgramEnd runs at both the start and the end, so state it resets starts fresh for each
    // test.
    void SetUp() override
    {
        vdsys::resetProgramEnd();
        scoped = std::make_unique<vdsys::ScopedMessageService>(boxes);
        ASSERT_TRUE(inst.Demo());
    }
    void TearDown() override
    {
        hau.reset();
        dm.reset();
        vdsys::resetProgramEnd();
        SetzSprache(QString(), nullptr);
    }
    void starte()
    {
        // Starting must show no box. Tests count box indexes from zero on that basis.
        ASSERT_TRUE(inst.Starten());
        ASSERT_TRUE(boxes.shown().isEmpty());
    }
    // The record as stored, read by a table of its own.
    QByteArray satz()
    {
        // A table of its own reads the file afresh, so the test sees what was stored, apart from
        // any table the program keeps open.
        xb::Table t;
        t.setDatabaseName(lokal);
        t.setTableName("KVARDAT.DBF");
        t.open();
        // Returns an empty array when the table holds no record.
        return t.isEmpty() ? QByteArray() : t.recordBytes();
    }
    QString feld(const QString& name)
    {
        xb::Table t;
        t.setDatabaseName(lokal);
        t.setTableName("KVARDAT.DBF");
        t.open();
        // trimmed removes the spaces that pad dBase character fields to their width.
        return t.asString(name).trimmed();
    }
    // Runs the dialog through the message service; script works on the shown dialog, which
    // shows that many warning boxes.
    void zeige(const std::function<void(Tfokbeinst&)>& script, int warnungen = 0)
    {
        // The handler runs when EinstellungenZeigen hands the dialog to the message service. It
        // shows the dialog, lets script act on it, and returns its result in place of a modal
        // exec. script is captured by reference, which holds because EinstellungenZeigen returns
        // before zeige does.
        boxes.handleDialog([&](QDialog& d) {
            auto& dialog = static_cast<Tfokbeinst&>(d);
            dialog.show();
            script(dialog);
            return dialog.result();
        });
        // Warnings are queued before the dialog opens because they appear while script is running.
        for (int i = 0; i < warnungen; ++i)
            boxes.expectWarning();
        EinstellungenZeigen();
    }
    static void escape(Tfokbeinst& d)
    {
        // The key goes to the focused widget when there is one, as a user's key would; otherwise
        // it goes to the dialog.
        vdtest::SendeTaste(QApplication::focusWidget() ? QApplication::focusWidget() : &d, Qt::Key_Escape);
    }
    template <class W> static W* kind(Tfokbeinst& d, const QString& name)
    {
        // findChild searches all descendants. A missing name is reported as a non-fatal failure,
        // with the name as the message.
        W* w = d.findChild<W*>(name);
        EXPECT_TRUE(w) << name.toStdString();
        return w;
    }
    static void eingeben(Tfokbeinst& d, const Eingabe& e)
    {
        switch (e.art) {
        case Eingabe::Text: {
            auto* ed = kind<QLineEdit>(d, e.objekt);
            // Focus comes first so the dialog sees the entry the way it sees user typing.
            // selectAll followed by insert replaces the old text, and an empty wert clears it.
            ed->setFocus();
            ed->selectAll();
            ed->insert(e.wert);
            break;
        }
        case Eingabe::Haken:
            kind<QCheckBox>(d, e.objekt)->click();
            break;
        case Eingabe::Wahl: {
            auto* c = kind<QComboBox>(d, e.objekt);
            c->setFocus();
            // The prefix match lets a case give just the start of an entry, such as the code
            // before " = ". In an editable combo, text that is no exact entry, such as port "19"
            // or "21", is typed into the edit field instead; otherwise the prefix match must
            // exist.
            const int i = c->findText(e.wert, Qt::MatchStartsWith);
            if (c->isEditable() && c->findText(e.wert) < 0)
                c->setEditText(e.wert);
            else {
                ASSERT_GE(i, 0) << e.wert.toStdString();
                c->setCurrentIndex(i);
            }
            break;
        }
        case Eingabe::Radio:
            kind<QRadioButton>(d, e.objekt)->click();
            break;
        }
    }
};

// Every byte of two records outside one field's bytes.
::testing::AssertionResult GleichAusser(
    const QByteArray& vorher, const QByteArray& nachher, const xb::FieldDef* f)
{
    // The records are compared byte by byte, skipping the bytes of f. With f null, every byte must
    // match.
    if (vorher.size() != nachher.size())
        return ::testing::AssertionFailure() << "record sizes differ";
    for (int i = 0; i < vorher.size(); ++i) {
        if (f && i >= f->offset && i < f->offset + f->width)
            continue;
        if (vorher[i] != nachher[i])
            return ::testing::AssertionFailure() << "byte " << i << " changed";
    }
    return ::testing::AssertionSuccess();
}

// Offsets start at 1 because a dBase record begins with a one-byte deletion flag. Each field
// follows the one before it by that field's width: a first field of width w covers 1..w, and the
// next starts at 1+w. The list is computed once and kept in a static.
const xb::FieldDef* Definition(const QString& name)
{
    static xb::FieldList felder = [] {
        xb::FieldList f = KvardatFelder();
        int offset = 1;
        for (auto& d : f) {
            d.offset = offset;
            offset += d.width;
        }
        return f;
    }();
    // Returns null for an unknown name, and GleichAusser then compares every byte.
    for (const auto& d : felder)
        if (d.name == name)
            return &d;
    return nullptr;
}

TEST_F(Einstellungen, EveryPageLoadsFromTheRecord)
{
    starte();
    zeige([&](Tfokbeinst& d) {
        EXPECT_EQ(d.windowTitle(), "Einstellungen");
        EXPECT_EQ(d.pos(), QPoint(10, 50));
        ASSERT_EQ(d.Seiten()->count(), 4);
        EXPECT_EQ(d.Seiten()->tabText(0), "Einstellungen-1");
        EXPECT_EQ(d.Seiten()->tabText(1), "Einstellungen-2");
        EXPECT_EQ(d.Seiten()->tabText(2), "Hardware - Einstellungen");
        EXPECT_EQ(d.Seiten()->tabText(3), QString::fromUtf8("Kopf-/Fußzeilen"));
        EXPECT_EQ(d.Seiten()->currentIndex(), 3) << "the header and footer page comes first";
        EXPECT_EQ(kind<QLineEdit>(d, "edKASSNR")->text(), "1");
        EXPECT_EQ(kind<QLineEdit>(d, "edFILIALE")->text(), "1");
        EXPECT_EQ(kind<QLineEdit>(d, "edPLI")->text(), "1");
        EXPECT_EQ(kind<QLineEdit>(d, "edKOZ1")->text(), "Demo-Laden Vendaro");
        EXPECT_EQ(kind<QLineEdit>(d, "edKOZ2")->text(), QString::fromUtf8("Marktstraße 1"));
        EXPECT_EQ(kind<QLineEdit>(d, "edFUZ1")->text(), QString::fromUtf8("Vielen Dank für Ihren Einkauf!"));
        EXPECT_EQ(kind<QLineEdit>(d, "edKOZ1")->maxLength(), 40);
        EXPECT_EQ(kind<QLineEdit>(d, "edBARTEXT")->text(), "Bar");
        EXPECT_EQ(kind<QLineEdit>(d, "edZARABTEXT")->text(), "Rabatt");
        EXPECT_EQ(kind<QLineEdit>(d, "edKASKONTO")->text(), "0");
        EXPECT_FALSE(kind<QCheckBox>(d, "cbAUTOSCAN")->isChecked());
        EXPECT_EQ(kind<QComboBox>(d, "coCOMDISP")->currentText(), "0");
        EXPECT_EQ(kind<QComboBox>(d, "coWERBETEXT")->currentText(), "0");
        EXPECT_EQ(
            kind<QComboBox>(d, "coGSCHGRU")->currentData().toString(), "GS"); // the demo's voucher group
        // The receipt number is shown but cannot be edited.
        auto* beleg = kind<QLineEdit>(d, "edBELEGNR");
        EXPECT_EQ(beleg->text(), "1");
        EXPECT_TRUE(beleg->isReadOnly());
        EXPECT_FALSE(beleg->isEnabled());
        EXPECT_TRUE(hau->lMenuActive);
        EXPECT_FALSE(hau->lComboActive);
        // Escape closes an unchanged dialog at once.
        escape(d);
        EXPECT_FALSE(d.isVisible());
    });
    // Closing without changes adds no question or warning, so the dialog is the only entry.
    EXPECT_EQ(boxes.shown().size(), 1); // the dialog itself
}

TEST_F(Einstellungen, EachEntryStoresItsFieldAndNothingElse)
{
    struct Fall {
        const char* name;
        Eingabe eingabe;
        QString feld;
        QString gespeichert;
    };
    // Each case changes exactly one entry. A single click storing "T" means each of these check
    // boxes starts unchecked in the demo record. Combo entries store only their leading code: "6 =
    // ..." stores "6" and "L=Paralleler" stores "L".
    const Fall faelle[] = {
        { "stock journal", { Eingabe::Haken, "cbLBPROT" }, "LBPROT", "T" },
        { "A4 reports", { Eingabe::Haken, "cbFIBUCRLF" }, "FIBUCRLF", "T" },
        { "quick scanning", { Eingabe::Haken, "cbAUTOSCAN" }, "AUTOSCAN", "T" },
        { "keep goods group", { Eingabe::Haken, "cbMERKWGRU" }, "MERKWGRU", "T" },
        { "integrated display", { Eingabe::Haken, "cbIM300" }, "IM300", "T" },
        { "confirm every field", { Eingabe::Haken, "cbPOSENTER" }, "POSENTER", "T" },
        { "storage places", { Eingabe::Haken, "cbMULTIGRU" }, "MULTIGRU", "T" },
        { "printed in order db", { Eingabe::Haken, "cbFORMDRU" }, "FORMDRU", "T" },
        { "duplicate", { Eingabe::Haken, "cbDUPREGUT" }, "DUPREGUT", "T" },
        { "goods report without vouchers", { Eingabe::Haken, "cbWGUOGUT" }, "WGUOGUT", "T" },
        { "turnover by tender", { Eingabe::Haken, "cbZENTKASSE" }, "ZENTKASSE", "T" },
        { "negative stock", { Eingabe::Haken, "cbMINBESTOK" }, "MINBESTOK", "T" },
        { "on-screen keyboard", { Eingabe::Haken, "cbNUMEINGABE" }, "NUMEINGABE", "T" },
        { "delete paid delivery notes", { Eingabe::Haken, "cbLOEBEZLI" }, "LOEBEZLI", "T" },
        { "price list", { Eingabe::Text, "edPLI", "3" }, "PLI", "3" },
        { "entry limit", { Eingabe::Text, "edEINGRENZ", "50" }, "EINGRENZ", "50" },
        { "branch", { Eingabe::Text, "edFILIALE", "Nord" }, "FILIALE", "Nord" },
        { "till identification", { Eingabe::Text, "edKASSNR", "K-2_b" }, "KASSNR", "K-2_b" },
        { "voucher goods group", { Eingabe::Wahl, "coGSCHGRU", "GT" }, "GSCHGRU", "GT" },
        { "search field", { Eingabe::Radio, "rbSuchB" }, "SEARCHFIEL", "B" },
        { "cash account", { Eingabe::Text, "edKASKONTO", "1600" }, "KASKONTO", "1600" },
        { "accounting folder", { Eingabe::Text, "edFIBUPFAD", "/srv/fibu" }, "FIBUPFAD", "/srv/fibu" },
        { "overall discount text", { Eingabe::Text, "edGRABTEXT", "Treuerabatt" }, "GRABTEXT",
            "Treuerabatt" },
        { "bank", { Eingabe::Text, "edBANKNAME", "Sparkasse" }, "BANKNAME", "Sparkasse" },
        { "bank code", { Eingabe::Text, "edBLZ", "12345678" }, "BLZ", "12345678" },
        { "account", { Eingabe::Text, "edKTO", "987654" }, "KTO", "987654" },
        { "cash text", { Eingabe::Text, "edBARTEXT", "Bargeld" }, "BARTEXT", "Bargeld" },
        { "EC text", { Eingabe::Text, "edSCHECKTEXT", "EC-Karte" }, "SCHECKTEXT", "EC-Karte" },
        { "card text", { Eingabe::Text, "edKARTETEXT", "Kredit" }, "KARTETEXT", "Kredit" },
        { "voucher text", { Eingabe::Text, "edGUTTEXT", "Gutsch." }, "GUTTEXT", "Gutsch." },
        { "rest discount text", { Eingabe::Text, "edZARABTEXT", "Restrab." }, "ZARABTEXT", "Restrab." },
        { "display port", { Eingabe::Wahl, "coCOMDISP", "3" }, "COMDISP", "3" },
        { "display type Toshiba", { Eingabe::Wahl, "coDISPTYP", "6 = Toshiba WILLPOS C10" }, "DISPTYP", "6" },
        { "advert text", { Eingabe::Text, "edKDZEILE1", "Heute Angebote" }, "KDZEILE1", "Heute Angebote" },
        { "advert after", { Eingabe::Wahl, "coWERBETEXT", "60" }, "WERBETEXT", "60" },
        { "scroll speed", { Eingabe::Wahl, "coDISPVERZ", "150" }, "DISPVERZ", "150" },
        { "scanner port", { Eingabe::Wahl, "coCOMSCANNER", "2" }, "COMSCANNER", "2" },
        { "printer port", { Eingabe::Wahl, "coCOMDRUCKER", "1" }, "COMDRUCKER", "1" },
        { "parallel printer", { Eingabe::Wahl, "coDRUCKONCL", "L=Paralleler" }, "DRUCKONCL", "L" },
        { "printer type", { Eingabe::Wahl, "coDRUTYP", "4=Drucker parallel" }, "DRUTYP", "4" },
        { "columns", { Eingabe::Text, "edDRUSPALTEN", "42" }, "DRUSPALTEN", "42" },
        { "back line feed", { Eingabe::Text, "edDRUBLF", "1B6B" }, "DRUBLF", "1B6B" },
        { "back line feeds", { Eingabe::Text, "edDRUBLFANZ", "2" }, "DRUBLFANZ", "2" },
        { "line feeds", { Eingabe::Text, "edDRULFANZ", "5" }, "DRULFANZ", "5" },
        { "drawer port", { Eingabe::Wahl, "coCOMLADE", "4" }, "COMLADE", "4" },
        { "drawer type", { Eingabe::Wahl, "coSCHUBTYP", "T" }, "SCHUBTYP", "T" },
        { "drawer pulse", { Eingabe::Wahl, "coLADEVERZ", "500" }, "LADEVERZ", "500" },
        { "terminal port", { Eingabe::Wahl, "coCOMLADE2", "7" }, "COMLADE2", "7" },
        { "typed port", { Eingabe::Wahl, "coCOMLADE2", "19" }, "COMLADE2", "19" },
        { "header logo", { Eingabe::Text, "edKOZ4", "LOGO" }, "KOZ4", "LOGO" },
        { "last header", { Eingabe::Text, "edKOZ7", "Tel. 0123" }, "KOZ7", "Tel. 0123" },
        { "footer", { Eingabe::Text, "edFUZ3", "Bis bald" }, "FUZ3", "Bis bald" },
    };
    starte();
    // The cases run in order on one record, and each leaves its change in place. vorher is read
    // again for every case, so earlier changes count as unchanged bytes.
    for (const Fall& f : faelle) {
        SCOPED_TRACE(f.name);
        const QByteArray vorher = satz();
        zeige([&](Tfokbeinst& d) {
            eingeben(d, f.eingabe);
            escape(d); // Escape keeps what was typed: it is stored when the dialog closes
            EXPECT_FALSE(d.isVisible());
        });
        EXPECT_EQ(feld(f.feld), f.gespeichert);
        EXPECT_TRUE(GleichAusser(vorher, satz(), Definition(f.feld)));
    }
    // Every scripted answer has been used.
    EXPECT_EQ(boxes.pendingAnswers(), 0);
}

TEST_F(Einstellungen, ClosingUnchangedWritesNothingAndKeepsOthersWrites)
{
    starte();
    const QByteArray vorher = satz();
    // Accepting an unchanged dialog writes nothing; the record's bytes stay identical.
    zeige([&](Tfokbeinst& d) { d.accept(); });
    EXPECT_EQ(satz(), vorher);

    // While the dialog is open the posting engine counts on; the dialog does not take it back.
    zeige([&](Tfokbeinst& d) {
        // Another table writes the counters while the dialog is open. The dialog then writes only
        // the field that changed (PLI), so the counters written in the meantime survive.
        xb::Table anderer;
        anderer.setDatabaseName(lokal);
        anderer.setTableName("KVARDAT.DBF");
        anderer.open();
        anderer.edit();
        anderer.setNumber("BELEGNR", 77);
        anderer.setNumber("INPROGRESS", 76);
        anderer.setNumber("ERECHNR", 5);
        anderer.post();
        anderer.close();
        eingeben(d, { Eingabe::Text, "edPLI", "2" });
        escape(d);
    });
    EXPECT_EQ(feld("BELEGNR"), "77");
    EXPECT_EQ(feld("INPROGRESS"), "76");
    EXPECT_EQ(feld("ERECHNR"), "5");
    EXPECT_EQ(feld("PLI"), "2");
}

TEST_F(Einstellungen, RefusedValuesAreNamedAndNothingIsStored)
{
    struct Fall {
        const char* name;
        Eingabe eingabe;
        int seite;
        QString meldung;
    };
    const QString modus
        = QString::fromUtf8("Die Kassen-Identifikation \"%1\" ist der Name einer Betriebsart des "
                            "Programms und kann nicht als Kassennummer gespeichert werden.");
    const QString ungueltig = QString::fromUtf8("Die Kassen-Identifikation \"%1\" ist ungültig: erlaubt sind "
                                                "1 bis 10 Buchstaben (A-Z), Ziffern, '-' und '_'.");
    // seite is the tab that must be shown after the refusal: 0 for the till identification, 1 for
    // the cash account, 2 for the hardware entries.
    const Fall faelle[] = {
        { "central mode", { Eingabe::Text, "edKASSNR", "ZENTRAL" }, 0, modus.arg("ZENTRAL") },
        { "branch closing mode", { Eingabe::Text, "edKASSNR", "Filab" }, 0, modus.arg("Filab") },
        { "till id with a slash", { Eingabe::Text, "edKASSNR", "1/../x" }, 0, ungueltig.arg("1/../x") },
        { "till id emptied", { Eingabe::Text, "edKASSNR", "" }, 0, ungueltig.arg("") },
        { "port 21", { Eingabe::Wahl, "coCOMDISP", "21" }, 2,
            QString::fromUtf8(
                "Kassendisplay - Serielle Schnittstelle: 21 liegt außerhalb des erlaubten Bereichs. "
                "Bitte geben Sie eine Zahl von 0 bis 20 ein (0 = kein Gerät).") },
        { "negative port", { Eingabe::Wahl, "coCOMLADE", "-1" }, 2,
            QString::fromUtf8(
                "Schnittstelle Schublade: -1 liegt außerhalb des erlaubten Bereichs. Bitte geben Sie "
                "eine Zahl von 0 bis 20 ein (0 = kein Gerät).") },
        { "port as text", { Eingabe::Wahl, "coCOMDRUCKER", "COM1" }, 2,
            QString::fromUtf8(
                "Drucker - Schnittstelle: \"COM1\" ist keine ganze Zahl. Bitte geben Sie eine Zahl von "
                "0 bis 20 ein (0 = kein Gerät).") },
        { "negative columns", { Eingabe::Text, "edDRUSPALTEN", "-5" }, 2,
            QString::fromUtf8(
                "Spalten je Zeile: -5 liegt außerhalb des erlaubten Bereichs. Bitte geben Sie eine "
                "Zahl von 0 bis 99999999 ein.") },
        { "fractional count", { Eingabe::Text, "edDRUBLFANZ", "1,5" }, 2,
            QString::fromUtf8("Anzahl BLF: \"1,5\" ist keine ganze Zahl. Bitte geben Sie eine Zahl von 0 bis "
                              "99999999 ein.") },
        { "negative pulse", { Eingabe::Wahl, "coLADEVERZ", "-300" }, 2,
            QString::fromUtf8(
                "Verzögerung in Millisekunden: -300 liegt außerhalb des erlaubten Bereichs. Bitte "
                "geben Sie eine Zahl von 0 bis 99999999 ein.") },
        { "negative account", { Eingabe::Text, "edKASKONTO", "-1600" }, 1,
            QString::fromUtf8(
                "Kassenkonto für Fibu: -1600 liegt außerhalb des erlaubten Bereichs. Bitte geben Sie "
                "eine Zahl von 0 bis 99999999 ein.") },
    };
    starte();
    for (const Fall& f : faelle) {
        SCOPED_TRACE(f.name);
        const QByteArray vorher = satz();
        // The case's dialog will be at index gezeigt and its warning at gezeigt + 1.
        const int gezeigt = int(boxes.shown().size());
        zeige(
            [&](Tfokbeinst& d) {
                eingeben(d, { Eingabe::Text, "edPLI", "9" }); // a valid change beside the refused one
                // Starting on page 3 makes the switch to the refused value's page observable.
                d.Seiten()->setCurrentIndex(3);
                eingeben(d, f.eingabe);
                escape(d);
                EXPECT_TRUE(d.isVisible()) << "a refused value keeps the dialog open";
                EXPECT_EQ(d.Seiten()->currentIndex(), f.seite) << "its page is shown";
                EXPECT_EQ(satz(), vorher) << "nothing is stored while a value is refused";
                // The user sets the entry back and leaves.
                QWidget* w = d.findChild<QWidget*>(f.eingabe.objekt);
                if (auto* ed = qobject_cast<QLineEdit*>(w))
                    ed->setText(f.eingabe.objekt == "edKASSNR" ? "1" : "0");
                else if (auto* c = qobject_cast<QComboBox*>(w))
                    c->setEditText(f.eingabe.objekt == "coLADEVERZ" ? "0" : "0");
                escape(d);
                EXPECT_FALSE(d.isVisible());
            },
            1);
        // Each case adds two boxes, the dialog and one warning. The warning names the field's
        // label and the refused text.
        ASSERT_EQ(boxes.shown().size(), gezeigt + 2);
        EXPECT_EQ(boxes.shown()[gezeigt + 1].caption, "Einstellungen");
        EXPECT_EQ(boxes.shown()[gezeigt + 1].text, f.meldung);
        // After the correction the valid change is stored, and KASSNR keeps its demo value of 1.
        EXPECT_EQ(feld("PLI"), "9");
        EXPECT_EQ(feld("KASSNR"), "1");
        // Back to the start for the next case.
        zeige([&](Tfokbeinst& d) {
            eingeben(d, { Eingabe::Text, "edPLI", "1" });
            d.accept();
        });
    }
}

// The card terminal's password lives in the settings file, not in KVARDAT: a masked entry on the
// hardware page; a wrong one is named and nothing is stored; a right one changes only its own
// line of the file and is what the program uses from then on.
TEST_F(Einstellungen, TheTerminalPasswordIsAMaskedEntryStoredInTheSettingsFile)
{
    // The settings file lies in the test folder. Its comment line, blank line and other section
    // must survive the store byte for byte.
    const QString ini = dir.path() + "/vendaro.ini";
    const QByteArray inhalt = "; Kasse 1, eingerichtet von Hand\n[devices]\ncom_folder=/tmp/com\n"
                              "terminal_password=000000\n\n[tse]\nlog_folder=/tmp/klog\n";
    auto datei = [&] {
        QFile f(ini);
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    };
    {
        QFile f(ini);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(inhalt);
    }
    // This file is loaded and made the active configuration, so the dialog reads the password from
    // it and writes it back there.
    vdsys::ScopedConfig config(vdsys::Config::load(ini));
    starte();
    // All of these are refused: five or seven digits, a letter, a leading space, an empty entry,
    // and six characters that are not the digits 0 to 9. Only exactly six digits 0 to 9 pass.
    const QString falsch[] = { "12345", "1234567", "12a456", " 12345", "", QString::fromUtf8("١٢٣٤٥٦") };
    for (const QString& f : falsch) {
        SCOPED_TRACE(f.toStdString());
        const QByteArray vorher = satz();
        const int gezeigt = int(boxes.shown().size());
        zeige(
            [&](Tfokbeinst& d) {
                auto* ed = kind<QLineEdit>(d, "edTerminalPasswort");
                ASSERT_TRUE(ed);
                EXPECT_EQ(ed->echoMode(), QLineEdit::Password);
                EXPECT_FALSE(ed->displayText().contains("000000"));
                eingeben(d, { Eingabe::Text, "edPLI", "9" }); // a valid change beside the refused one
                d.Seiten()->setCurrentIndex(3);
                eingeben(d, { Eingabe::Text, "edTerminalPasswort", f });
                // For the empty case "x" is checked instead, because every string contains the
                // empty string.
                EXPECT_FALSE(ed->displayText().contains(f.isEmpty() ? "x" : f));
                escape(d);
                EXPECT_TRUE(d.isVisible()) << "a refused password keeps the dialog open";
                EXPECT_EQ(d.Seiten()->currentIndex(), 2) << "the hardware page is shown";
                EXPECT_EQ(satz(), vorher) << "nothing is stored while the password is refused";
                EXPECT_EQ(datei(), inhalt);
                // Putting the old password back counts as no change, so the file is not written;
                // the check after the dialog confirms this.
                ed->setText("000000");
                eingeben(d, { Eingabe::Text, "edPLI", "1" });
                escape(d);
                EXPECT_FALSE(d.isVisible());
            },
            1);
        ASSERT_EQ(boxes.shown().size(), gezeigt + 2);
        EXPECT_EQ(boxes.shown()[gezeigt + 1].caption, "Einstellungen");
        EXPECT_EQ(boxes.shown()[gezeigt + 1].text,
            "Passwort EC-Terminal: das Passwort muss aus genau 6 Ziffern (0 bis 9) bestehen.");
        EXPECT_EQ(datei(), inhalt) << "an unchanged password is not written";
    }
    // A right one: its line changes, every other byte of the file stays, KVARDAT is not touched.
    const QByteArray vorher = satz();
    zeige([&](Tfokbeinst& d) {
        eingeben(d, { Eingabe::Text, "edTerminalPasswort", "135790" });
        escape(d);
        EXPECT_FALSE(d.isVisible());
    });
    // Only the password line differs, and the value is now written in quotes. The comment, the
    // other keys and the blank line are kept as they were.
    EXPECT_EQ(datei(),
        QByteArray("; Kasse 1, eingerichtet von Hand\n[devices]\ncom_folder=/tmp/com\n"
                   "terminal_password=\"135790\"\n\n[tse]\nlog_folder=/tmp/klog\n"));
    EXPECT_EQ(satz(), vorher);
    // The active configuration holds the new value at once, and reloading the file gives the same
    // value with no problems reported.
    EXPECT_EQ(vdsys::activeConfig().text(vdsys::Setting::DevicesTerminalPassword), "135790");
    EXPECT_EQ(vdsys::Config::load(ini).text(vdsys::Setting::DevicesTerminalPassword), "135790");
    EXPECT_TRUE(vdsys::Config::load(ini).problems().isEmpty());
    // No box ever showed it.
    for (const auto& b : boxes.shown())
        EXPECT_FALSE(b.text.contains("135790")) << b.text.toStdString();
    // Shown masked the next time.
    zeige([&](Tfokbeinst& d) {
        auto* ed = kind<QLineEdit>(d, "edTerminalPasswort");
        ASSERT_TRUE(ed);
        EXPECT_EQ(ed->echoMode(), QLineEdit::Password);
        EXPECT_FALSE(ed->displayText().contains("135790"));
        escape(d);
    });
}

TEST_F(Einstellungen, EmptyRecordIsCreated)
{
    // The demo's KVARDAT is replaced with an empty table of the same fields. The dialog shows
    // empty entries and, on accept, adds one record, so the table then holds exactly one.
    xb::Table::createTable(lokal + "KVARDAT.DBF", KvardatFelder());
    starte();
    zeige([&](Tfokbeinst& d) {
        EXPECT_EQ(kind<QLineEdit>(d, "edKASSNR")->text(), "");
        eingeben(d, { Eingabe::Text, "edKASSNR", "3" });
        d.accept();
    });
    xb::Table t;
    t.setDatabaseName(lokal);
    t.setTableName("KVARDAT.DBF");
    t.open();
    EXPECT_EQ(t.recordCount(), 1u);
    EXPECT_EQ(t.asString("KASSNR").trimmed(), "3");
}

TEST_F(Einstellungen, GoodsGroupChoiceFiltersTheCodeListOnlyWhileOpen)
{
    starte();
    // Focusing the goods-group combo filters this table, and closing the dialog must remove that
    // filter again.
    xb::Table& vari = dm->VariTable;
    ASSERT_TRUE(vari.active());
    ASSERT_FALSE(vari.filtered());
    zeige([&](Tfokbeinst& d) {
        auto* gruppe = kind<QComboBox>(d, "coGSCHGRU");
        d.Seiten()->setCurrentIndex(0);
        gruppe->setFocus();
        EXPECT_TRUE(vari.filtered());
        QStringList codes;
        for (int i = 0; i < gruppe->count(); ++i)
            codes << gruppe->itemData(i).toString();
        EXPECT_EQ(codes, QStringList({ "", "BR", "GE", "GS", "GT", "HW", "OB", "SW" }));
        // An entry's text is the code padded with spaces, followed by the group's name. Its data
        // is the code alone, and the first entry's code is empty.
        EXPECT_EQ(gruppe->itemText(4), QString::fromUtf8("GT   Getränke"));
        // Index 6 is "OB", and the code is what gets stored, not the entry's text.
        gruppe->setCurrentIndex(6);
        escape(d);
    });
    EXPECT_FALSE(vari.filtered());
    EXPECT_EQ(vari.filter(), "");
    EXPECT_EQ(feld("GSCHGRU"), "OB");
    // Every type is visible again.
    int zeilen = 0;
    for (vari.first(); !vari.eof(); vari.next())
        ++zeilen;
    EXPECT_GT(zeilen, 6);
}

TEST_F(Einstellungen, InfoButtonShowsTheParameters)
{
    starte();
    // These are set after starting, so the info box shows them.
    hau->VAR_TEMPPFAD = "/tmp/vd";
    hau->VAR_CL = "client-7";
    zeige(
        [&](Tfokbeinst& d) {
            d.Seiten()->setCurrentIndex(1);
            // The button shows an information box, and the dialog stays open.
            kind<QPushButton>(d, "btInfo")->click();
            EXPECT_TRUE(d.isVisible());
            d.accept();
        },
        1);
    ASSERT_EQ(boxes.shown().size(), 2);
    EXPECT_EQ(boxes.shown()[1].caption, QString::fromUtf8("Übergabeparameter"));
    // Each line ends with CR LF. The labels (1) to (9) are followed by two spaces, and (10) to
    // (12) by one. Here (1) to (3) are the installation's folders, (4) is "1", (5) to (12) are
    // empty, and T and C are the two values set above.
    const QString crlf = "\r\n";
    EXPECT_EQ(boxes.shown()[1].text,
        "(1)  " + lokal + crlf + "(2)  " + netz + crlf + "(3)  " + ordavia + crlf + "(4)  1" + crlf + "(5)  "
            + crlf + "(6)  " + crlf + "(7)  " + crlf + "(8)  " + crlf + "(9)  " + crlf + "(10) " + crlf
            + "(11) " + crlf + "(12) " + crlf + "(T)  /tmp/vd" + crlf + "(C)  client-7" + crlf);
}

TEST_F(Einstellungen, RefusedWhileTheTillIsOpen)
{
    starte();
    // With the till open, EinstellungenZeigen shows only a warning and no dialog.
    hau->lKasseOpen = true;
    boxes.expectWarning();
    EinstellungenZeigen();
    ASSERT_EQ(boxes.shown().size(), 1);
    EXPECT_EQ(boxes.shown()[0].kind, vdsys::BoxKind::Warning) << "no dialog";
}

TEST_F(Einstellungen, EnterMovesTheFocusAndDoesNotClose)
{
    starte();
    zeige([&](Tfokbeinst& d) {
        d.Seiten()->setCurrentIndex(3);
        auto* koz1 = kind<QLineEdit>(d, "edKOZ1");
        koz1->setFocus();
        // Lets the focus change take effect before the key is sent.
        QApplication::processEvents();
        // Return in a line edit moves the focus to the next entry instead of accepting the dialog.
        vdtest::SendeTaste(koz1, Qt::Key_Return);
        EXPECT_TRUE(d.isVisible());
        EXPECT_EQ(QApplication::focusWidget(), kind<QLineEdit>(d, "edKOZ2"));
        d.accept();
    });
}

} // namespace
