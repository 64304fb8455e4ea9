// The payment of a delivery note at the till and its storno: the storno gives the note back
// the state it had before the payment (or its deleted records), once also after an
// interruption; a note gone or changed since is refused before anything is posted; a note
// two tills took at once is marked by the first payment only (2 and 3 processes).
#include "support/ordavia_fixture.h"

#include "core/kb_tabhilfen.h"
#include "till/ordavia/kas_ordavia_lieferschein.h"
#include "till/regeln/kas_rechbez.h"

#include <QThread>
#include <algorithm>

#include <sys/wait.h>
#include <unistd.h>

using namespace buchtest;

namespace {

void Setze(BuchungsUmgebung& u, int n, const char* feld, const QVariant& wert)
{
    xb::Table& k = u.dm->tabKasse;
    ASSERT_TRUE(k.goTo(std::uint32_t(n)));
    k.edit();
    if (wert.typeId() == QMetaType::QString)
        k.setString(feld, wert.toString());
    else
        k.setNumber(feld, wert.toDouble());
    k.post();
}

// A receipt paying delivery note 7001 (40.00), or its storno.
double Zahlen(OrdaviaUmgebung& o, double menge = 1, const QString& code = "Kassieren")
{
    o.u.Zeilen({ { "L7001", menge, 40.00, "0", 0, "Lieferschein 7001", 0, {}, 0, "Liefbez" } },
        code == QLatin1String("Kassieren"));
    Setze(o.u, 1, "RECHNR", 7001.0);
    Setze(o.u, 1, "KDNR", QString("101"));
    o.u.Zahlung({ { "Bar", 40 * menge } }, {}, 0, 0, { { "0", 0, 40 * menge } });
    o.u.VerkaufBegonnen();
    return o.u.engine().KassBuchen(code, {});
}

QStringList Notiz(OrdaviaUmgebung& o)
{
    return o.Lies("LSDAT1.DBF", { "RNR", "ZAB", "BUCHKZ", "RECHNR" });
}

// The delivery notes with their lines.
QStringList Stand(OrdaviaUmgebung& o)
{
    return QStringList { "LSDAT1" } + o.Alles("LSDAT1.DBF") + QStringList { "LSDAT2" }
    + o.Alles("LSDAT2.DBF");
}

TEST(Lieferscheinstorno, GivesTheNoteBackItsStateOrItsDeletedRecords)
{
    for (bool loeschen : { false, true }) {
        SCOPED_TRACE(loeschen);
        OrdaviaUmgebung o;
        o.Kv("LOEBEZLI", loeschen);
        const QStringList vorher = Stand(o);
        ASSERT_EQ(Zahlen(o), 41);
        if (loeschen)
            EXPECT_EQ(Notiz(o), QStringList { "7002|14||0" });
        else
            EXPECT_EQ(Notiz(o), (QStringList { "7001|B|K|41", "7002|14||0" }));
        EXPECT_EQ(LieferscheinStornoPruefen(*o.u.dm, 7001, 41), QString());
        o.u.Neustart(false);
        ASSERT_EQ(Zahlen(o, -1, "BONSTORNO"), 42);
        EXPECT_EQ(T(Stand(o)), T(vorher));
        EXPECT_FALSE(LieferscheinVorherLesen(o.ao, 7001).has_value());
        EXPECT_EQ(vdtest::Lesen(o.u.lokal + "buchlog/buchlog_20240305.log"), QString());
    }
}

// Why a storno is refused, asked before anything is posted.
TEST(Lieferscheinstorno, IsRefusedWhenTheNoteIsGoneOrChangedOrItsStateUnknown)
{
    for (bool loeschen : { false, true }) {
        SCOPED_TRACE(loeschen);
        OrdaviaUmgebung o;
        o.Kv("LOEBEZLI", loeschen);
        ASSERT_EQ(Zahlen(o), 41);
        EXPECT_TRUE(
            LieferscheinStornoPruefen(*o.u.dm, 7001, 40).contains("Stand vor der Zahlung nicht bekannt"));
        EXPECT_TRUE(
            LieferscheinStornoPruefen(*o.u.dm, 7002, 41).contains("Stand vor der Zahlung nicht bekannt"));
        // Ordavia packs the table (loebezli) or removes the note: it is gone.
        xb::Table t;
        t.setDatabaseName(o.ao);
        t.setTableName("LSDAT1.DBF");
        t.setShowDeleted(true);
        t.open();
        ASSERT_TRUE(t.goTo(1));
        if (loeschen) {
            t.recall();
            t.edit();
            t.setNumber("RNR", 7003); // the record reused for another note
            t.post();
        } else {
            t.edit();
            t.setString("ZAB", "14"); // changed in Ordavia
            t.post();
        }
        t.close();
        const QString grund = LieferscheinStornoPruefen(*o.u.dm, 7001, 41);
        EXPECT_TRUE(grund.contains(loeschen ? "nicht mehr vorhanden" : "nach der Zahlung geändert"))
            << grund.toStdString();
        if (!loeschen) {
            xb::Table u;
            u.setDatabaseName(o.ao);
            u.setTableName("LSDAT1.DBF");
            u.open();
            ASSERT_TRUE(u.goTo(1));
            u.deleteRecord();
            u.close();
            EXPECT_TRUE(LieferscheinStornoPruefen(*o.u.dm, 7001, 41).contains("nicht mehr vorhanden"));
        }
    }
}

// The storno interrupted at every point: the note gets its state back once.
TEST(LieferscheinstornoWiederaufnahme, EveryPointIsFinishedOnce)
{
    for (bool loeschen : { false, true }) {
        SCOPED_TRACE(loeschen);
        OrdaviaUmgebung o;
        o.Kv("LOEBEZLI", loeschen);
        const QStringList soll = Stand(o);
        ASSERT_EQ(Zahlen(o), 41);
        o.u.Neustart(false);
        o.u.Zeilen({ { "L7001", -1, 40.00, "0", 0, "Lieferschein 7001", 0, {}, 0, "Liefbez" } }, false);
        Setze(o.u, 1, "RECHNR", 7001.0);
        o.u.Zahlung({ { "Bar", -40 } }, {}, 0, 0, { { "0", 0, -40 } });
        const BuchungsUmgebung::Abbild vorher = o.u.Sichern();
        QStringList punkte;
        o.u.VerkaufBegonnen();
        KassBuchung::SetzTestHaken(
            [&](int k, const QString& name) { punkte << QStringLiteral("%1 %2").arg(k).arg(name); });
        ASSERT_EQ(o.u.engine().KassBuchen("BONSTORNO", {}), 42);
        KassBuchung::SetzTestHaken({});
        ASSERT_EQ(T(Stand(o)), T(soll));
        ASSERT_GE(punkte.filter("LSDAT1").size(), 3) << T(punkte);
        for (int i = 0; i < punkte.size(); ++i) {
            SCOPED_TRACE(punkte[i].toStdString());
            o.u.Zuruecksetzen(vorher);
            o.u.VerkaufBegonnen();
            int aufruf = 0;
            KassBuchung::SetzTestHaken([&](int k, const QString&) {
                if (aufruf++ == i)
                    throw Absturz { k };
            });
            EXPECT_THROW(o.u.engine().KassBuchen("BONSTORNO", {}), Absturz);
            KassBuchung::SetzTestHaken({});
            o.u.Neustart();
            if (o.u.engine().HatOffeneBuchung()) {
                EXPECT_EQ(o.u.engine().OffeneBuchungAbschliessen(), 42);
            }
            EXPECT_EQ(T(Stand(o)), T(soll));
            EXPECT_EQ(vdtest::Lesen(o.u.lokal + "buchlog/buchlog_20240305.log"), QString());
            if (HasFailure())
                break;
        }
    }
}

// A second receipt paying a note paid a moment before: posted, the note left as the first
// payment marked it, the cashier told and the posting log noting it.
TEST(Lieferscheinzahlung, ASecondPaymentOfTheNoteDoesNotMarkItAgain)
{
    for (bool loeschen : { false, true }) {
        SCOPED_TRACE(loeschen);
        OrdaviaUmgebung o;
        o.Kv("LOEBEZLI", loeschen);
        ASSERT_EQ(Zahlen(o), 41);
        const QStringList nachErster = Stand(o);
        o.u.Neustart(false);
        o.u.boxen.expectWarning();
        ASSERT_EQ(Zahlen(o), 42);
        ASSERT_EQ(o.u.boxen.shown().size(), 1);
        EXPECT_TRUE(
            o.u.boxen.shown()[0].text.contains("Der Lieferschein Nr. 7001 wurde inzwischen mit Beleg Nr. 41 "
                                               "bezahlt"))
            << o.u.boxen.shown()[0].text.toStdString();
        EXPECT_EQ(T(Stand(o)), T(nachErster));
        EXPECT_TRUE(vdtest::Lesen(o.u.lokal + "buchlog/buchlog_20240305.log")
                        .contains("Lieferschein 7001 bereits bezahlt (Beleg 41)"));
        // The first payment can still be cancelled.
        EXPECT_EQ(LieferscheinStornoPruefen(*o.u.dm, 7001, 41), QString());
    }
}

// Another till's payment of note 7001 on its receipt nr, through its own postings.
void AndereKasseZahlt(double nr, const QString& kasse)
{
    KasOrdavia andere([](int) { return QString(); });
    OrdaviaKontext k;
    k.belegNr = nr;
    k.kassnr = kasse;
    k.datum = QDate(2024, 3, 5);
    k.zeit = "10:20";
    k.zeile = 0;
    BuchZeile l;
    l.ISBN = "L7001";
    l.SOKZ = "Liefbez";
    l.RECHNR = 7001;
    l.MENGE = 1;
    l.VK = 40;
    andere.ZeileBuchen(k, l, false);
}

// Every delivery note printed: each may be paid.
void DruckenAlle(OrdaviaUmgebung& o)
{
    xb::Table t;
    t.setDatabaseName(o.ao);
    t.setTableName("LSDAT1.DBF");
    t.open();
    for (t.first(); !t.eof(); t.next()) {
        t.edit();
        t.setString("DRUCK", "D");
        t.post();
    }
    t.close();
}

// Waits for the till processes of a process test: each must have ended by itself with 0.
void KinderAbwarten(const std::vector<pid_t>& kinder)
{
    for (pid_t p : kinder) {
        int status = 0;
        ASSERT_EQ(waitpid(p, &status, 0), p);
        ASSERT_TRUE(WIFEXITED(status));
        EXPECT_EQ(WEXITSTATUS(status), 0);
    }
}

// TOTAL holds the receipt's notes: another till's TOTAL meets them until they are let go, and
// a note another till paid meanwhile is named.
TEST(Lieferscheinzahlung, TotalHoldsTheNotesSoThatNoOtherTillTakesTheirPayment)
{
    OrdaviaUmgebung o;
    DruckenAlle(o);
    o.u.Neustart();
    o.u.Zeilen({ { "L7001", 1, 40.00, "0", 0, "Lieferschein 7001", 0, {}, 0, "Liefbez" } });
    Setze(o.u, 1, "RECHNR", 7001.0);
    // The other till: its own open of LSDAT1.
    xb::Table andere;
    andere.setDatabaseName(o.ao);
    andere.setTableName("LSDAT1.DBF");
    andere.open();
    std::uint32_t satz = 0;
    for (andere.first(); !andere.eof(); andere.next())
        if (andere.asNumber("RNR") == 7001)
            satz = andere.recNo();
    ASSERT_NE(satz, 0u);

    double nr = 0;
    {
        LieferscheinSperren hier;
        ASSERT_EQ(hier.Nehmen(o.u.dm->tabKasse, o.u.dm->LS1Table, &nr), LieferscheinSperren::Stand::Frei);
        EXPECT_FALSE(andere.tryLockRecord(satz)) << "the note is held while its payment is taken";
        hier.Freigeben();
        EXPECT_TRUE(andere.tryLockRecord(satz));
        // Now the other till holds it.
        EXPECT_EQ(
            hier.Nehmen(o.u.dm->tabKasse, o.u.dm->LS1Table, &nr), LieferscheinSperren::Stand::AndereKasse);
        EXPECT_EQ(nr, 7001);
        andere.unlockRecord(satz);
        ASSERT_EQ(hier.Nehmen(o.u.dm->tabKasse, o.u.dm->LS1Table, &nr), LieferscheinSperren::Stand::Frei);
    }
    EXPECT_TRUE(andere.tryLockRecord(satz)) << "let go when the holder ends";
    andere.unlockRecord(satz);
    andere.close();
    // Paid by another till meanwhile.
    AndereKasseZahlt(99, "2");
    nr = 0;
    LieferscheinSperren hier;
    EXPECT_EQ(hier.Nehmen(o.u.dm->tabKasse, o.u.dm->LS1Table, &nr), LieferscheinSperren::Stand::Vergeben);
    EXPECT_EQ(nr, 7001);
}

// Two and three tills (processes) press TOTAL for the same note at once: exactly one takes it,
// the others are told that another till is taking its payment.
class LieferscheinTotal : public ::testing::TestWithParam<int> { };

TEST_P(LieferscheinTotal, OnlyOneTillTakesTheNotesPayment)
{
    const int kassen = GetParam();
    OrdaviaUmgebung o;
    DruckenAlle(o);
    o.u.Neustart();
    o.u.Zeilen({ { "L7001", 1, 40.00, "0", 0, "Lieferschein 7001", 0, {}, 0, "Liefbez" } });
    Setze(o.u, 1, "RECHNR", 7001.0);
    for (xb::Table* t : { &o.u.dm->LS1Table, &o.u.dm->LS2Table })
        t->close(); // each till opens its own
    int start[2], ergebnis[2], ende[2];
    ASSERT_EQ(pipe(start), 0);
    ASSERT_EQ(pipe(ergebnis), 0);
    ASSERT_EQ(pipe(ende), 0);
    std::vector<pid_t> kinder;
    for (int c = 0; c < kassen; ++c) {
        const pid_t p = fork();
        ASSERT_GE(p, 0);
        if (p == 0) {
            char z;
            if (read(start[0], &z, 1) != 1)
                _exit(2);
            char was = 'E';
            try {
                LieferscheinSperren s;
                double nr = 0;
                switch (s.Nehmen(o.u.dm->tabKasse, o.u.dm->LS1Table, &nr)) {
                case LieferscheinSperren::Stand::Frei:
                    was = 'F';
                    break;
                case LieferscheinSperren::Stand::AndereKasse:
                    was = nr == 7001 ? 'A' : 'E';
                    break;
                case LieferscheinSperren::Stand::Vergeben:
                    was = 'V';
                    break;
                }
                if (write(ergebnis[1], &was, 1) != 1)
                    _exit(3);
                // Held until every till has tried.
                if (read(ende[0], &z, 1) != 1)
                    _exit(4);
            } catch (const std::exception& e) {
                vdtest::Anhaengen(o.u.dir.file(QStringLiteral("fehler%1.txt").arg(c)), core::FehlerText(e));
                _exit(5);
            }
            _exit(0);
        }
        kinder.push_back(p);
    }
    const std::string los(std::size_t(kassen), 'g');
    ASSERT_EQ(write(start[1], los.data(), los.size()), ssize_t(los.size()));
    std::string gesehen;
    for (int c = 0; c < kassen; ++c) {
        char z = 0;
        ASSERT_EQ(read(ergebnis[0], &z, 1), 1);
        gesehen += z;
    }
    ASSERT_EQ(write(ende[1], los.data(), los.size()), ssize_t(los.size()));
    KinderAbwarten(kinder);
    for (int* fd : { start, ergebnis, ende }) {
        close(fd[0]);
        close(fd[1]);
    }
    for (int c = 0; c < kassen; ++c)
        EXPECT_EQ(vdtest::Lesen(o.u.dir.file(QStringLiteral("fehler%1.txt").arg(c))), QString());
    std::sort(gesehen.begin(), gesehen.end());
    EXPECT_EQ(gesehen, std::string(std::size_t(kassen - 1), 'A') + "F");
}

INSTANTIATE_TEST_SUITE_P(Kassen, LieferscheinTotal, ::testing::Values(2, 3));

// A clock for the tills of the process test: a wait for a lock waits.
class WartendeUhr : public vdsys::Clock {
public:
    QDateTime now() const override { return kJetzt; }
    void wait(int ms) override { QThread::msleep(ulong(ms)); }
};

// Two and three tills (processes) post a payment of the same note at once: one marks it, the
// others are told.
class LieferscheinKassen : public ::testing::TestWithParam<int> { };

TEST_P(LieferscheinKassen, OnlyOnePaymentMarksTheNote)
{
    const int kassen = GetParam();
    OrdaviaUmgebung o;
    for (xb::Table* t : { &o.u.dm->LS1Table, &o.u.dm->LS2Table })
        t->close();
    int start[2];
    ASSERT_EQ(pipe(start), 0);
    std::vector<pid_t> kinder;
    for (int c = 0; c < kassen; ++c) {
        const pid_t p = fork();
        ASSERT_GE(p, 0);
        if (p == 0) {
            int rc = 0;
            try {
                o.u.boxen.setFailureHandler([](const QString&) {});
                WartendeUhr uhr;
                vdsys::ScopedClock aktiv(uhr);
                char z;
                if (read(start[0], &z, 1) != 1)
                    _exit(2);
                AndereKasseZahlt(100 + c, QString::number(c + 1));
                vdtest::Anhaengen(o.u.dir.file(QStringLiteral("boxen%1.txt").arg(c)),
                    QString::number(o.u.boxen.shown().size()));
            } catch (const std::exception& e) {
                vdtest::Anhaengen(o.u.dir.file(QStringLiteral("fehler%1.txt").arg(c)), core::FehlerText(e));
                rc = 5;
            }
            _exit(rc);
        }
        kinder.push_back(p);
    }
    const std::string los(std::size_t(kassen), 'g');
    ASSERT_EQ(write(start[1], los.data(), los.size()), ssize_t(los.size()));
    KinderAbwarten(kinder);
    close(start[0]);
    close(start[1]);
    int boxen = 0;
    for (int c = 0; c < kassen; ++c) {
        EXPECT_EQ(vdtest::Lesen(o.u.dir.file(QStringLiteral("fehler%1.txt").arg(c))), QString());
        boxen += vdtest::Lesen(o.u.dir.file(QStringLiteral("boxen%1.txt").arg(c))).trimmed().toInt();
    }
    EXPECT_EQ(boxen, kassen - 1);
    const QStringList notiz = Notiz(o);
    ASSERT_EQ(notiz.size(), 2);
    const QString erste = notiz[0];
    EXPECT_TRUE(erste.startsWith("7001|B|K|10")) << erste.toStdString();
    // The kept state is the one before the payment that marked it.
    const std::optional<LieferscheinVorher> v = LieferscheinVorherLesen(o.ao, 7001);
    ASSERT_TRUE(v.has_value());
    EXPECT_EQ(QString::number(v->beleg), erste.section('|', 3, 3));
    EXPECT_EQ(v->felder.value("ZAB").toString(), "14");
}

INSTANTIATE_TEST_SUITE_P(Kassen, LieferscheinKassen, ::testing::Values(2, 3));

} // namespace
