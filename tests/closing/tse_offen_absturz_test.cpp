// No TSE transaction is left open at the service by a till that ends at any file write: a
// sale (from its first line to its posting), a storno, a payout, a manual drawer opening and
// the closing's difference booking are each ended before every file write they make (killed,
// or by a power cut that drops what was not synced), then the till is opened again (and a
// receipt it takes up is paid); afterwards the fake holds no ACTIVE transaction of the till.
//
// The parent starts one fake service and runs this test program twice per point: first as the
// till that does the thing and ends before the chosen file write (tests/support/schreib_punkte.h
// counts them), then as the till opened again. It counts, per thing, the points tried and the
// points after which a transaction stayed ACTIVE, and prints both.
#include "support/buchung_fixture.h"
#include "support/installation.h"
#include "support/kassen_kind.h"
#include "support/kassen_tasten.h"
#include "support/kind_prozess.h"
#include "support/schreib_punkte.h"
#include "support/tasten.h"

#include "closing/abschluss/abschluss_verdrahtung.h"
#include "closing/abschluss/tagesabschluss.h"
#include "closing/buero/kb_abfrage.h"
#include "closing/buero/kb_sollist.h"
#include "fake_cloud_process.h"
#include "till/bildschirm/kb_kas.h"
#include "till/buchung/kas_buchung.h"
#include "xbase/file_io.h"
#include "xbase/table.h"

#include <QApplication>
#include <QLineEdit>
#include <QProcess>
#include <QPushButton>
#include <QTest>

using namespace buchtest;

