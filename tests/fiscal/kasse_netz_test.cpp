// Two and three tills on one network folder at once, each a process of its own with its own
// local folder, sharing the network folder and Ordavia's folder (network mode, order link and
// vouchers on), each signing at the local fake of the cloud TSE over real TLS as a client of
// its own. Every till posts 30 receipts that redeem 1,00 of the same voucher plus cash. The
// voucher's redeemed sum is exact, no posting fails or waits in vain for a lock, every receipt
// is in its till's journal once under a number of its own, gapless, and its TSE transaction
// is finished once at the service, none left open.
//
// Then the same with stornos: each till sells two such receipts and cancels the first of them,
// round after round, through the till's own storno: however many redemptions the voucher has
// had, and whichever till posted them, every storno gives its 1,00 back.
//
// The parent starts the fake and the tills (this test program again, the child's test
// KasseImNetzKind.Lauf, registered only in a child); the tills begin together when the parent
// writes to their standard input.
#include "support/buchung_fixture.h"
#include "support/installation.h"
#include "support/kassen_kind.h"
#include "support/kassen_tasten.h"
#include "support/kind_prozess.h"

#include "core/kb_geld.h"
#include "core/kb_struktur.h"
#include "fake_cloud_process.h"
#include "system/config.h"
#include "till/bildschirm/kb_kas.h"
#include "till/bildschirm/kb_stornonummer.h"

#include <QApplication>
#include <QComboBox>
#include <QLineEdit>
#include <QProcess>
#include <QPushButton>
#include <QTest>
#include <QThread>

#include <cstdio>
#include <map>
#include <set>

using namespace buchtest;

namespace {

const char* kOrdnerVar = "VD_NETZKASSE_ORDNER"; // the installation
const char* kKasseVar = "VD_NETZKASSE_NR"; // the till number: its local folder is local<n>
const char* kStornoVar = "VD_NETZKASSE_STORNO"; // set: rounds of two sales and a storno
constexpr int kBelege = 30;
constexpr double kGutschein = 4711;
constexpr double kSchonEingeloest = 2; // redeemed before the tills begin
constexpr int kStornoRunden = 6;

using vdtest::Anhaengen;
using vdtest::Lesen;

std::unique_ptr<xb::Table> Offen(const QString& pfad)
{
    auto t = std::make_unique<xb::Table>();
    t->setDatabaseName(QFileInfo(pfad).path());
    t->setTableName(QFileInfo(pfad).fileName());
    t->open();
    return t;
}

// ---------------------------------------------------------------- the child

class KasseImNetzKind : public ::testing::Test {
public:
    void TestBody() override;
};

const bool kKindAngemeldet
    = vdtest::KindAnmelden<KasseImNetzKind>(kKasseVar, "KasseImNetzKind", __FILE__, __LINE__);

void KasseImNetzKind::TestBody()
{
    const QString o = qEnvironmentVariable(kOrdnerVar);
    const QString nr = qEnvironmentVariable(kKasseVar);
    const QString protokoll = o + "/protokoll" + nr + ".txt";
    // The machine's clock: a till waiting for another till's lock really waits.
    vdtest::KassenKind p(o, "local" + nr, nr, std::nullopt);
    vdsys::ScriptedMessageService& boxen = p.boxen;
    // The payment dialog as it ends: 1,00 of the voucher, the rest in cash, the VAT sums of
    // the lines, then the posting. What the posting gives or throws is written down.
    vdtest::KasProtokoll zahlProtokoll;
    zahlProtokoll.datei = protokoll;
    auto z = std::make_unique<vdtest::ZahlungDouble>(zahlProtokoll);
    z->buchen = true;
    z->vorweg = { { "Gutschein", 1, "", kGutschein } };
    z->mwst = vdtest::ZahlungDouble::Mwst::NachZeilen;
    z->fehlerAbfangen = true;
    till::kasDienste().zahlung = std::move(z);
    vdtest::KasProtokoll druckProtokoll; // not looked at
    till::kasDienste().druck = std::make_unique<vdtest::DruckDouble>(druckProtokoll);
    till::Tfokbkas* k = p.Oeffnen();
    for (const vdsys::ShownBox& b : boxen.shown())
        Anhaengen(protokoll, "Box " + b.caption + ": " + b.text);
    ASSERT_NE(k, nullptr);
    Anhaengen(protokoll, "bereit");

    // A network folder is slower than a local disk: every write of a posting takes a moment,
    // and the tills contend for the voucher the longer.
    till::KassBuchung::SetzTestHaken([](int, const QString&) { QThread::msleep(2); });
    // All tills begin together.
    char los = 0;
    ASSERT_EQ(std::fread(&los, 1, 1, stdin), 1u);

    const auto verkaufen = [&] {
        if (!k->EditMenge->isEnabled()) {
            Anhaengen(protokoll, "Eingabe gesperrt");
            return false;
        }
        k->EditMenge->setFocus();
        vdtest::KassenZeile(*k, "1", "10001");
        k->btTotalClick();
        return true;
    };
    if (qEnvironmentVariableIsEmpty(kStornoVar)) {
        for (int i = 0; i < kBelege; ++i)
            if (!verkaufen())
                break;
    } else {
        // Receipts n and n + 1 sold, n cancelled by the storno receipt n + 2.
        for (int r = 0, n = 1; r < kStornoRunden; ++r, n += 3) {
            if (!verkaufen() || !verkaufen())
                break;
            // "Bon Storno" from the menu: the number typed into its dialog, then the question.
            boxen.handleDialog([n](QDialog& d) {
                auto* s = qobject_cast<till::TStornoNummerEingabe*>(&d);
                if (!s)
                    return int(QDialog::Rejected);
                s->edBeleg->setEditText(QString::number(n));
                s->btStorno->click();
                return d.result();
            });
            boxen.answer(vdsys::Answer::Yes); // "Wollen Sie den Beleg jetzt stornieren?"
            k->BonStorno1Click();
        }
    }
    till::KassBuchung::SetzTestHaken({});
    const int gezeigt = boxen.shown().size();
    for (int i = 0; i < gezeigt; ++i)
        if (qEnvironmentVariableIsEmpty(kStornoVar) || boxen.shown()[i].kind != vdsys::BoxKind::Dialog)
            Anhaengen(protokoll, "Box " + boxen.shown()[i].caption + ": " + boxen.shown()[i].text);
}

// ---------------------------------------------------------------- the parent

class KasseImNetz : public ::testing::TestWithParam<int> {
protected:
    vdtest::TempDir dir;
    std::unique_ptr<fakecloud::FakeCloudProcess> fake;
    QString o;

