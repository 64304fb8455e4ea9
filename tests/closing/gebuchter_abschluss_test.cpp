// The cash point closing, the branch closing and the DSFinV-K export on a day the till's own
// posting engine sold (gebuchter_tag.h), with the PROT_ rows the program's protocol writer
// writes for each TSE step: the records are what the till writes, not what a reader expects.
#include "abschluss_fixture.h"
#include "gebuchter_tag.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <gtest/gtest.h>

namespace {

using abtest::AbschlussUmgebung;
using closing::Kassenabschluss;

const QDate kTag(2024, 3, 5);

std::string T(const QStringList& l)
{
    return l.join('\n').toStdString();
}

QJsonArray Liste(const QString& inhalt)
{
    QJsonParseError f;
    const QJsonDocument d = QJsonDocument::fromJson(("[" + inhalt + "]").toUtf8(), &f);
    EXPECT_EQ(f.error, QJsonParseError::NoError) << f.errorString().toStdString() << "\n"
                                                 << inhalt.toStdString();
    return d.array();
}

// " vat id=amount ..." of an amounts_per_vat_id list, the amounts incl. VAT.
QString Betraege(const QJsonValue& liste)
{
    QString z;
    for (const QJsonValue& a : liste.toArray())
        z += QStringLiteral(" %1=%2")
                 .arg(a["vat_definition_export_id"].toInt())
                 .arg(a["incl_vat"].toDouble(), 0, 'f', 2);
    return z;
}

// "type: vat id=amount ..." of a business case list.
QStringList Faelle(const QJsonArray& faelle)
{
    QStringList out;
    for (const QJsonValue& v : faelle)
        out << v["type"].toString() + ":" + Betraege(v["amounts_per_vat_id"]);
    return out;
}

struct GebuchterAbschluss : AbschlussUmgebung {
    gebucht::TseProtokollAn protokoll { *this };
    std::vector<double> belege;
    GebuchterAbschluss()
        : AbschlussUmgebung(false)
    {
        belege = gebucht::VollerTag(*this, kTag);
    }
};

// The closing of the whole day: one transaction per receipt with the id, the times and the
// state its PROT_ row got from the protocol writer, its lines and payments as posted; the
// cash statement's business cases and payment are the day's hand-computed sums.
TEST(GebuchterTag, TheCashPointClosingHoldsTheFiguresOfThePostedDay)
{
    GebuchterAbschluss u;
    ASSERT_EQ(u.belege, (std::vector<double> { 41, 42, 43, 44, 45, 46, 47, 48, 49 }));
    EXPECT_EQ(u.Geld().last(), "49|Differenz|Bar|-0,50|||");
    u.dienst.zustaende = { "COMPLETED" };
    Kassenabschluss a(u.dienst);
    ASSERT_TRUE(a.ErstelleAbschluss("20240305_080000")) << T(u.meldungen());
    const closing::AbschlussTexte& x = a.Texte();
    EXPECT_TRUE(x.fehler.isEmpty()) << T(x.fehler);
    EXPECT_EQ(x.transaktionen, 9);
    EXPECT_EQ(x.cFirstTrans, "41");
    EXPECT_EQ(x.cLastTrans, "49");

    // Each transaction: number, type, storno, total, payments, its TSE transaction.
    const struct {
        int nr;
        const char* typ;
        bool storno;
        double summe;
        const char* zahlungen;
    } erwartet[] = {
        { 41, "Beleg", false, 10.00, "Bar 20.00, Bar -10.00" },
        { 42, "Beleg", false, 8.00, "Kreditkarte 8.00" },
        { 43, "Beleg", false, 25.00, "Bar 25.00" },
        { 44, "Beleg", false, 0.00, "Unbar 0.00" },
        { 45, "Beleg", false, 9.00, "Bar 9.00" },
        { 46, "Beleg", true, -9.00, "Bar -9.00" },
        { 47, "AVSonstige", false, -4.50, "Bar -4.50" },
        { 48, "AVSonstige", false, 50.00, "Bar 50.00" },
        { 49, "AVSonstige", false, -0.50, "Bar -0.50" },
    };
    const QJsonArray trans = Liste(x.cTrans);
    ASSERT_EQ(trans.size(), 9) << x.cTrans.toStdString();
    // The TSE's times of the day's steps, as the double's service gave them on the test clock.
    const qint64 tagBeginn = QDateTime(kTag, QTime(0, 0)).toSecsSinceEpoch();
    for (int i = 0; i < 9; ++i) {
        const auto& e = erwartet[i];
        SCOPED_TRACE(e.nr);
        const QJsonObject head = trans[i]["head"].toObject();
        const QJsonObject data = trans[i]["data"].toObject();
        EXPECT_EQ(head["number"].toInt(), e.nr);
        EXPECT_EQ(head["type"].toString(), e.typ);
        EXPECT_EQ(head["storno"].toBool(), e.storno);
        EXPECT_EQ(head["tx_id"].toString(), vdtest::TseDouble::TxId(e.nr));
        EXPECT_EQ(trans[i]["security"]["tss_tx_id"].toString(), vdtest::TseDouble::TxId(e.nr));
        const qint64 start = head["timestamp_start"].toInteger(), ende = head["timestamp_end"].toInteger();
        EXPECT_GE(start, tagBeginn);
        EXPECT_GE(ende, start);
        EXPECT_LT(ende, tagBeginn + 86400);
        EXPECT_DOUBLE_EQ(data["full_amount_incl_vat"].toDouble(), e.summe)
            << QJsonDocument(data).toJson().toStdString();
        QStringList z;
        for (const QJsonValue& p : data["payment_types"].toArray())
            z << p["type"].toString() + " " + QString::number(p["amount"].toDouble(), 'f', 2);
        EXPECT_EQ(z.join(", "), e.zahlungen);
    }
    // The two rates of receipt 42 each under their own VAT id (2: 7 %, 1: 19 %), in the order of its lines.
    EXPECT_EQ(Betraege(trans[1]["data"]["amounts_per_vat_id"]).toStdString(), " 2=3.00 1=5.00");

    // The cash statement: turnover 19 % 10 + 5 + 10, 7 % 3 + 9 - 9; the voucher sold and
    // redeemed; payout, deposit and the counted difference. Cash 80,00, card 8,00.
    EXPECT_EQ(Faelle(Liste(x.cBC)),
        (QStringList { "Anfangsbestand: 5=0.00", "Umsatz: 1=25.00 2=3.00",
            "Forderungsaufloesung:", "Rabatt:", "MehrzweckgutscheinKauf: 6=25.00",
            "MehrzweckgutscheinEinloesung: 6=-10.00", "DifferenzSollIst: 5=-0.50", "Einzahlung: 5=0.00",
            "Geldtransit: 5=50.00", "Auszahlung: 5=-4.50" }))
        << x.cBC.toStdString();
    const QJsonObject pay = QJsonDocument::fromJson(("{" + x.cPay + "}").toUtf8()).object();
    EXPECT_DOUBLE_EQ(pay["full_amount"].toDouble(), 88.00) << x.cPay.toStdString();
    EXPECT_DOUBLE_EQ(pay["cash_amount"].toDouble(), 80.00) << x.cPay.toStdString();
}

} // namespace