namespace {

// "verkauf", "storno", "ausgabe", "schublade", "abschluss", "oeffnen", or "weiter" (opened
// after a sale: as "oeffnen", and a receipt of which nothing was left is typed anew and paid)
const char* kRolle = "VD_TSEOFFEN_ROLLE";
const char* kOrdner = "VD_TSEOFFEN_ORDNER";
const char* kPunkt = "VD_TSEOFFEN_PUNKT"; // the file write to end before; -1: none
const char* kStrom = "VD_TSEOFFEN_STROM"; // "1": the end is a power cut

const QString kClient = QStringLiteral("5d1c6a3e-8f2b-4c7a-9e10-3b6f2d8a4c01");

using vdtest::Anhaengen;
using vdtest::Lesen;

// ---------------------------------------------------------------- the child

// The program as main() builds it, the closing wired too, with the TSE at the fake. Receipts
// are paid 30,00 in cash.
struct Programm : vdtest::KassenKind {
    Programm(const QString& o, const QDateTime& jetzt)
        : KassenKind(o, "local", "1", jetzt, [](core::Tfokbhau& hau) { closing::VerdrahteAbschluss(hau); })
    {
        vdtest::ZahlungDouble& z = Doubles();
        z.bar = 30;
    }
};

class TseOffenAbsturzKind : public ::testing::Test {
public:
    void TestBody() override;
};

const bool kKindAngemeldet
    = vdtest::KindAnmelden<TseOffenAbsturzKind>(kRolle, "TseOffenAbsturzKind", __FILE__, __LINE__);

void Verkaufen(till::Tfokbkas& k)
{
    k.EditMenge->setFocus();
    vdtest::KassenZeile(k, "2", "10001", "4,50");
    vdtest::KassenZeile(k, "1", "10220", "12,00");
    vdtest::KassenZeile(k, "3", "10150", "2,99");
    k.btTotalClick();
}

// The till opened again goes on with a receipt it took up: the line typed last is confirmed
// when it was not, and the receipt is paid.
void Weiter(till::Tfokbkas& k)
{
    xb::Table& kasse = core::dmKasse()->tabKasse;
    if (!kasse.active() || kasse.isEmpty())
        return;
    kasse.last();
    if (kasse.asNumber("LASTREV") == 0 && kasse.asNumber("MENGE") != 0 && kasse.asNumber("VK") != 0
        && !kasse.asString("ISBN").trimmed().isEmpty())
        k.btPosOkClick();
    bool bestaetigt = false;
    for (kasse.first(); !kasse.eof(); kasse.next())
        bestaetigt = bestaetigt || kasse.asNumber("LASTREV") > 0;
    if (bestaetigt)
        k.btTotalClick();
}

void TseOffenAbsturzKind::TestBody()
{
    const QString rolle = qEnvironmentVariable(kRolle);
    const QString ordner = qEnvironmentVariable(kOrdner);
    const int punkt = qEnvironmentVariableIntValue(kPunkt);
    const bool oeffnen = rolle == QLatin1String("oeffnen") || rolle == QLatin1String("weiter");
    const std::unique_ptr<xb::io::PowerLossFileSystem> strom
        = vdtest::StromausfallAufsetzen(!oeffnen && qEnvironmentVariable(kStrom) == "1");
    vdtest::AbsturzPunkt absturz(ordner + "/punkte.txt", punkt, strom.get());
    // Every change to a file but an open that makes a missing one.
    vdtest::SchreibPunkte schreib(vdtest::kDateiAenderungen & ~vdtest::kAnlegen,
        strom ? static_cast<xb::io::FileSystem*>(strom.get()) : &xb::io::posixFileSystem());
    schreib.vorher = vdtest::AmPunkt(absturz);
    schreib.scharf = false;
    schreib.Einsetzen();
    struct Zurueck {
        ~Zurueck() { xb::io::setFileSystem(nullptr); }
    } zurueck;
    {
        Programm p(ordner, oeffnen ? kJetzt.addSecs(3600) : kJetzt);
        till::Tfokbkas* k = p.Oeffnen();
        ASSERT_NE(k, nullptr);
        if (oeffnen) {
            const bool nichtsDa = rolle == QLatin1String("weiter") && !till::BelegUnterwegs(*core::dmKasse());
            Weiter(*k);
            if (nichtsDa) {
                Anhaengen(ordner + "/neu_getippt", "1");
                Verkaufen(*k);
            }
        } else if (rolle == QLatin1String("verkauf")) {
            schreib.scharf = true;
            Verkaufen(*k);
            schreib.scharf = false;
        } else if (rolle == QLatin1String("storno")) {
            Verkaufen(*k);
            p.boxen.answer(vdsys::Answer::Yes); // "Wollen Sie den Beleg jetzt stornieren?"
            schreib.scharf = true;
            k->BonStornoDurchfuehren(QStringLiteral("1"));
            schreib.scharf = false;
        } else if (rolle == QLatin1String("ausgabe") || rolle == QLatin1String("schublade")) {
            till::BuchungsEingaben e;
            e.ausBetrag = 3;
            e.grund = QStringLiteral("Porto");
            schreib.scharf = true;
            if (rolle == QLatin1String("ausgabe"))
                till::kasDienste().buchung->KassBuchen(QStringLiteral("BARAUSGABE"), QString(), e);
            else
                till::kasDienste().buchung->KassBuchen(QStringLiteral("Schub1"), QStringLiteral("Kontrolle"));
            schreib.scharf = false;
        } else if (rolle == QLatin1String("abschluss")) {
            Verkaufen(*k);
            // The closing with 15,00 counted against 29,97 - 0,03 change: its difference
            // booking is what ends at a write (from its first step to its end).
            till::KassBuchung::SetzTestHaken(
                [&](int, const QString& name) { schreib.scharf = name != QLatin1String("fertig"); });
            p.boxen.handleDialog([](QDialog& d) {
                auto& w = static_cast<closing::TSollIst&>(d);
                w.show();
                QTest::keyClicks(w.edBarDm, "15,00");
                QTest::mouseClick(w.btAbschluss, Qt::LeftButton);
                return w.result();
            });
            p.boxen.handleDialog([](QDialog& d) {
                auto& f = static_cast<closing::TAbfrageForm&>(d);
                f.show();
                QTest::mouseClick(f.btJa, Qt::LeftButton);
                return f.result();
            });
            closing::SollIstZeigen(closing::ProgrammAbschlussUmfeld(), [] {});
            till::KassBuchung::SetzTestHaken({});
            schreib.scharf = false;
        }
        p.BoxenAufschreiben(rolle, false);
    }
}

// ---------------------------------------------------------------- the parent

struct Fall {
    const char* rolle;
    bool strom;
};

class TseOffenAbsturz : public ::testing::TestWithParam<Fall> {
protected:
    vdtest::TempDir dir;
    std::unique_ptr<fakecloud::FakeCloudProcess> fake;
    QString vorlage;