    static QString ClientId(int kasse)
    {
        return QStringLiteral("5d1c6a3e-8f2b-4c7a-9e10-3b6f2d8a4c%1").arg(kasse, 2, 10, QLatin1Char('0'));
    }

    void SetUp() override
    {
        fake = std::make_unique<fakecloud::FakeCloudProcess>(dir.file("cloud"));
        QString fehler;
        ASSERT_TRUE(fake->starte(&fehler)) << fehler.toStdString();
        o = dir.file("installation");
        ASSERT_TRUE(demo::SchreibeDemo(o, true, &fehler)) << fehler.toStdString();
        ASSERT_TRUE(vdtest::EinstellungenSchreiben(
            o, *fake, "[features]\nnetwork=true\norder_link=true\nvouchers=true\n"));
        vdsys::ScopedConfig cfg(vdsys::Config::load(o + "/vendaro.ini"));
        GutscheinTabelle(o + "/ordavia/daten/");
        for (int n = 1; n <= GetParam(); ++n) {
            vdtest::NetzKasseAnlegen(o, n, ClientId(n));
            auto kv = Offen(o + QStringLiteral("/local%1/KVARDAT.DBF").arg(n));
            kv->first();
            kv->edit();
            kv->setString("KASSNR", QString::number(n));
            kv->post();
            kv->close();
        }
    }

    // Vouchers in the structure the posting keeps them in: voucher 4711 worth 500, 2,00 of it
    // redeemed already.
    static void GutscheinTabelle(const QString& ordner)
    {
        vdtest::GutscheinTabelle(ordner);
        auto g = Offen(ordner + "GSINFO.DBF");
        g->append();
        g->setNumber("GSNR", kGutschein);
        g->setNumber("WERT", 500);
        g->setNumber("AUSBELNR", 9000); // sold on another till's receipt 9000
        g->setNumber("EINWERT1", kSchonEingeloest);
        g->setNumber("EINBELNR1", 4);
        g->post();
        g->close();
    }

