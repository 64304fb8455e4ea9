// The closing check: passing and failing closings with their exact messages, its log and box,
// and the flat member reader.
#include "fiscal/dsf_bausteine.h"
#include "fiscal/dsf_pruefung.h"

#include "support/temp_dir.h"
#include "system/message_service.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <functional>
#include <gtest/gtest.h>

using namespace fiscal;

namespace {

// Takes every box without a script and records it.
class Boxen : public vdsys::MessageService {
public:
    // Records each warning with its caption and text in the order shown, so a test can count the
    // boxes and compare their texts exactly.
    void warning(const QString& caption, const QString& text) override
    {
        shown << vdsys::ShownBox { vdsys::BoxKind::Warning, caption, text };
    }
    // Every question is answered No and every dialog returns 0, so no step of the closing check
    // can go on because of a yes.
    vdsys::Answer askYesNo(const QString&, const QString&) override { return vdsys::Answer::No; }
    vdsys::Answer askYesNoDefaultNo(const QString&, const QString&) override { return vdsys::Answer::No; }
    int runDialog(QDialog&, const QString&) override { return 0; }
    // The boxes seen so far. The closing tests expect none on a passing day and exactly one on a
    // failing day.
    QList<vdsys::ShownBox> shown;
};

// Builds one amounts_per_vat_id entry for a gross amount at a rate. Net and VAT are derived from
// the gross by GibBCMwExcl and GibBCMwVAT, so they add up the way the library computes them. The
// trailing 10 and 2 are passed unchanged in every call in this file.
QString eintrag(int id, double brutto, double satz)
{
    return BuCaseVatId(id, brutto, GibBCMwExcl(satz, brutto, true), GibBCMwVAT(satz, brutto, true), 10, 2);
}

// Builds one transaction line. The same amount and rate go into its business case entry (under the
// id GibBCMwKz gives for the rate) and into BuCaseItemLine, so a line and its case always agree.
QString zeile(const QString& typ, double betrag, double satz, int nr)
{
    return QStringLiteral("{\"business_case\":{\"type\": \"%1\",\"amounts_per_vat_id\":[%2]},"
                          "\"lineitem_export_id\": \"%3\",\"storno\": false,\"text\": \"Artikel\",%4}")
        .arg(typ, eintrag(GibBCMwKz(satz), betrag, satz), QString::number(nr),
            BuCaseItemLine(QString::number(nr), 1, betrag, 1, betrag, satz));
}

// The number nr becomes the tx_id "t<nr>", the export id and the head number. full_amount_incl_vat
// is fixed at 0.00 in every transaction built here.
QString transaktion(int nr, const QString& zahlungen, const QString& zeilen)
{
    return QStringLiteral(
        "{\"head\":{\"tx_id\": \"t%1\",\"transaction_export_id\": \"%1\",\"closing_client_id\": \"c\","
        "\"type\": \"Beleg\",\"storno\": false,\"number\": %1,"
        "\"buyer\":{\"name\": \"Kunde Meier\",\"buyer_export_id\": \"0\",\"type\": \"Kunde\"}},"
        "\"data\":{\"full_amount_incl_vat\": 0.00,\"payment_types\":[%2],\"lines\":[%3]}}")
        .arg(QString::number(nr), zahlungen, zeilen);
}

// The amount is inserted as written, so "11.90" keeps its two decimals. The replace calls in the
// cases below match on that exact text.
QString zahlung(const QString& typ, const QString& betrag)
{
    return QStringLiteral("{\"type\": \"%1\",\"currency_code\": \"EUR\",\"amount\": %2}").arg(typ, betrag);
}

// A day that passes: opening balance, sales at 19 % and 7 %, cash and card.
struct Abschluss {
    // The opening balance is 150.00 at rate 0 under id 6. The sales are 11.90 at 19 % under id 1
    // and 10.70 at 7 % under id 2, which totals 22.60.
    QString bc = StartBuCase("Anfangsbestand") + eintrag(6, 150.00, 0) + EndBuCase() + ","
        + StartBuCase("Umsatz") + eintrag(1, 11.90, 19) + "," + eintrag(2, 10.70, 7) + EndBuCase();
    // full_amount 22.60 is 11.90 Bar plus 10.70 Unbar, and cash_amount equals the Bar payment.
    QString pay = "\"full_amount\": 22.60,\"cash_amount\": 11.90,\"payment_types\":["
        + zahlung("Bar", "11.90") + "," + zahlung("Unbar", "10.70") + "]";
    // Each sale stands in its own transaction, paid by one payment type: t1 pays 11.90 Bar at 19
    // %, t2 pays 10.70 Unbar at 7 %.
    QString trans = transaktion(1, zahlung("Bar", "11.90"), zeile("Umsatz", 11.90, 19, 1)) + ","
        + transaktion(2, zahlung("Unbar", "10.70"), zeile("Umsatz", 10.70, 7, 2));
};

struct Fall {
    const char* name;
    // Edits a freshly built passing day into the case's variant.
    std::function<void(Abschluss&)> aendern;
    // The exact text expected in the messages and the box, with its "\r\n" separators.
    const char* meldungen; // empty: passes
};

// Makes gtest print the case name instead of the raw bytes of the struct.
void PrintTo(const Fall& c, std::ostream* os)
{
    *os << c.name;
}

class CPClosingOKTest : public ::testing::TestWithParam<Fall> {
protected:
    vdtest::TempDir dir;
    Boxen boxen;
    // Declared after boxen, so it is destroyed first and the service is restored before boxen goes
    // away.
    vdsys::ScopedMessageService scoped { boxen };
};

TEST_P(CPClosingOKTest, PrueftSummenUndMeldet)
{
    Abschluss a;
    GetParam().aendern(a);
    QString meldungen;
    const bool ok = CPClosingOK("1", "2", a.bc, a.pay, a.trans, dir.path(), &meldungen);
    const std::string erwartet = GetParam().meldungen;
    EXPECT_EQ(meldungen.toStdString(), erwartet);
    // The check must fail exactly when messages are expected.
    EXPECT_EQ(ok, erwartet.empty());
    if (erwartet.empty()) {
        EXPECT_TRUE(boxen.shown.isEmpty());
        // A passing day leaves no log behind. Only a failure writes kDsfParseLog.
        EXPECT_FALSE(QFile::exists(dir.file(kDsfParseLog)));
    } else {
        ASSERT_EQ(boxen.shown.size(), 1);
        EXPECT_EQ(boxen.shown[0].caption.toStdString(), "FEHLER HOTLINE ANRUFEN!");
        EXPECT_EQ(boxen.shown[0].text.toStdString(), erwartet);
        EXPECT_TRUE(QFile::exists(dir.file(kDsfParseLog)));
    }
}

// Amounts in the messages drop trailing zeros and use a decimal comma. For example, 12.00 against
// 11.90 is reported as "Gesamt= 12 / Positionen= 11,9".
INSTANTIATE_TEST_SUITE_P(Faelle, CPClosingOKTest,
    ::testing::Values(Fall { "StimmigerTag", [](Abschluss&) {}, "" },
        Fall { "UmsatzWeichtAb",
            [](Abschluss& a) { a.bc.replace("\"incl_vat\": 11.90", "\"incl_vat\": 12.00"); },
            "Fehler bei business_case: \"Umsatz\"\r\n (1) Gesamt= 12 / Positionen= 11,9" },
        Fall { "KeinUmsatzImStatement",
            [](Abschluss& a) { a.bc = StartBuCase("Anfangsbestand") + eintrag(6, 150.00, 0) + EndBuCase(); },
            "Fehler bei business_case: \"Umsatz\"\r\n Keine Summeneintrag im cash_statement gefunden!" },
        Fall { "AnfangsbestandNieVerglichen",
            [](Abschluss& a) { a.bc.replace("\"incl_vat\": 150.00", "\"incl_vat\": 999.99"); }, "" },
        Fall { "DritteNachkommastelleGerundetGleich",
            [](Abschluss& a) { a.bc.replace("\"incl_vat\": 11.90", "\"incl_vat\": 11.904"); }, "" },
        Fall { "ZweiEintraegeEinerUStIdWerdenAddiert",
            [](Abschluss& a) {
                // Two entries of id 1 at 5.95 each sum to 11.90, which still matches the lines.
                a.bc.replace(eintrag(1, 11.90, 19), eintrag(1, 5.95, 19) + "," + eintrag(1, 5.95, 19));
            },
            "" },
        Fall { "GeschaeftsvorfallFehltInDenZeilen",
            [](Abschluss& a) { a.bc += "," + StartBuCase("Pfand") + eintrag(1, 0.25, 19) + EndBuCase(); },
            "Fehler bei business_case: \"Pfand\"\r\n (1) Gesamt= 0,25 / Positionen= 0" },
        Fall { "ZahlungWeichtAb",
            [](Abschluss& a) { a.pay.replace("\"amount\": 11.90", "\"amount\": 12.00"); },
            "Fehler bei payment_type: \"Bar\": Gesamt= 12 / Positionen= 11,9" },
        Fall { "ZahlartNurImStatement",
            [](Abschluss& a) { a.pay.replace("]", "," + zahlung("Gutschein", "5.00") + "]"); },
            "Fehler bei payment_type: \"Gutschein\": Gesamt= 5 / Positionen= 0" },
        Fall { "TransaktionOhneZeilenZaehltIhreZahlungEinmal",
            [](Abschluss& a) {
                // A cash movement without lines before a sale: its payment section ends with it.
                a.trans = transaktion(3, zahlung("Bar", "-5.00"), "") + "," + a.trans;
                a.trans.replace("\"lines\":[]", "\"amounts_per_vat_id\":[]");
                a.trans.replace(",\"lines\":[]", "");
                // Transaction 3 pays Bar -5.00 before t1's 11.90, so Bar in the transactions
                // totals 6.90. The statement passes only if that -5.00 is counted once.
                a.pay.replace("\"amount\": 11.90", "\"amount\": 6.90");
            },
            "" },
        Fall { "PlatzhalterImStatement",
            [](Abschluss& a) {
                // Id 2 now reads net 10.00 plus VAT 0.71, that is 10.71 against a gross of 10.70.
                // The statement reports the mismatch, and its id 2 then counts as 0 against the
                // lines' 10,7.
                a.bc.replace(eintrag(2, 10.70, 7), BuCaseVatId(2, 10.70, 10.00, 0.71, 10, 2));
            },
            "Fehler bei business_case: \"Umsatz\"\r\n Brutto ungleich Netto + USt (9999999)\r\n"
            "Fehler bei business_case: \"Umsatz\"\r\n (2) Gesamt= 0 / Positionen= 10,7" },
        Fall { "PlatzhalterInDenTransaktionen",
            [](Abschluss& a) {
                // The same mismatch on the transactions side: the message says "in transactions",
                // and there the lines count 0 against the statement's 10,7.
                a.trans.replace(eintrag(2, 10.70, 7), BuCaseVatId(2, 10.70, 10.00, 0.71, 10, 2));
            },
            "Fehler in transactions: Brutto ungleich Netto + USt (9999999)\r\n"
            "Fehler bei business_case: \"Umsatz\"\r\n (2) Gesamt= 10,7 / Positionen= 0" },
        Fall { "SteuersatzOhneUStId",
            [](Abschluss& a) {
                // Both sides use the id for 12.5 %. Since statement and transactions agree, only
                // the missing-id message remains.
                a.bc.replace(eintrag(2, 10.70, 7), BuCaseVatId(GibBCMwKz(12.5), 10.70, 9.51, 1.19, 10, 2));
                a.trans.replace(eintrag(2, 10.70, 7), BuCaseVatId(GibBCMwKz(12.5), 10.70, 9.51, 1.19, 10, 2));
            },
            "Fehler: USt-ID 0 ist keine DSFinV-K-USt-ID (Steuersatz ohne Zuordnung)" },
        Fall { "Durchschnittssaetze",
            [](Abschluss& a) {
                // Ids 3 and 4 at 10.7 % and 5.5 % add 10.70 + 5.50 = 16.20. The Unbar payment is
                // raised to 16.20 in the transaction and in the statement so that the day still
                // passes.
                a.bc.replace(eintrag(2, 10.70, 7), eintrag(3, 10.70, 10.7) + "," + eintrag(4, 5.50, 5.5));
                a.trans.replace(zeile("Umsatz", 10.70, 7, 2),
                    zeile("Umsatz", 10.70, 10.7, 2) + "," + zeile("Umsatz", 5.50, 5.5, 3));
                a.trans.replace(zahlung("Unbar", "10.70"), zahlung("Unbar", "16.20"));
                a.pay.replace("\"amount\": 10.70", "\"amount\": 16.20");
            },
            "" }),
    [](const auto& info) { return std::string(info.param.name); });

class CPClosingOKLog : public ::testing::Test {
protected:
    vdtest::TempDir dir;
    Boxen boxen;
    vdsys::ScopedMessageService scoped { boxen };
};

TEST_F(CPClosingOKLog, SchreibtMeldungenUndTexteNurFuerDenEigentuemer)
{
    Abschluss a;
    // The statement's Bar 12.00 against the transactions' 11.90 forces exactly one message.
    a.pay.replace("\"amount\": 11.90", "\"amount\": 12.00");
    // An old log readable by all is rewritten owner-only.
    QFile alt(dir.file(kDsfParseLog));
    ASSERT_TRUE(alt.open(QIODevice::WriteOnly));
    alt.write(
        "alter Inhalt, viel laenger als der neue waere es nie, aber wer weiss das schon so genau .....");
    alt.close();
    // The old log is readable by others. After the run, the group and other bits must all be
    // cleared.
    alt.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ReadOther);