    void SetUp() override
    {
        fake = std::make_unique<fakecloud::FakeCloudProcess>(dir.file("cloud"));
        QString fehler;
        ASSERT_TRUE(fake->starte(&fehler)) << fehler.toStdString();
        fake->setzAbschlussZustaende({ "PENDING", "COMPLETED" });
        vorlage = dir.file("vorlage");
        ASSERT_TRUE(demo::SchreibeDemo(vorlage, true, &fehler)) << fehler.toStdString();
    }
    QString Installation(const QString& name)
    {
        const QString o = dir.file(name);
        vdtest::KopiereAlles(vorlage, o);
        EXPECT_TRUE(vdtest::EinstellungenSchreiben(o, *fake));
        return o;
    }
    QProcess::ExitStatus Kind(const QString& rolle, const QString& ordner, int punkt)
    {
        return vdtest::KindLaufen("TseOffenAbsturzKind",
            { { kRolle, rolle }, { kOrdner, ordner }, { kPunkt, QString::number(punkt) },
                { kStrom, GetParam().strom ? "1" : "0" } },
            QStringLiteral("%1 %2").arg(rolle).arg(punkt), ordner + "/boxen_" + rolle + ".txt");
    }
    // The till's transactions that are ACTIVE at the fake and were not before.
    QStringList NeuOffen(const QStringList& vorher) const
    {
        QStringList l = fake->offeneTransaktionen(kClient);
        for (const QString& v : vorher)
            l.removeAll(v);
        return l;
    }
};

// A sale ended while its lines are typed: killed, the receipt is still in kasse.dbf and the
// opening takes it up with its transaction, which its TOTAL finishes. Under a power cut the
// lines typed are not on the disk until TOTAL flushes them: nothing of the receipt is left,
// the opening cancels its transaction, and the receipt typed anew under the same number starts
// a transaction of its own and finishes it. Either way nothing stays ACTIVE.
TEST_P(TseOffenAbsturz, NoTransactionStaysActiveWhereverTheTillEnds)
{
    const QString rolle = QString::fromLatin1(GetParam().rolle);
    const QString oeffnen
        = rolle == QLatin1String("verkauf") ? QStringLiteral("weiter") : QStringLiteral("oeffnen");
    const QString ref = Installation("referenz");
    QStringList vorher = fake->offeneTransaktionen(kClient);
    ASSERT_EQ(Kind(rolle, ref, -1), QProcess::NormalExit);
    EXPECT_EQ(NeuOffen(vorher), QStringList());
    const QStringList punkte = Lesen(ref + "/punkte.txt").split('\n', Qt::SkipEmptyParts);
    ASSERT_GT(punkte.size(), 3);
    int offenGeblieben = 0;
    int neuGetippt = 0;
    QStringList wo;
    for (int i = 0; i < punkte.size(); ++i) {
        SCOPED_TRACE(punkte[i].toStdString());
        const QString o = Installation(QStringLiteral("lauf%1").arg(i));
        vorher = fake->offeneTransaktionen(kClient);
        EXPECT_EQ(Kind(rolle, o, i), QProcess::CrashExit);
        EXPECT_EQ(Kind(oeffnen, o, -1), QProcess::NormalExit);
        const QStringList offen = NeuOffen(vorher);
        neuGetippt += QFile::exists(o + "/neu_getippt") ? 1 : 0;
        if (!offen.isEmpty()) {
            ++offenGeblieben;
            wo << punkte[i];
        }
    }
    std::printf("%s%s: %d Punkte, nach %d blieb eine Transaktion offen, %d Belege neu getippt\n",
        GetParam().rolle, GetParam().strom ? " (Stromausfall)" : "", int(punkte.size()), offenGeblieben,
        neuGetippt);
    EXPECT_EQ(offenGeblieben, 0) << wo.join('\n').toStdString();
}

INSTANTIATE_TEST_SUITE_P(Faelle, TseOffenAbsturz,
    ::testing::Values(Fall { "verkauf", false }, Fall { "storno", false }, Fall { "ausgabe", false },
        Fall { "schublade", false }, Fall { "abschluss", false }, Fall { "verkauf", true },
        Fall { "storno", true }, Fall { "ausgabe", true }, Fall { "schublade", true },
        Fall { "abschluss", true }),
    [](const auto& info) {
        return std::string(info.param.rolle) + (info.param.strom ? "_Stromausfall" : "_Abbruch");
    });

} // namespace