    // Starts the tills (with storno: rounds of sales and stornos), lets them begin together
    // once each has opened, and waits for their ends.
    void TillsLaufen(bool storno)
    {
        const int kassen = GetParam();
        std::vector<std::unique_ptr<QProcess>> tills;
        for (int n = 1; n <= kassen; ++n) {
            vdtest::KindVariablen v { { kOrdnerVar, o }, { kKasseVar, QString::number(n) } };
            if (storno)
                v.push_back({ kStornoVar, QStringLiteral("1") });
            auto p = vdtest::KindStarten("KasseImNetzKind", v);
            ASSERT_TRUE(p->waitForStarted(10000));
            tills.push_back(std::move(p));
        }
        // Each till opened (TSE set-up, sign-in, journal) before any begins to sell.
        for (int n = 1; n <= kassen; ++n) {
            for (int i = 0;
                 i < 600 && !Lesen(o + QStringLiteral("/protokoll%1.txt").arg(n)).contains("bereit"); ++i)
                tills[std::size_t(n - 1)]->waitForReadyRead(100);
            ASSERT_TRUE(Lesen(o + QStringLiteral("/protokoll%1.txt").arg(n)).contains("bereit"))
                << tills[std::size_t(n - 1)]->readAll().toStdString();
        }
        for (auto& p : tills)
            p->write("g");
        for (int n = 1; n <= kassen; ++n) {
            QProcess& p = *tills[std::size_t(n - 1)];
            EXPECT_TRUE(p.waitForFinished(120000));
            const QByteArray ausgabe = p.readAll();
            EXPECT_EQ(p.exitStatus(), QProcess::NormalExit);
            EXPECT_EQ(p.exitCode(), 0) << ausgabe.toStdString();
        }
    }