    EXPECT_FALSE(CPClosingOK("1", "2", a.bc, a.pay, a.trans, dir.path()));
    QFile f(dir.file(kDsfParseLog));
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    const QString text = QString::fromUtf8(f.readAll());
    // The log lists the messages, then the statement and payments as given, then the transactions
    // after a blank line.
    const QString erwartet
        = "Meldungen:\r\nFehler bei payment_type: \"Bar\": Gesamt= 12 / Positionen= 11,9\r\n"
          "Summe business_case:\r\n"
        + a.bc + "\r\nSumme Zahlungen:\r\n" + a.pay + "\r\nTransaktionen:\r\n\r\n{";
    EXPECT_TRUE(text.startsWith(erwartet)) << text.left(600).toStdString();
    // The transactions are re-laid out: a head field starts a line indented five blanks, and each
    // following field starts a line with its comma, indented ten blanks.
    EXPECT_TRUE(text.contains("\r\n     {\"tx_id\": \"t1\"\r\n          ,\"transaction_export_id\": \"1\""))
        << text.toStdString();
    EXPECT_EQ(QFileInfo(f).permissions()
            & (QFileDevice::ReadGroup | QFileDevice::ReadOther | QFileDevice::WriteGroup
                | QFileDevice::WriteOther),
        QFileDevice::Permissions());
}

