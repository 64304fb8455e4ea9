// What a receipt prints in its variants: the Dutch foot, VAT table order and variant 84, every
// tender slot with an amount, amounts that round to zero, form titles and numbers (walk-in
// invoice, delivery note, invoice, reprint), the customer block, discounts, goods-group,
// invoice-payment, value and voucher lines, the TSE block with its QR text and code, the
// resumed TSE transaction, and the tenth VAT code refused at line entry.
#include "kas_druck_fixture.h"
#include "kunden_fixture.h"

#include "system/clock.h"
#include "till/druck/kas_druck_format.h"

#include <QFileInfo>
#include <QLineEdit>

using namespace drucktest;

namespace {

// A string of n blanks, used to spell out the padding of expected lines.
QString B(int n)
{
    return QString(n, ' ');
}

class Inhalt : public Druck {
protected:
    // Two lines, 2 × 1,99 under VAT code 1 and 1 × 2,50 under code 2, give a sum of 6,48. With
    // 10,00 cash, the change is passed as -3,52.
    void standardBeleg()
    {
        zeile(2, 1.99, "Äpfel Elstar", "1", "OB", "10001");
        zeile(1, 2.50, "Spülmittel", "2", "HW", "10002");
        zahlung({ { "Bar", 10 } }, "Bar", -3.52);
        pos(2);
    }
    // The foot alone (the lines of kasse.dbf are not printed).
    QStringList fuss()
    {
        // Clears the receipt preview first, so the result holds only the foot's lines.
        kasse->lbBonVor->clear();
        EXPECT_TRUE(druck.MantelDruck("FUSS"));
        return vorschau();
    }
    // From the sum line to the empty line before the date.
    static QStringList summenTeil(const QStringList& f)
    {
        int datum = 0;
        while (datum < f.size() && !f[datum].trimmed().startsWith("Datum "))
            ++datum;
        return f.mid(2, datum - 3);
    }
    // Appends one row to VariTable holding a type, numeric code, character code and name. The
    // table is put in edit mode only if append left it in browse state.
    void codeZeile(int typ, int kzn, const QString& kzc, const QString& bez)
    {
        xb::Table& v = dm->VariTable;
        v.append();
        if (v.state() == xb::Table::State::Browse)
            v.edit();
        v.setNumber("TYPE", typ);
        v.setNumber("KZN", kzn);
        v.setString("KZC", kzc);
        v.setString("BEZEICH", bez);
        v.post();
    }
};

// Variant 72 prints the Dutch texts. VAT is taken out of gross amounts: 3,98 × 7/107 = 0,26 and
// 2,50 × 19/119 = 0,40.
TEST_F(Inhalt, DutchFootAndIdentity)
{
    setzeVardat("VERSION", 72);
    hau->VAR_GUTVW = true;
    standardBeleg();
    // Voucher numbers are not printed on the Dutch receipt.
    dm->tabZahl.edit();
    dm->tabZahl.setNumber("GUTNR1", 12);
    dm->tabZahl.post();
    allePos();
    EXPECT_EQ(vorschau().value(2), "1 bon 17  verkoper:Anna");
    EXPECT_EQ(summenTeil(fuss()),
        QStringList({ " Pos. 2     totaal     EUR        6,48", B(12) + "Bar        EUR       10,00",
            B(12) + "Bar Terug  EUR        3,52", "", " Btw  1    7% =     0,26 van       3,98",
            " Btw  2   19% =     0,40 van       2,50" }));
}

// At 32 columns the VAT line drops its blanks and shortens "van" to "v.", so the amounts still
// fit.
TEST_F(Inhalt, DutchFootPrintsItsVatLinesAtNarrowWidthsToo)
{
    setzeVardat("VERSION", 72);
    setze({ { "DRUSPALTEN", 32 } });
    standardBeleg();
    const QStringList f = summenTeil(fuss());
    // Skips the sum line, two tender lines and the empty line to reach the VAT lines.
    EXPECT_EQ(f.mid(4), QStringList({ "Btw  1   7%=   0,26 v.    3,98", "Btw  2  19%=   0,40 v.    2,50" }));
}

// The codes appear in the order 2, 1, 2, 0. Code 2 collects 2,38 + 2 × 1,19 = 4,76, giving 0,76
// VAT. Code 1 has 1,07 (0,07 VAT) and code 0 has 1,00, for a sum of 6,83.
TEST_F(Inhalt, VatLinesInTheOrderTheCodesFirstAppear)
{
    zeile(1, 2.38, "Saft", "2");
    zeile(1, 1.07, "Brot", "1");
    zeile(2, 1.19, "Wasser", "2");
    zeile(1, 1.00, "Zeitung", "0");
    zahlung({ { "Bar", 6.83 } });
    pos(4);
    const QStringList f = summenTeil(fuss());
    EXPECT_EQ(f.mid(f.size() - 3),
        QStringList({ " MW 2     19% =     0,76 aus       4,76", " MW 1      7% =     0,07 aus       1,07",
            " MW 0      0% =     0,00 aus       1,00" }));
    // The payment record keeps the codes in the same order as printed, with the base of the first
    // code in MWBAS1.
    xb::Table& z = dm->tabZahl;
    EXPECT_EQ(z.asString("MWKZ1").trimmed(), "2");
    EXPECT_EQ(z.asString("MWKZ2").trimmed(), "1");
    EXPECT_EQ(z.asString("MWKZ3").trimmed(), "0");
    EXPECT_DOUBLE_EQ(z.asNumber("MWBAS1"), 4.76);
}

// Under variant 84 the part from the sum line ends with its empty line, and no VAT line follows.
TEST_F(Inhalt, Variant84PrintsNoVatLines)
{
    setzeVardat("VERSION", 84);
    standardBeleg();
    EXPECT_EQ(summenTeil(fuss()),
        QStringList({ " Pos. 2     Summe      EUR        6,48", B(12) + "Bar        EUR       10,00",
            B(12) + "Bar Zurück EUR        3,52", "" }));
}

// Slot 1 is empty and slot 3 holds a tender with 0. Only slots 2 and 21 print, in slot order,
// followed by a change line of 0,00. Card 20 plus cheque 10 cover the 30,00.
TEST_F(Inhalt, EverySlotWithAnAmountIsPrintedWhereverItStands)
{
    zeile(1, 30, "Jacke");
    pos(1);
    // Slot 1 was cleared (a tender removed), slot 2 and slot 21 hold amounts.
    zahlSlot(1, "", 0);
    zahlSlot(2, "Karte", 20);
    zahlSlot(3, "Bar", 0);
    zahlSlot(21, "Scheck", 10);
    const QStringList f = summenTeil(fuss());
    EXPECT_EQ(f.mid(1, 3),
        QStringList({ B(12) + "Karte      EUR       20,00", B(12) + "Scheck     EUR       10,00",
            B(16) + "Zurück EUR        0,00" }));
}

// A change of 0,001 rounds to 0,00 and must be printed without a minus sign, in the foot and
// anywhere else in the preview.
TEST_F(Inhalt, AmountsThatRoundToZeroHaveNoMinusSign)
{
    zeile(1, 5, "Heft");
    pos(1);
    zahlung({ { "Bar", 5 } }, "Bar", 0.001);
    const QStringList f = summenTeil(fuss());
    EXPECT_EQ(f.value(2), B(12) + "Bar Zurück EUR        0,00");
    EXPECT_FALSE(vorschau().join('\n').contains("-0,00"));
}

// BARTEXT renames the cash tender. With GUTTEXT empty, the voucher tender prints as "Gut."
// followed by its number from GUTNR2, which matches its slot 2. The voucher change of 0,50 takes
// its number from GUTNRZUR.
TEST_F(Inhalt, TenderNamesFromTheSettingsAndVoucherNumbers)
{
    setze({ { "BARTEXT", "Bargeld" }, { "GUTTEXT", "" } });
    hau->VAR_GUTVW = true;
    zeile(1, 30, "Jacke");
    pos(1);
    zahlung({ { "Bar", 10 }, { "Gutschein", 15 }, { "Rabatt", 5 } }, "Gutschein", -0.5);
    dm->tabZahl.edit();
    dm->tabZahl.setNumber("GUTNR2", 4711);
    dm->tabZahl.setNumber("GUTNRZUR", 4712);
    dm->tabZahl.post();
    const QStringList f = summenTeil(fuss());
    EXPECT_EQ(f.mid(1, 4),
        QStringList({ B(12) + "Bargeld    EUR       10,00", B(12) + "Gut. 4711  EUR       15,00",
            B(12) + "Rabatt     EUR        5,00", B(6) + "Gut. 4712 Zurück EUR        0,50" }));
}

// For this branch the Rabatt slot is printed as a "- Nachlass" line above the sum and is cleared
// in the payment record. The sum still shows the full 30,00, covered by 27,00 cash plus the 3,00
// discount.
TEST_F(Inhalt, DiscountSlotsOfBranchBirkenhaagAreTakenOutOfTheTenders)
{
    setze({ { "FILIALE", "Birkenhaag" } });
    zeile(1, 30, "Jacke");
    pos(1);
    zahlung({ { "Bar", 27 }, { "Rabatt", 3 } });
    const QStringList f = fuss();
    EXPECT_EQ(f.mid(2, 4),
        QStringList({ B(12) + "- Nachlass EUR        3,00", " Pos. 1     Summe      EUR       30,00",
            B(12) + "Bar        EUR       27,00", B(12) + "Bar Zurück EUR        0,00" }));
    EXPECT_EQ(dm->tabZahl.asNumber("BETRAG2"), 0);
    // The identity line names the branch.
    EXPECT_EQ(druck.BelegIdent(), "Birkenhaag 1 Bon 17   Bed.:Anna");
}

// A discount tender of the payment dialog is no slot but a value-reduction line after the
// printed lines: the foot shows it, so that the lines printed and the sum agree on paper.
TEST_F(Inhalt, DiscountTenderIsShownAboveTheSum)
{
    // One article at 6,54 and a reduction line of -0,50 leave a sum of 6,04. Paid with 10,00, the
    // change is 3,96.
    zeile(1, 6.54, "Jacke", "2", "HW", "10002");
    Zeile w;
    w.vk = -0.50;
    w.isbn = "** Wertminderung **";
    w.bez = "** Wertminderung **";
    w.gru = "*M*";
    w.mwst = "2";
    zeile(w);
    pos(1);
    zahlung({ { "Bar", 10 } }, "Bar", -3.96);
    const QStringList f = fuss();
    EXPECT_EQ(f.mid(2, 4),
        QStringList({ B(12) + "- Nachlass EUR        0,50", " Pos. 1     Summe      EUR        6,04",
            B(12) + "Bar        EUR       10,00", B(12) + "Bar Zurück EUR        3,96" }))
        << f.join('\n').toStdString();
}

// An overall discount of 5 % on 20,00 gives a sum of 19,00. The discount line is framed by empty
// lines above the sum.
TEST_F(Inhalt, OverallDiscountLine)
{
    zeile(1, 20, "Jacke");
    pos(1);
    zahlung({ { "Bar", 19 } });
    kasse->beleg.nRabGes = 5;
    QStringList f = fuss();
    EXPECT_EQ(f.mid(1, 3), QStringList({ "", B(5) + "-5,00% Rabatt auf alle Positionen", "" }));
    EXPECT_EQ(f.value(4), " Pos. 1     Summe      EUR       19,00");
    // GRABTEXT replaces the wording of the discount line. The shorter text is pushed further
    // right.
    setze({ { "GRABTEXT", "Kundenrabatt" } });
    f = fuss();
    EXPECT_EQ(f.value(2), B(19) + "-5,00% Kundenrabatt");
}

// Receipt kind 999 draws its number from ERECHNR. The number 5 is printed, and the counter is
// written back as 6.
TEST_F(Inhalt, WalkInInvoiceDrawsItsNumberOnceAndPrintsDottedAddressLines)
{
    setze({ { "ERECHNR", 5 } });
    kasse->beleg.nKassArt = 999;
    zeile(1, 2.5, "Brot", "1");
    pos(1);
    allePos();
    const QStringList v = vorschau();
    EXPECT_EQ(v.mid(2, 8),
        QStringList(
            { B(11) + "RECHNUNG         5", "1 Bon 17   Bed.:Anna", "", "  " + QString(31, '.') + B(9),
                "  " + QString(31, '.') + B(9), "  ......... ...................." + B(10), "", "" }));
    EXPECT_EQ(kasse->beleg.snFormNr, 5);
    dm->tabVardat.refresh();
    EXPECT_EQ(dm->tabVardat.asNumber("ERECHNR"), 6);
    // A second header of the same document keeps the number.
    kasse->beleg.lKassKopf = true;
    allePos();
    EXPECT_EQ(vorschau().value(2), B(11) + "RECHNUNG         5");
    EXPECT_EQ(dm->tabVardat.asNumber("ERECHNR"), 6);
}

// Another till on the same settings table: it holds the settings record's lock while it
// counts on the invoice number, and lets go after a few waits of ours.
class AndereKasseZaehlt : public vdsys::ManualClock {
public:
    // Opens a separate table object on the same file, split into directory and file name. It edits
    // the first record and sets ERECHNR, keeping the record locked.
    AndereKasseZaehlt(const xb::Table& vorlage, double neueNummer)
    {
        andere_.setDatabaseName(QFileInfo(vorlage.filePath()).path());
        andere_.setTableName(QFileInfo(vorlage.filePath()).fileName());
        andere_.open();
        andere_.first();
        andere_.edit();
        andere_.setNumber("ERECHNR", neueNummer);
    }
    // Each wait is recorded by the base clock first. On the 20th, the other till's change is
    // posted, which releases the lock.
    void wait(int ms) override
    {
        ManualClock::wait(ms);
        if (waits().size() == 20)
            andere_.post();
    }

private:
    xb::Table andere_;
};

// The other till has advanced the counter to 9. This till must wait for the lock, then read 9
// rather than its own stale 5, use 9 and store 10.
TEST_F(Inhalt, TheInvoiceNumberIsCountedUnderItsLockAndAnotherTillsNumberIsNotGivenAgain)
{
    setze({ { "ERECHNR", 5 } });
    dm->tabVardat.first();
    AndereKasseZaehlt uhr(dm->tabVardat, 9); // the other till took 5 to 8 meanwhile
    vdsys::ScopedClock aktiv(uhr);
    kasse->beleg.nKassArt = 999;
    zeile(1, 2.5, "Brot", "1");
    pos(1);
    allePos();
    // Exactly 20 waits show that the till kept retrying until the lock was released, and stopped
    // there.
    EXPECT_EQ(uhr.waits().size(), 20);
    EXPECT_EQ(kasse->beleg.snFormNr, 9);
    dm->tabVardat.refresh();
    EXPECT_EQ(dm->tabVardat.asNumber("ERECHNR"), 10);
}

// Receipt kind 3 prints the delivery note number from LIFNR and advances the counter from 77 to
// 78. The foot follows the date with a signature line for receipt of the goods.
TEST_F(Inhalt, DeliveryNoteTitleAndReceiptLines)
{
    setzeVardat("LIFNR", 77);
    kasse->beleg.nKassArt = 3;
    zeile(1, 2.5, "Brot", "1");
    pos(1);
    allePos();
    EXPECT_EQ(vorschau().value(2), B(9) + "LIEFERSCHEIN        77");
    EXPECT_EQ(dm->VardatTable.asNumber("LIFNR"), 78);
    const QStringList f = fuss();
    const int datum = int(f.indexOf(B(9) + "Datum 05.03.2024 14:07"));
    ASSERT_GT(datum, 0);
    EXPECT_EQ(f.mid(datum + 1, 5),
        QStringList(
            { "", "Ware erhalten:" + B(26), B(15) + QString(22, '_') + B(18), "", QString(40, '-') }));
}

// Receipt kind 1 takes its number from RECHNR. Its foot prints the bank name, bank code and
// account between dashed lines, after the date.
TEST_F(Inhalt, InvoiceFootHasTheBankLines)
{
    setze({ { "BANKNAME", "Musterbank" }, { "BLZ", "10020030" }, { "KTO", "4711" } });
    setzeVardat("RECHNR", 300);
    kasse->beleg.nKassArt = 1;
    zeile(1, 2.5, "Brot", "1");
    pos(1);
    allePos();
    EXPECT_EQ(vorschau().value(2), B(11) + "RECHNUNG       300");
    const QStringList f = fuss();
    const int datum = int(f.indexOf(B(9) + "Datum 05.03.2024 14:07"));
    EXPECT_EQ(f.mid(datum + 1, 6),
        QStringList({ QString(40, '-'), B(15) + "Musterbank", B(6) + "BLZ: 10020030   Konto: 4711",
            QString(40, '-'), B(17) + "Danke", "" }));
}

// Receipt kind 2 prints the cash receipt title. The invoice payment line shows 100,00 less 2 %,
// that is 98,00, with the discount rate on the next line.
TEST_F(Inhalt, PaidInvoiceGetsACashReceiptTitleAndItsLine)
{
    kasse->beleg.nKassArt = 2;
    Zeile z;
    z.menge = 1;
    z.vk = 100;
    z.rabatt = 2;
    z.sokz = "Rechbez";
    z.rechnr = 4711;
    z.bez = "Rechnung 4711";
    zeile(z);
    pos(1);
    allePos();
    const QStringList v = vorschau();
    EXPECT_EQ(v.mid(2, 8),
        QStringList({ B(8) + "B A R - Q U I T T U N G", "", "1 Bon 17   Bed.:Anna", "", "",
            "  Rechng. 4711 Betrag: 98,00", B(24) + "Nachlass: 2,00%" }))
        << v.join('\n').toStdString();
}

// Customer 101 comes from the fixture's data. The block follows the identity line: number, an
// empty line, name and address, then two empty lines.
TEST_F(Inhalt, CustomerBlock)
{
    hau->VAR_KUNDE = "101";
    zeile(1, 2.5, "Brot", "1");
    pos(1);
    allePos();
    const QStringList v = vorschau();
    EXPECT_EQ(v.mid(4, 7),
        QStringList({ "  Kunde: 101" + B(12) + B(27), "", "  Anna Müller" + B(29), "  Hauptstraße 2" + B(27),
            "  12345 Musterstadt" + B(23), "", "" }))
        << v.join('\n').toStdString();
}

// The customer block names only the customer whose sort number is the receipt's customer
// itself; a customer whose key merely begins with it gets no block.
class KundenBlock : public Inhalt, public ::testing::WithParamInterface<kundentest::KundenFall> { };

TEST_P(KundenBlock, OnlyTheCustomerOfTheNumberItself)
{
    const kundentest::KundenFall& f = GetParam();
    kundentest::KundenNeu(dm->KundTable, f.breite, f.kunden, { &dm->KundSuch });
    hau->VAR_KUNDE = f.gesucht;
    zeile(1, 2.5, "Brot", "1");
    pos(1);
    allePos();
    const QStringList v = vorschau();
    const QString nr = QString::fromUtf8(f.gesucht).trimmed();
    if (f.gefunden) {
        ASSERT_GE(v.size(), 7) << v.join('\n').toStdString();
        EXPECT_EQ(v[4], "  Kunde: " + till::drucktext::Links(nr, 15) + B(27)) << v.join('\n').toStdString();
        EXPECT_EQ(v[6].trimmed(), QStringLiteral("Kunde ") + f.gefunden);
    } else {
        for (const QString& z : v)
            EXPECT_FALSE(z.contains("Kunde")) << v.join('\n').toStdString();
    }
}

INSTANTIATE_TEST_SUITE_P(Faelle, KundenBlock, ::testing::ValuesIn(kundentest::Faelle()),
    [](const auto& info) { return "Fall" + std::to_string(info.index); });

// The discount kind PRO is registered with a long name. The first line's discount prints that name
// cut to 15 characters. The second line's unknown kind falls back to "Rabatt:". Each article takes
// three preview lines, so the discount lines land at 6 and 9.
TEST_F(Inhalt, LineDiscountWithTheNameOfItsKind)
{
    codeZeile(101, 2, "PRO", "Promotion Sommerschlussverkauf");
    Zeile z;
    z.menge = 1;
    z.vk = 10;
    z.rabatt = 10;
    z.rabart = "PRO";
    z.bez = "Hut";
    zeile(z);
    z.rabart = "???";
    zeile(z);
    pos(2);
    allePos();
    const QStringList v = vorschau();
    EXPECT_EQ(v.value(6), B(16) + "Promotion Somme: 10,00%");
    EXPECT_EQ(v.value(9), B(25) + "Rabatt: 10,00%");
}

// An entry whose code equals the goods group's code prints the group's name. That name is also
// written into BEZ and ORGIBEZ of the line.
TEST_F(Inhalt, GoodsGroupLineShowsTheGroupsName)
{
    zeile(1, 3, "irgendwas", "1", "OB", "OB");
    pos(1);
    allePos();
    EXPECT_EQ(vorschau().value(5), "  Obst");
    dm->tabKasse.first();
    EXPECT_EQ(dm->tabKasse.asString("BEZ").trimmed(), "Obst");
    EXPECT_EQ(dm->tabKasse.asString("ORGIBEZ").trimmed(), "Obst");
}

// The reduction of 1,50 is folded into the preceding line, which prints 8,50 instead of 10,00. No
// line of its own is added, so the preview keeps six lines.
TEST_F(Inhalt, ValueLineIsPrintedWithinThePriceOfTheLineBefore)
{
    zeile(1, 10, "Mantel", "2", "HW", "10002");
    Zeile w;
    w.vk = -1.5;
    w.sokz = "WertMind";
    w.bez = "Wertminderung";
    zeile(w);
    pos(1);
    allePos();
    const QStringList v = vorschau();
    ASSERT_EQ(v.size(), 6) << v.join('\n').toStdString();
    EXPECT_EQ(v.value(4), "HW    1,000*      8,50 EUR        8,50 2");
    EXPECT_EQ(v.value(5), "  Mantel");
}

// A redeemed voucher line prints nothing and sends no bytes. The header stays pending, so the next
// printed line still gets it.
TEST_F(Inhalt, RedeemedVoucherLinePrintsNothing)
{
    Zeile g;
    g.vk = -5;
    g.sokz = "Gutschein";
    g.bez = "Gutschein";
    zeile(g);
    ASSERT_TRUE(druck.MantelDruck("POS"));
    EXPECT_TRUE(vorschau().isEmpty());
    EXPECT_TRUE(kasse->beleg.lKassKopf);
    EXPECT_TRUE(port->bytes().isEmpty());
}

TEST_F(Inhalt, PricePerUnitAndQuantityDecimals)
{
    setzeVardat("MNKOMMA", 0);
    Zeile z;
    z.menge = 250;
    z.vk = 4;
    // Price unit 100: the price 4,00 applies per 100 pieces.
    z.pp = 100;
    z.bez = "Schrauben";
    z.isbn = "10001"; // an article: only an article's line has a price unit
    zeile(z);
    pos(1);
    allePos();
    // 250 pieces at 4,00 per 100: 2,5 units printed without decimals, at 4,00 giving 10,00.
    EXPECT_EQ(vorschau().value(4), "          3*      4,00 EUR       10,00 2");
}

// The DOLMETTA layout puts the quantity first and cuts the name to fit. The result is 1,5 × 2,00 =
// 3,00. The QZV layout then reprints the same line with the header requested again and the line
// linked to article 10001.
TEST_F(Inhalt, BranchLayouts)
{
    setze({ { "FILIALE", "DOLMETTA" } });
    zeile(1.5, 2, "Kaffeebohnen Espresso dunkel");
    pos(1);
    allePos();
    EXPECT_EQ(vorschau().value(4), "1,5   Kaffeebohnen Espres   2,00    3,00");
    kasse->beleg.lKassKopf = true;
    setze({ { "FILIALE", "QZV" } });
    dm->tabKasse.first();
    dm->tabKasse.edit();
    dm->tabKasse.setString("ISBN", "10001");
    dm->tabKasse.post();
    // The article's unit from ME, or empty if article 10001 is not found under the ARNR tag.
    const QString me = [&] {
        xb::Table& a = dm->tabArtikel;
        a.setTag("ARNR");
        return a.seek("10001") ? a.asString("ME").trimmed() : QString();
    }();
    allePos();
    const QStringList v = vorschau();
    // The expected QZV line is the quantity right-aligned in 9 and the unit in 4, both within 38
    // columns, followed by the VAT code.
    EXPECT_EQ(v.value(4),
        till::drucktext::Rechts(till::drucktext::Rechts("1,50", 9) + till::drucktext::Rechts(me, 4)
                + " *     2,00 EUR        3,00",
            38)
            + " 2");
    EXPECT_EQ(v.value(5), "  Kaffeebohnen Espresso dunkel");
}

// ---------------------------------------------------------------- TSE block

const QString kQr
    = "V0;SER-7;Kassenbeleg-V1;Beleg^2.50_0.00_0.00_0.00_0.00^2.50:Bar;42;117;2024-03-05T14:07:01.000Z;"
      "2024-03-05T14:07:09.000Z;ecdsa-plain-SHA256;unixTime;SIG;KEY";

// At 32 columns, values wrap behind the 12-character caption in pieces of 20. The 43-character
// signature therefore takes lines of 20, 20 and 3, and each timestamp splits after 20 characters.
TEST_F(Inhalt, TseBlockFromTheProtocolRowWrappedToTheWidth)
{
    setze({ { "DRUSPALTEN", 32 } });
    protZeile(17, kQr, "MEUCIQDabcdefghijklmnopqrstuvwxyz0123456789", "ecdsa-plain-SHA256", "BKey==");
    ASSERT_TRUE(druck.MantelDruck("FUSSTSE"));
    EXPECT_EQ(vorschau(),
        QStringList({ QString(32, '-'), "TSE - Transaktion:" + B(14), "Signatur  : MEUCIQDabcdefghijklm",
            B(12) + "nopqrstuvwxyz0123456", B(12) + "789", "Trans-Nr  : 42" + B(18),
            "Start     : 2024-03-05T14:07:01.", B(12) + "000Z", "Finish    : 2024-03-05T14:07:09.",
            B(12) + "000Z", "Ser.Nr.   : SER-7" + B(15), "SigCount  : 117" + B(17),
            "Zeitformat: unixTime" + B(12), "Algorithm : ecdsa-plain-SHA256" + B(2),
            "PublicKey : BKey==" + B(14), QString(32, '-') }));
    // GibQRInfo reads single fields from the QR text of the protocol row. An unknown field name
    // gives an empty string.
    EXPECT_EQ(druck.GibQRInfo("TNR"), "42");
    EXPECT_EQ(druck.GibQRInfo("SER"), "SER-7");
    EXPECT_EQ(druck.GibQRInfo("XYZ"), "");
    // drutyp "2" prints no code.
    EXPECT_FALSE(port->bytes().contains("\x1d\x28\x6b"));
}

// One printer setting per case: DRUCKONCL and DRUTYP, and whether the QR code command is expected.
struct QrFall {
    const char* name;
    const char* druckoncl;
    const char* drutyp;
    bool code;
};

void PrintTo(const QrFall& c, std::ostream* os)
{
    *os << c.name;
}

class TseQr : public Inhalt, public ::testing::WithParamInterface<QrFall> { };

// When a code is expected, the QR command bytes follow the closing dashed line and its line end
// directly. The code never appears in the text preview, which ends with the dashes.
TEST_P(TseQr, TheCodeFollowsTheBlockOnPrintersThatPrintCodes)
{
    const QrFall& f = GetParam();
    setze({ { "DRUCKONCL", f.druckoncl }, { "DRUTYP", f.drutyp } });
    protZeile(17, kQr);
    ASSERT_TRUE(druck.MantelDruck("FUSSTSE"));
    const QByteArray code = till::drucktext::QrCode(Bytes(kQr));
    const QByteArray schluss = Bytes(QString(40, '-')) + "\r\n";
    if (f.code)
        EXPECT_TRUE(port->bytes().endsWith(schluss + code));
    else
        EXPECT_TRUE(port->bytes().endsWith(schluss));
    EXPECT_EQ(vorschau().last(), QString(40, '-'));
}

// Only mode C with printer type 5 or 6 prints the code.
INSTANTIATE_TEST_SUITE_P(Faelle, TseQr,
    ::testing::Values(QrFall { "Custom", "C", "5", true }, QrFall { "Toshiba", "C", "6", true },
        QrFall { "OtherSerial", "C", "2", false }, QrFall { "ToshibaOtherMode", "X", "6", false }),
    [](const auto& info) { return std::string(info.param.name); });

// An empty QR text prints the no-connection line in place of the block's fields, and sends no QR
// command.
TEST_F(Inhalt, NoSignatureNoConnectionLine)
{
    protZeile(17, "");
    ASSERT_TRUE(druck.MantelDruck("FUSSTSE"));
    EXPECT_EQ(vorschau(),
        QStringList({ QString(40, '-'), "TSE - Transaktion:" + B(22), "KEINE VERBINDUNG ZUR TSE" + B(16),
            QString(40, '-') }));
    EXPECT_FALSE(port->bytes().contains("\x1d\x28\x6b"));
}

TEST_F(Inhalt, TheBlockNeverShowsAnotherReceiptsSignature)
{
    // Receipt 16 was signed; the posting of 17 reached no TSE, so the protocol has no row of
    // 17 while the cursor still stands on 16's.
    protZeile(16, kQr);
    // Moves the receipt counter past 17, so the foot looks for 17's row, finds none, and does not
    // fall back to the row under the cursor.
    setze({ { "BELEGNR", 18 } });
    ASSERT_TRUE(druck.MantelDruck("FUSSTSE"));
    EXPECT_EQ(vorschau(),
        QStringList({ QString(40, '-'), "TSE - Transaktion:" + B(22), "KEINE VERBINDUNG ZUR TSE" + B(16),
            QString(40, '-') }));
    // A reprint of 16 prints 16's signature, found by its number.
    protZeile(20, "");
    kasse->beleg.cNDBon = "16";
    ASSERT_TRUE(druck.MantelDruck("FUSSTSE"));
    EXPECT_TRUE(vorschau().join("\n").contains("Trans-Nr  : ")) << vorschau().join("\n").toStdString();
}

// INPROGRESS names the open transaction 17. The first continuation takes it up. Once the TSE
// reports it open, further continuation and normal prints do not take it up again.
TEST_F(Inhalt, ContinuationTakesUpTheOpenTransactionOnce)
{
    setze({ { "INPROGRESS", 17 } });
    zeile(1, 2.5, "Brot", "1");
    pos(1);
    ASSERT_TRUE(druck.MantelDruck("POS", false, true));
    EXPECT_EQ(tseStand.aufrufe.filter("TransaktionAufnehmen"), QStringList({ "TransaktionAufnehmen 17" }));
    tse->offen = true;
    kasse->beleg.lKassKopf = true;
    ASSERT_TRUE(druck.MantelDruck("POS", false, true));
    ASSERT_TRUE(druck.MantelDruck("POS"));
    EXPECT_EQ(tseStand.aufrufe.filter("TransaktionAufnehmen").size(), 1);
}

// ---------------------------------------------------------------- the tenth VAT code

TEST_F(Inhalt, TheTenthVatCodeIsFoundAtLineEntry)
{
    // Nine distinct codes K1 to K9 fill the limit. A repeated K3 and an empty code do not count as
    // a tenth code, but K10 does.
    for (int i = 1; i <= 9; ++i)
        zeile(1, 1, QString("Artikel %1").arg(i), QString("K%1").arg(i));
    zeile(1, 1, "noch K3", "K3");
    EXPECT_FALSE(till::ZehntesMwstKz(dm->tabKasse));
    zeile(1, 1, "ohne", "");
    EXPECT_FALSE(till::ZehntesMwstKz(dm->tabKasse));
    zeile(1, 1, "zehnter", "K10");
    dm->tabKasse.last();
    // The check must leave the table's cursor on the record it found it on.
    const std::uint32_t satz = dm->tabKasse.recNo();
    EXPECT_TRUE(till::ZehntesMwstKz(dm->tabKasse));
    EXPECT_EQ(dm->tabKasse.recNo(), satz);
}

// The tenth code's line gets LASTREV 0 before confirming. The expected warning and message must
// leave that line unconfirmed, with quantity and article unchanged, and the entry field still
// holding the article number.
TEST_F(Inhalt, TheTillRefusesTheTenthVatCodeWithAMessageAndKeepsTheLine)
{
    for (int i = 1; i <= 9; ++i)
        zeile(1, 1, QString("Artikel %1").arg(i), QString("K%1").arg(i));
    zeile(2, 3, "zehnter", "K10", "", "ART10");
    dm->tabKasse.last();
    dm->tabKasse.edit();
    dm->tabKasse.setNumber("LASTREV", 0);
    dm->tabKasse.post();
    kasse->ZeileAnzeigen();
    boxen.expectWarning();
    kasse->btPosOkClick();
    EXPECT_EQ(meldungen(), QStringList({ QString("Kassier-Fehler: ") + till::kZehntesMwstKzText }));
    // Nothing printed or confirmed, no new entry line: the cashier changes or clears the line.
    dm->tabKasse.last();
    EXPECT_EQ(dm->tabKasse.asString("ISBN").trimmed(), "ART10");
    EXPECT_EQ(dm->tabKasse.asNumber("LASTREV"), 0);
    EXPECT_EQ(dm->tabKasse.asNumber("MENGE"), 2);
    EXPECT_EQ(kasse->EditArtWg->text(), "ART10");
}

} // namespace