    QString Journal(int kasse, const char* praefix) const
    {
        const QString a = o + QStringLiteral("/netz/%1/aktuell/").arg(kasse);
        const QStringList l = QDir(a).entryList({ QString::fromLatin1(praefix) + "*.dbf" }, QDir::Files);
        return l.isEmpty() ? QString() : a + l.first();
    }
};

TEST_P(KasseImNetz, EveryTillPostsEveryVoucherReceiptOnceWithItsTransactionFinished)
{
    const int kassen = GetParam();
    TillsLaufen(false);

    // No posting failed, waited in vain or told anything.
    for (int n = 1; n <= kassen; ++n) {
        SCOPED_TRACE(QStringLiteral("Kasse %1").arg(n).toStdString());
        // The payment double's lines, less the totals it was asked to pay.
        QStringList protokoll;
        for (const QString& z :
            Lesen(o + QStringLiteral("/protokoll%1.txt").arg(n)).split('\n', Qt::SkipEmptyParts))
            if (!z.startsWith(QLatin1String("Bezahlen ")))
                protokoll << z;
        QStringList erwartet { "bereit" };
        for (int b = 1; b <= kBelege; ++b)
            erwartet << QStringLiteral("Beleg %1").arg(b); // the till's own numbers, gapless
        EXPECT_EQ(protokoll.join('\n').toStdString(), erwartet.join('\n').toStdString());
    }

    // The voucher: every redemption counted.
    {
        auto g = Offen(o + "/ordavia/daten/GSINFO.DBF");
        g->first();
        ASSERT_FALSE(g->isEmpty());
        double eingeloest = 0;
        for (int i = 1; i <= 3; ++i)
            eingeloest += g->asNumber(QStringLiteral("EINWERT%1").arg(i));
        EXPECT_DOUBLE_EQ(eingeloest, kSchonEingeloest + kassen * kBelege);
        EXPECT_EQ(g->recordCount(), 1u);
    }

    // Every receipt once in its till's journal, its transaction finished once at the service.
    std::map<QString, int> abschluesse; // transaction -> finishes received
    for (const QJsonObject& a : fake->anfragen())
        if (a.value("method").toString() == "PUT" && a.value("path").toString().contains("/tx/")
            && a.value("body").toString().contains("FINISHED"))
            ++abschluesse[a.value("path").toString().section('/', -1).section('?', 0, 0)];
    std::set<QString> alleTransaktionen;
    for (int n = 1; n <= kassen; ++n) {
        SCOPED_TRACE(QStringLiteral("Kasse %1").arg(n).toStdString());
        std::map<int, QStringList> geld;
        {
            auto tp = Offen(Journal(n, "GELDEA_"));
            xb::Table& t = *tp;
            for (t.first(); !t.isEmpty() && !t.eof(); t.next())
                geld[int(t.asNumber("BELEGNR"))] << t.asString("ART").trimmed() + " "
                        + t.asString("KENNZ").trimmed() + " " + B(t.asNumber("BETRAG")) + " "
                        + t.asString("KASSNR").trimmed();
        }
        std::map<int, int> zeilen;
        {
            auto tp = Offen(Journal(n, "POS_"));
            xb::Table& t = *tp;
            for (t.first(); !t.isEmpty() && !t.eof(); t.next())
                ++zeilen[int(t.asNumber("BELEGNR"))];
        }
        std::map<int, QStringList> prot;
        {
            auto tp = Offen(Journal(n, "PROT_"));
            xb::Table& t = *tp;
            for (t.first(); !t.isEmpty() && !t.eof(); t.next())
                prot[int(t.asNumber("BELEGNR"))]
                    << t.asString("TSETRID").trimmed() + " " + t.memoText("STATUS").trimmed();
        }
        ASSERT_EQ(geld.size(), std::size_t(kBelege));
        EXPECT_EQ(geld.begin()->first, 1);
        EXPECT_EQ(geld.rbegin()->first, kBelege);
        for (const auto& [beleg, saetze] : geld) {
            SCOPED_TRACE(beleg);
            const QString kasse = QString::number(n);
            ASSERT_EQ(saetze.size(), 2);
            EXPECT_EQ(saetze[0], "Einnahme Gutschein 1,00 " + kasse);
            EXPECT_TRUE(saetze[1].startsWith("Einnahme Bar ")) << saetze[1].toStdString();
            EXPECT_EQ(zeilen[beleg], 2); // the article and the voucher line
            ASSERT_EQ(prot[beleg].size(), 1) << prot[beleg].join(", ").toStdString();
            const QString tx = prot[beleg].first().section(' ', 0, 0);
            EXPECT_EQ(prot[beleg].first().section(' ', 1), "FINISHED");
            EXPECT_EQ(abschluesse[tx], 1) << tx.toStdString();
            alleTransaktionen.insert(tx);
        }
        EXPECT_EQ(prot.size(), std::size_t(kBelege));
        EXPECT_TRUE(fake->offeneTransaktionen(ClientId(n)).isEmpty())
            << fake->offeneTransaktionen(ClientId(n)).join(", ").toStdString();
    }
    EXPECT_EQ(alleTransaktionen.size(), std::size_t(kassen * kBelege));
}

TEST_P(KasseImNetz, EveryVoucherStornoOfEveryTillGivesItsAmountBack)
{
    const int kassen = GetParam();
    TillsLaufen(true);

    for (int n = 1; n <= kassen; ++n) {
        SCOPED_TRACE(QStringLiteral("Kasse %1").arg(n).toStdString());
        // The payment double's lines and the boxes: the sales posted, the storno asked for
        // and nothing else told.
        QStringList protokoll;
        for (const QString& z :
            Lesen(o + QStringLiteral("/protokoll%1.txt").arg(n)).split('\n', Qt::SkipEmptyParts))
            if (!z.startsWith(QLatin1String("Bezahlen ")))
                protokoll << z;
        QStringList erwartet { "bereit" };
        for (int r = 0, b = 1; r < kStornoRunden; ++r, b += 3)
            erwartet << QStringLiteral("Beleg %1").arg(b) << QStringLiteral("Beleg %1").arg(b + 1);
        for (int r = 0; r < kStornoRunden; ++r)
            erwartet << "Box Bon-Storno: Wollen Sie den Beleg jetzt stornieren?";
        EXPECT_EQ(protokoll.join('\n').toStdString(), erwartet.join('\n').toStdString());

        // Each storno in the journal, linked both ways, with the voucher's 1,00 negated.
        std::map<int, int> link;
        {
            auto tp = Offen(Journal(n, "POS_"));
            for (tp->first(); !tp->isEmpty() && !tp->eof(); tp->next())
                link[int(tp->asNumber("BELEGNR"))] = int(tp->asNumber("SBELEGNR"));
        }
        std::map<int, QStringList> geld;
        {
            auto tp = Offen(Journal(n, "GELDEA_"));
            for (tp->first(); !tp->isEmpty() && !tp->eof(); tp->next())
                geld[int(tp->asNumber("BELEGNR"))]
                    << tp->asString("KENNZ").trimmed() + " " + B(tp->asNumber("BETRAG"));
        }
        for (int r = 0, b = 1; r < kStornoRunden; ++r, b += 3) {
            SCOPED_TRACE(b);
            EXPECT_EQ(link[b], b + 2);
            EXPECT_EQ(link[b + 2], b);
            EXPECT_EQ(link[b + 1], 0);
            ASSERT_FALSE(geld[b + 2].isEmpty());
            EXPECT_EQ(geld[b + 2].first(), "Gutschein -1,00");
        }
    }

    // The voucher: the redemptions that stand, and nothing else.
    auto g = Offen(o + "/ordavia/daten/GSINFO.DBF");
    g->first();
    ASSERT_FALSE(g->isEmpty());
    double eingeloest = 0;
    for (int i = 1; i <= 3; ++i)
        eingeloest += g->asNumber(QStringLiteral("EINWERT%1").arg(i));
    EXPECT_DOUBLE_EQ(eingeloest, kSchonEingeloest + kassen * kStornoRunden);
    EXPECT_EQ(g->recordCount(), 1u);
}

INSTANTIATE_TEST_SUITE_P(Kassen, KasseImNetz, ::testing::Values(2, 3),
    [](const auto& info) { return std::to_string(info.param) + "Kassen"; });

} // namespace