TEST_F(CPClosingOKLog, NichtSchreibbaresProtokollZeigtDieBoxDennoch)
{
    Abschluss a;
    a.pay.replace("\"amount\": 11.90", "\"amount\": 12.00");
    // A folder that does not exist, so the log cannot be written. The box still comes, with a note
    // naming the log path after the message.
    const QString ordner = dir.file("gibt-es-nicht");
    EXPECT_FALSE(CPClosingOK("1", "2", a.bc, a.pay, a.trans, ordner));
    ASSERT_EQ(boxen.shown.size(), 1);
    const QString text = boxen.shown[0].text;
    EXPECT_TRUE(text.startsWith("Fehler bei payment_type: \"Bar\": Gesamt= 12 / Positionen= 11,9\r\n"
                                "Das Protokoll "
        + QDir(ordner).filePath(kDsfParseLog) + " konnte nicht geschrieben werden: "))
        << text.toStdString();
}

TEST_F(CPClosingOKLog, UnvollstaendigeTexteBringenDiePruefungNichtZuFall)
{
    // Every cut of a closing's texts: the scan never reads past them and never crashes.
    const Abschluss a;
    // Cuts of the transactions every 7 characters, from empty up to the full text. The results are
    // ignored; only a normal return counts.
    for (qsizetype n = 0; n <= a.trans.size(); n += 7)
        CPClosingOK("1", "2", a.bc, a.pay, a.trans.left(n), dir.path());
    for (qsizetype n = 0; n <= a.bc.size(); n += 3)
        CPClosingOK("1", "2", a.bc.left(n), a.pay.left(n % (a.pay.size() + 1)), a.trans, dir.path());
    // Fragments that end right after a key or an opening quote, and keys run together without
    // values.
    CPClosingOK("", "", "\"type\": ", "\"type\": \"", "\"business_case\":{\"type\": \"x", dir.path());
    CPClosingOK("", "",
        "\"type\": \"a\"\"vat_definition_export_id\": ", "\"type\": \"b\"\"amount\": ", "}{[,", dir.path());
    SUCCEED();
}

