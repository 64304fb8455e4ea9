// The closing run: check, upload, state, closings record, closing number, pending closings,
// error log, correction mode. The service is a double that scripts its answers.

#include "abschluss_fixture.h"

#include <QDialog>
#include <QFileInfo>
#include <QLineEdit>

namespace {

using namespace closing;
using abtest::AbschlussUmgebung;
using abtest::DienstDouble;

// With COMPLETED as the first scripted state, the run stores closing number 1 and the counter
// moves on to 2. Its record spans receipts 1 to 2 and is dated from the file name's date part.
TEST(Kassenabschluss, CompletedWirdErfasstUndNummerSteigt)
{
    AbschlussUmgebung u;
    u.dienst.zustaende = { "COMPLETED" };
    Kassenabschluss a(u.dienst);
    // The collected messages are streamed into the failure output, so a failed run shows why.
    EXPECT_TRUE(a.ErstelleAbschluss("20240305_080000")) << u.meldungen().join("\n").toStdString();
    // The double records each call in order: the sign-in, the upload with closing number 1, then
    // one status read for exp-1. The stored record keeps that same id in DSFINID.
    EXPECT_EQ(u.dienst.aufrufe, (QStringList { "Anmelden", "Senden 1", "Status exp-1" }));
    // The clock double lists each wait in milliseconds. A single 5000 entry means exactly one
    // status read was needed.
    EXPECT_EQ(u.uhr.waits(), QList<int> { 5000 });
    EXPECT_EQ(u.Abschlussnummer(), 2);
    xb::Table& ab = u.dm->tabAb;
    ASSERT_TRUE(core::OeffneTabellen({ &ab }, true));
    ab.first();
    EXPECT_EQ(ab.asNumber("ABSCHLNR"), 1);
    EXPECT_EQ(ab.asString("DSFINID").trimmed(), "exp-1");
    EXPECT_EQ(ab.asString("FNAME").trimmed(), "20240305_080000");
    EXPECT_EQ(ab.asNumber("BELVON"), 1);
    EXPECT_EQ(ab.asNumber("BELBIS"), 2);
    // The date 5 March 2024 matches the date part 20240305 of the name passed to
    // ErstelleAbschluss.
    EXPECT_EQ(ab.asDate("STDATUM"), QDate(2024, 3, 5));
    EXPECT_EQ(ab.asString("KASSNR").trimmed(), "1");
}

TEST(Kassenabschluss, VollerTagBestehtDiePruefungUndGehtHinaus)
{
    // Here the environment is built with false and filled through VollerTag. The built texts stay
    // readable through Texte() after the run.
    AbschlussUmgebung u(false);
    u.VollerTag();
    u.dienst.zustaende = { "COMPLETED" };
    Kassenabschluss a(u.dienst);
    EXPECT_TRUE(a.ErstelleAbschluss("20240305_080000")) << u.meldungen().join("\n").toStdString();
    EXPECT_EQ(a.Texte().transaktionen, 8);
    // The voucher redemption goes out under VAT id 6 and the booked difference under id 5, both as
    // negative amounts.
    EXPECT_TRUE(a.Texte().cBC.contains("{\"type\": \"MehrzweckgutscheinEinloesung\",\"amounts_per_vat_id\":[{"
                                       "\"vat_definition_export_id\": 6,\"incl_vat\": -5.00,"));
    EXPECT_TRUE(a.Texte().cBC.contains("{\"type\": \"DifferenzSollIst\",\"amounts_per_vat_id\":[{"
                                       "\"vat_definition_export_id\": 5,\"incl_vat\": -0.50,"));
}

// PENDING still counts as success. The double is asked to note exp-1 under DSFV_AB, and the
// closing record is written all the same.
TEST(Kassenabschluss, PendingWirdVorgemerkt)
{
    AbschlussUmgebung u;
    u.dienst.zustaende = { "PENDING" };
    Kassenabschluss a(u.dienst);
    EXPECT_TRUE(a.ErstelleAbschluss("20240305_080000"));
    EXPECT_TRUE(u.dienst.aufrufe.contains("Vormerken DSFV_AB exp-1"));
    EXPECT_EQ(u.AbSaetze(), 1);
}

// Empty states count as not read. The third read gives WORKING, which ends the polling, and each
// read is preceded by its own 5000 ms wait.
TEST(Kassenabschluss, ZustandDreimalFuenfSekundenAuseinander)
{
    AbschlussUmgebung u;
    u.dienst.zustaende = { "", "", "WORKING" };
    Kassenabschluss a(u.dienst);
    EXPECT_TRUE(a.ErstelleAbschluss("20240305_080000"));
    EXPECT_EQ(u.uhr.waits(), (QList<int> { 5000, 5000, 5000 }));
    EXPECT_EQ(a.Zustand(), "WORKING");
}

// With no scripted states, all three reads come back empty. The run fails with one warning, the
// counter stays at 1 and no record is written.
TEST(Kassenabschluss, ZustandNieGelesenGiltAlsFehlschlag)
{
    AbschlussUmgebung u;
    u.boxen.expectWarning();
    Kassenabschluss a(u.dienst);
    EXPECT_FALSE(a.ErstelleAbschluss("20240305_080000"));
    EXPECT_EQ(u.uhr.waits().size(), 3);
    EXPECT_EQ(u.Abschlussnummer(), 1);
    EXPECT_EQ(u.AbSaetze(), 0);
}

// An ERROR state fails the run with a single warning naming the status. The service's answer is
// written to dsfError.log.
TEST(Kassenabschluss, ErrorSchreibtDsfErrorLogNurFuerDenBesitzer)
{
    AbschlussUmgebung u;
    u.dienst.zustaende = { "ERROR" };
    u.boxen.expectWarning();
    Kassenabschluss a(u.dienst);
    EXPECT_FALSE(a.ErstelleAbschluss("20240305_080000"));
    EXPECT_EQ(u.meldungen(),
        QStringList {
            "Kasse: ACHTUNG! Abschluß für das Finanzamt konnte nicht erstellt werden! Die Datenübermittlung "
            "schlug fehl (Status: ERROR)! Kontaktieren Sie Ihre Hotline!" });
    QFile log(u.hau->VAR_TEMPPFAD + "dsfError.log");
    ASSERT_TRUE(log.open(QIODevice::ReadOnly));
    // The log holds the answer as CRLF-separated lines, starting with a line break.
    EXPECT_EQ(QString::fromUtf8(log.readAll()),
        "\r\n{\"state\": \"ERROR\"\r\n     ,\"error\":\r\n     {\"code\": 1\r\n          }\r\n     }\r\n");
    // Masking with the group and other bits must give the empty set, so only the owner may read or
    // write the log.
    EXPECT_EQ(
        log.permissions() & (QFile::ReadGroup | QFile::ReadOther | QFile::WriteGroup | QFile::WriteOther),
        QFile::Permissions());
    // After a failed run the counter is not advanced.
    EXPECT_EQ(u.Abschlussnummer(), 1);
}

TEST(Kassenabschluss, UploadFehlgeschlagenLeererZustand)
{
    AbschlussUmgebung u;
    // A failed upload leaves no status to read. The message shows an empty status, and no wait is
    // recorded.
    u.dienst.sendenOk = false;
    u.boxen.expectWarning();
    Kassenabschluss a(u.dienst);
    EXPECT_FALSE(a.ErstelleAbschluss("20240305_080000"));
    EXPECT_TRUE(u.meldungen().value(0).contains("(Status: )!"));
    EXPECT_EQ(u.uhr.waits().size(), 0);
}

// A protocol row left ACTIVE without an end time gets ENDZEIT filled in and PROCDATA set to
// "Unbekannter Fehler". Its transaction carries that text as error_message.
TEST(Kassenabschluss, ProtOhneEndzeitWirdErgaenzt)
{
    AbschlussUmgebung u;
    u.geld(3, "Einnahme", "Bar", 5.95);
    u.zeile(3, 1, 5.95);
    u.prot(3, "ACTIVE", "");
    u.dienst.zustaende = { "COMPLETED" };
    Kassenabschluss a(u.dienst);
    EXPECT_TRUE(a.ErstelleAbschluss("20240305_080000")) << u.meldungen().join("\n").toStdString();
    xb::Table& p = u.dm->tabProt;
    p.setTag("beleg");
    // The "beleg" key is the receipt number right-aligned in ten characters, so 3 is sought as
    // nine spaces followed by "3".
    ASSERT_TRUE(p.seek(QString("%1").arg(3, 10)));
    EXPECT_EQ(p.asString("ENDZEIT").trimmed(), "1709633000");
    EXPECT_EQ(p.memoText("PROCDATA"), "Unbekannter Fehler");
    EXPECT_TRUE(a.Texte().cTrans.contains("\"security\":{\"error_message\": \"Unbekannter Fehler\"}}"));
}

// A correction run signs in, deletes the old export alt-7 and only then sends. It replaces the
// stored record instead of adding one.
TEST(Kassenabschluss, KorrekturLoeschtErstNachBestandenerPruefung)
{
    AbschlussUmgebung u;
    u.dienst.zustaende = { "COMPLETED", "COMPLETED" };
    {
        Kassenabschluss a(u.dienst);
        ASSERT_TRUE(a.ErstelleAbschluss("20240305_080000"));
    }
    ASSERT_TRUE(core::OeffneTabellen({ &u.dm->tabAb }, true));
    u.dm->tabAb.first();
    u.dienst.aufrufe.clear();
    Kassenabschluss k(u.dienst);
    k.lKorr = true;
    k.lKennwortGeprueft = true;
    // The stored record's number tells the correction run which record it replaces.
    k.nKorrRec = u.dm->tabAb.recNo();
    k.cKorrLoeschId = "alt-7";
    // lKennwortGeprueft is already set, so no password dialog is expected.
    EXPECT_TRUE(k.ErstelleAbschluss("20240305_080000"));
    EXPECT_EQ(u.dienst.aufrufe, (QStringList { "Anmelden", "Loeschen alt-7", "Senden 1", "Status exp-1" }));
    EXPECT_EQ(u.Abschlussnummer(), 2); // a correction sends the stored number again
    EXPECT_EQ(u.AbSaetze(), 1);
}

// The check fails during correction, so neither the delete nor the upload is called. The old
// export stays with the service.
TEST(Kassenabschluss, KorrekturMitFalscherPruefungLoeschtNichts)
{
    AbschlussUmgebung u;
    u.dienst.zustaende = { "COMPLETED" };
    {
        Kassenabschluss a(u.dienst);
        ASSERT_TRUE(a.ErstelleAbschluss("20240305_080000"));
    }
    ASSERT_TRUE(core::OeffneTabellen({ &u.dm->tabAb }, true));
    u.dm->tabAb.first();
    // A money record without its transaction: the payments no longer add up.
    u.geld(9, "Einnahme", "Bar", 1);
    u.dienst.aufrufe.clear();
    u.boxen.expectWarning(); // the check's box
    u.boxen.expectWarning(); // the closing's box
    Kassenabschluss k(u.dienst);
    k.lKorr = true;
    k.lKennwortGeprueft = true;
    k.nKorrRec = u.dm->tabAb.recNo();
    k.cKorrLoeschId = "alt-7";
    EXPECT_FALSE(k.ErstelleAbschluss("20240305_080000"));
    // Only the sign-in was recorded, which places the check after signing in and before the
    // delete.
    EXPECT_EQ(u.dienst.aufrufe, QStringList { "Anmelden" });
}

// The day is read from the tables. There is a customer row, a failed sign-in as receipt 0, an
// invoice paid at the till as receipt 3, and a bon with a 10 % receipt discount as receipt 4.
TEST(Kassenabschluss, TagAusDenTabellen)
{
    AbschlussUmgebung u;
    {
        // The customer of the invoice.
        const QString ordner = u.dir.path() + "/ordavia/daten/";
        xb::Table::createTable(ordner + "KUNDEN.DBF",
            { xb::field("KDNR", 'N', 10), xb::field("SORT", 'C', 15), xb::field("SORTNR", 'C', 20),
                xb::field("PLZ", 'C', 10), xb::field("ORT", 'C', 40), xb::field("GRU", 'C', 3),
                xb::field("KDKARTE", 'C', 20), xb::field("LAND", 'C', 3), xb::field("ILNK", 'C', 20) },
            { xb::TagDef { "SORTNR", "UPPER(SORTNR)", {}, false } });
        xb::Table k;
        k.setDatabaseName(ordner);
        k.setTableName("KUNDEN.DBF");
        k.setTagDefs({ xb::TagDef { "SORTNR", "UPPER(SORTNR)", {}, false } });
        k.open();
        k.append();
        k.setNumber("KDNR", 101);
        // The quotes in SORT are dropped in the buyer name, which comes out as MÜLLER ANNA.
        k.setString("SORT", "MÜLLER \"ANNA\"");
        k.setString("SORTNR", "101");
        k.post();
        k.close();
    }
    // A failed sign-in, an invoice paid at the till and a line under a receipt discount.
    u.prot(0, "ERROR");
    xb::Table& t = u.dm->tabTag;
    t.append();
    t.setNumber("BELEGNR", 3);
    t.setString("ART", "Rechbez");
    t.setString("BEZ", "Rechnung 4711");
    // KDNR 101 links the line to the customer row, which becomes buyer_export_id "101".
    t.setString("KDNR", "101");
    t.setNumber("RECHNR", 4711);
    t.setNumber("MENGE", 1);
    t.setNumber("VK", 50);
    t.setDate("DAT", QDate(2024, 3, 5));
    t.setString("ZEIT", "11:00:00");
    t.post();
    u.geld(3, "Einnahme", "Bar", 50);
    u.prot(3);
    t.append();
    t.setNumber("BELEGNR", 4);
    t.setString("ART", "Bon");
    t.setString("ISBN", "10001");
    t.setNumber("MENGE", 1);
    t.setNumber("VK", 9.99);
    // GRAB 10 takes 10 % off 9.99, giving 8.991 and so 8.99. At 19 % that splits into 8.99 / 1.19
    // = 7.55 net and 1.44 VAT.
    t.setNumber("GRAB", 10);
    t.setNumber("MWSTSATZ", 19);
    t.setDate("DAT", QDate(2024, 3, 5));
    t.setString("ZEIT", "11:05:00");
    t.post();
    u.geld(4, "Einnahme", "Bar", 8.99);
    u.prot(4);
    u.dienst.zustaende = { "COMPLETED" };
    Kassenabschluss a(u.dienst);
    ASSERT_TRUE(a.ErstelleAbschluss("20240305_080000")) << u.meldungen().join("\n").toStdString();
    const AbschlussTexte& x = a.Texte();
    // The failed sign-in (receipt 0) is no transaction, so four are counted and the first one is
    // 1.
    EXPECT_EQ(x.transaktionen, 4);
    EXPECT_EQ(x.cFirstTrans, "1");
    EXPECT_FALSE(x.cTrans.contains("\"number\": 0,"));
    EXPECT_TRUE(x.cTrans.contains(
        "\"buyer\":{\"name\": \"MÜLLER ANNA\",\"buyer_export_id\": \"101\",\"type\": \"Kunde\"},"
        "\"references\":[{\"type\": \"ExterneRechnung\",\"external_export_id\": \"4711\"}]"))
        << x.cTrans.toStdString();
    // The invoice paid at the till is booked as Forderungsaufloesung at VAT id 5 for the full
    // 50.00.
    EXPECT_TRUE(x.cBC.contains(
        "{\"type\": \"Forderungsaufloesung\",\"amounts_per_vat_id\":[{\"vat_definition_export_id\": 5,"
        "\"incl_vat\": 50.00,"))
        << x.cBC.toStdString();
    // 9.99 less 10 %: 8.99, as the receipt was paid.
    EXPECT_TRUE(x.cTrans.contains("\"full_amount_incl_vat\": 8.99,")) << x.cTrans.toStdString();
    EXPECT_TRUE(x.cTrans.contains(
        "\"incl_vat\": 8.99,\"excl_vat\": 7.55,\"vat\": 1.44}]},\"lineitem_export_id\": \"1\""))
        << x.cTrans.toStdString();
}

// The dialog handler types "falsch" into every line edit and accepts. The password is rejected
// without a warning box, and the service is never called.
TEST(Kassenabschluss, KorrekturMitFalschemKennwortOhneMeldung)
{
    AbschlussUmgebung u;
    u.boxen.handleDialog([](QDialog& d) {
        for (QLineEdit* e : d.findChildren<QLineEdit*>())
            e->setText("falsch");
        return int(QDialog::Accepted);
    });
    Kassenabschluss k(u.dienst);
    k.lKorr = true;
    // lKennwortGeprueft is left unset here, so the run asks for the password first.
    k.nKorrRec = 1;
    EXPECT_FALSE(k.ErstelleAbschluss("20240305_080000"));
    EXPECT_TRUE(u.dienst.aufrufe.isEmpty());
    EXPECT_EQ(u.boxen.shown().size(), 1); // the dialog only
}

} // namespace