struct FeldFall {
    const char* name;
    const char* text;
    const char* feld;
    const char* wert;
};

void PrintTo(const FeldFall& c, std::ostream* os)
{
    *os << c.name;
}

class GibJSONFeldTest : public ::testing::TestWithParam<FeldFall> { };

TEST_P(GibJSONFeldTest, LiestEinFeld)
{
    // The value is the text after the key's colon up to the next comma or closing brace, with the
    // quotes removed and a leading blank kept. For example, "state": "COMPLETED" gives "
    // COMPLETED", while a missing key or empty text gives "".
    EXPECT_EQ(GibJSONFeld(GetParam().text, GetParam().feld).toStdString(), GetParam().wert);
}

INSTANTIATE_TEST_SUITE_P(Faelle, GibJSONFeldTest,
    ::testing::Values(
        FeldFall { "TextMitBlankVorn", R"({"state": "COMPLETED","_id": "x"})", "state", " COMPLETED" },
        FeldFall { "LetztesFeldOhneKlammer", R"({"a": 1,"state": "WORKING"})", "state", " WORKING" },
        FeldFall { "ZahlOhneBlank", R"({"n":12,"m":3})", "n", "12" },
        FeldFall { "Fehlt", R"({"a": 1})", "state", "" }, FeldFall { "LeererText", "", "state", "" }),
    [](const auto& info) { return std::string(info.param.name); });

} // namespace
