// The start-up's network steps in one process: the offline journal posted into the network
// journal with its stock and turnover, the master-data copies, and the central till's
// gathering of three tills with colliding receipt numbers.
#include "support/netz_fixture.h"

#include "till/kas_register.h"

#include <QDialog>
#include <QLabel>
#include <QRegularExpression>
#include <map>

namespace {

using namespace netztest;

// Runs the start-up's network steps against one NetzUmgebung per test and checks the tables they
// leave. The steps are: the offline journal posted into a till's network day with stock and
// turnover; interrupted runs resumed from lokal2netz.lauf or sammeln.lauf without posting twice; a
// day's tables made whole after a cut; master-data tables copied only when newer; and the central
// till gathering several tills' days under receipt numbers prefixed by the till index. Belege
// lists one numeric column in record order without decimals, so receipt numbers compare as text.
// Checks compare values read before and after u.Starten.
QStringList Belege(const QString& pfad, const char* feld = "BELEGNR")
{
    QStringList l;
    auto t = Offen(pfad);
    // isEmpty is tested before eof, so a table without records gives an empty list; 'f' with 0
    // decimals turns 100000001.0 into "100000001".
    for (t->first(); !t->isEmpty() && !t->eof(); t->next())
        l << QString::number(t->asNumber(feld), 'f', 0);
    return l;
}

// Four lines on receipts 5, 6 and 7: article 10001 sells 2 + 1 + 3 = 6 and 10002 sells 1, the
// stock drops asserted later. Four lines give four POS rows and four UMSATZ records; three
// receipts give three money rows and three TSE rows.
const QList<Zeile> kOffline
    = { { 5, "10001", 2, 1.5 }, { 5, "10002", 1, 2 }, { 6, "10001", 1, 1.5 }, { 7, "10001", 3, 1.5 } };

class Lokal2NetzTest : public ::testing::Test {
protected:
    NetzUmgebung u;
    void SetUp() override
    {
        // Every test starts with till 1's closing table and the offline journal under the suffix
        // "1_LOKAL".
        u.Abschlusstabelle("1");
        Journal(u.Offline(), "1_LOKAL", "1", kOffline);
    }
};

TEST_F(Lokal2NetzTest, PostsTheReceiptsLinesStockTurnoverMoneyAndTseRowsOnceThenRemovesTheFiles)
{
    // Stock and turnover are read before the start, so the checks are relative to whatever the
    // data folder holds.
    const double ist1 = Bestand(u.Daten(), "10001");
    const double ist2 = Bestand(u.Daten(), "10002");
    const int umsatz = Anzahl(u.Daten() + "UMSATZ.DBF");
    ASSERT_TRUE(u.Starten()) << u.Boxen().join("\n").toStdString();
    // A clean posting shows no message box; the joined boxes serve as failure text.
    EXPECT_TRUE(u.Boxen().isEmpty()) << u.Boxen().join("\n").toStdString();
    const QString a = u.Aktuell("1");
    EXPECT_EQ(Belege(Datei(a, "POS_*.dbf")), QStringList({ "5", "5", "6", "7" }));
    EXPECT_EQ(Belege(Datei(a, "GELDEA_*.dbf")), QStringList({ "5", "6", "7" }));
    EXPECT_EQ(Belege(Datei(a, "PROT_*.dbf")), QStringList({ "5", "6", "7" }));
    EXPECT_EQ(Belege(Datei(a, "EBELEGE.DBF")), QStringList({ "6" }));
    {
        auto p = Offen(Datei(a, "PROT_*.dbf"));
        p->first();
        // The TSE row keeps the status and transaction id the offline journal held for receipt 5.
        EXPECT_EQ(p->memoText("STATUS"), "FINISHED");
        EXPECT_EQ(p->asString("TSETRID").trimmed(), "tx-1-5");
        auto b = Offen(Datei(a, "BESTAND_*.dbf"));
        b->first();
        EXPECT_EQ(b->recordCount(), 1u);
        EXPECT_EQ(b->asNumber("ABBAR"), 100);
    }
    EXPECT_DOUBLE_EQ(Bestand(u.Daten(), "10001"), ist1 - 6);
    EXPECT_DOUBLE_EQ(Bestand(u.Daten(), "10002"), ist2 - 1);
    EXPECT_EQ(Anzahl(u.Daten() + "UMSATZ.DBF"), umsatz + 4);
    // Once posted, the offline files and the run file are gone, so the next start has nothing to
    // post.
    EXPECT_TRUE(QDir(u.Offline()).entryList(QDir::Files).isEmpty())
        << QDir(u.Offline()).entryList().join(", ").toStdString();
    EXPECT_FALSE(QFile::exists(u.inst.lokal + "lokal2netz.lauf"));

    // A second start finds nothing to post.
    ASSERT_TRUE(u.Starten());
    // Unchanged rows, stock and turnover show that the second start posted nothing.
    EXPECT_EQ(Belege(Datei(a, "POS_*.dbf")).size(), 4);
    EXPECT_DOUBLE_EQ(Bestand(u.Daten(), "10001"), ist1 - 6);
    EXPECT_EQ(Anzahl(u.Daten() + "UMSATZ.DBF"), umsatz + 4);
}

// The demo keeps the stock in the article record and one storage record per article: after
// the transfer both tell the same stock.
TEST_F(Lokal2NetzTest, TheArticleAndItsStorageRecordTellTheSameStockAfterTheTransfer)
{
    // Scans LAGER for the article and returns its IST, or −1.0 when no record has it.
    const auto lager = [&](const char* arnr) {
        auto t = Offen(u.Daten() + "LAGER.DBF");
        for (t->first(); !t->isEmpty() && !t->eof(); t->next())
            if (t->asString("ARNR").trimmed() == arnr)
                return t->asNumber("IST");
        return -1.0;
    };
    // Both records agree before the transfer, so the later equality tests the posting and not the
    // demo data.
    ASSERT_DOUBLE_EQ(lager("10001"), Bestand(u.Daten(), "10001"));
    const double ist1 = Bestand(u.Daten(), "10001");
    ASSERT_TRUE(u.Starten()) << u.Boxen().join("\n").toStdString();
    EXPECT_DOUBLE_EQ(Bestand(u.Daten(), "10001"), ist1 - 6);
    EXPECT_DOUBLE_EQ(lager("10001"), ist1 - 6);
    EXPECT_DOUBLE_EQ(lager("10002"), Bestand(u.Daten(), "10002"));
}

TEST_F(Lokal2NetzTest, WithoutTheOfflineMoneyRecordsNothingIsPostedAndThePosTableStays)
{
    const double ist1 = Bestand(u.Daten(), "10001");
    // Without the money table the day is not posted at all: POS stays offline, stock is unchanged
    // and the network journal gets no rows.
    QFile::remove(u.Offline() + "/GELDEA_1_LOKAL.dbf");
    ASSERT_TRUE(u.Starten());
    EXPECT_TRUE(QFile::exists(u.Offline() + "/POS_1_LOKAL.dbf"));
    EXPECT_DOUBLE_EQ(Bestand(u.Daten(), "10001"), ist1);
    EXPECT_LE(Anzahl(Datei(u.Aktuell("1"), "POS_*.dbf")), 0);
}

TEST_F(Lokal2NetzTest, AReceiptAlreadyInTheNetworkJournalIsNotPostedAgain)
{
    // An earlier run posted receipt 5 and its stock, then stopped (its record says so).
    const double ist1 = Bestand(u.Daten(), "10001");
    // The first start posts everything and removes the offline files; the network day folder is
    // kept in a for the checks after the second start.
    ASSERT_TRUE(u.Starten());
    const QString a = u.Aktuell("1");
    // Ends the instance so the second start opens every table anew.
    u.inst.Beenden();
    // The offline journal comes back (as if the files had not been deleted).
    Journal(u.Offline(), "1_LOKAL", "1", kOffline);
    {
        QFile f(u.inst.lokal + "lokal2netz.lauf");
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        // Each line marks a receipt finished by number, date and time. With all three finished and
        // already in the network journal, the second start adds nothing, so the stock stays at
        // ist1 − 6 rather than ist1 − 12.
        for (const char* k : { "5|2024-03-04|09:01:00", "6|2024-03-04|09:02:00", "7|2024-03-04|09:03:00" })
            f.write(QByteArray("fertig ") + k + "\n");
    }
    ASSERT_TRUE(u.Starten());
    EXPECT_EQ(Belege(Datei(a, "POS_*.dbf")), QStringList({ "5", "5", "6", "7" }));
    EXPECT_EQ(Belege(Datei(a, "GELDEA_*.dbf")), QStringList({ "5", "6", "7" }));
    EXPECT_EQ(Belege(Datei(a, "PROT_*.dbf")), QStringList({ "5", "6", "7" }));
    EXPECT_DOUBLE_EQ(Bestand(u.Daten(), "10001"), ist1 - 6);
}

// The offline day's file of till kasse as the till writes it without the network (the
// journal routine in local mode: "LOKAL" for the offline day, "" for a day a local closing
// began), filled with the lines; its suffix (after "POS_").
QString OfflineTag(NetzUmgebung& u, const QString& kasse, const QString& cAbl, const QList<Zeile>& zeilen)
{
    // Local mode for till kasse: KasRegErzeugen creates the day's tables as the till does offline,
    // with cAbl choosing the file name.
    core::Tfokbhau& hau = u.inst.Zustand(false, kasse);
    u.inst.Datenbanken(false);
    EXPECT_TRUE(till::KasRegErzeugen(*u.inst.dm, hau, false, cAbl));
    const QString datei = QFileInfo(u.inst.dm->tabTag.filePath()).fileName();
    const QString ordner = QFileInfo(u.inst.dm->tabTag.filePath()).absolutePath();
    // The instance is ended first because its tables are still open in the folder about to be
    // emptied.
    u.inst.Beenden();
    // mid(4) drops "POS_", so "POS_3_LOKAL" gives "3_LOKAL", and Journal refills the emptied
    // folder under that same suffix.
    const QString suffix = QFileInfo(datei).completeBaseName().mid(4);
    for (const QString& f : QDir(ordner).entryList(QDir::Files))
        QFile::remove(ordner + "/" + f);
    Journal(ordner, suffix, kasse, zeilen);
    return ordner + "/POS_" + suffix + ".dbf";
}

TEST(Lokal2NetzKassennummer, AnOfflineDayWrittenUnderParameterFourIsCarriedWhenTheSettingsNumberDiffers)
{
    NetzUmgebung u;
    u.Abschlusstabelle("3");
    u.inst.Einstellungen({ { "KASSNR", "1" } });
    // The till runs as number 3 (parameter 4) while its settings say 1.
    const QString pos = OfflineTag(u, "3", "LOKAL", kOffline);
    // The offline day lies in till 3's local folder, named by the parameter and not by the
    // settings.
    ASSERT_TRUE(pos.contains("/local/3/aktuell/POS_3_LOKAL")) << pos.toStdString();
    const double ist1 = Bestand(u.Daten(), "10001");
    ASSERT_TRUE(u.Starten("3")) << u.Boxen().join("\n").toStdString();
    EXPECT_TRUE(u.Boxen().isEmpty()) << u.Boxen().join("\n").toStdString();
    EXPECT_EQ(Belege(Datei(u.Aktuell("3"), "POS_*.dbf")), QStringList({ "5", "5", "6", "7" }));
    EXPECT_EQ(Belege(Datei(u.Aktuell("3"), "PROT_*.dbf")), QStringList({ "5", "6", "7" }));
    EXPECT_DOUBLE_EQ(Bestand(u.Daten(), "10001"), ist1 - 6);
    // The offline file is removed after posting, and nothing lands in till 1's network folder.
    EXPECT_FALSE(QFile::exists(pos));
    EXPECT_TRUE(Datei(u.Aktuell("1"), "POS_*.dbf").isEmpty());
}

TEST(Lokal2NetzTage, ADaySoldAfterALocalClosingIsCarriedIntoTheNetworkJournal)
{
    NetzUmgebung u;
    u.Abschlusstabelle("1");
    // After a closing without the network the till sold on a day named by its stamp.
    const QString pos = OfflineTag(u, "1", QString(), { { 9, "10002", 2, 2 }, { 10, "10001", 1, 1.5 } });
    // With an empty cAbl the file is named by its stamp rather than LOKAL.
    ASSERT_FALSE(pos.contains("LOKAL")) << pos.toStdString();
    const double ist2 = Bestand(u.Daten(), "10002");
    const int umsatz = Anzahl(u.Daten() + "UMSATZ.DBF");
    ASSERT_TRUE(u.Starten()) << u.Boxen().join("\n").toStdString();
    EXPECT_TRUE(u.Boxen().isEmpty()) << u.Boxen().join("\n").toStdString();
    const QString a = u.Aktuell("1");
    // Two lines on receipts 9 and 10: 10002 sells 2, so its stock drops by 2 and turnover gains
    // two records.
    EXPECT_EQ(Belege(Datei(a, "POS_*.dbf")), QStringList({ "9", "10" }));
    EXPECT_EQ(Belege(Datei(a, "GELDEA_*.dbf")), QStringList({ "9", "10" }));
    EXPECT_EQ(Belege(Datei(a, "EBELEGE.DBF")), QStringList({ "10" }));
    EXPECT_DOUBLE_EQ(Bestand(u.Daten(), "10002"), ist2 - 2);
    EXPECT_EQ(Anzahl(u.Daten() + "UMSATZ.DBF"), umsatz + 2);
    EXPECT_TRUE(QDir(u.Offline()).entryList(QDir::Files).isEmpty())
        << QDir(u.Offline()).entryList().join(", ").toStdString();
}

// ---- a day's tables

TEST(TagBereitstellenTest, ADayWhoseMakingWasCutOffIsMovedInWholeOrMadeAnew)
{
    struct Fall {
        const char* name;
        bool vollstaendig; // the made day was marked complete before the cut
        bool posSchonDrin; // its POS_ was moved in already (and GELDEA_ with it)
    };
    for (const Fall& f : { Fall { "cut while made", false, false }, Fall { "cut while moved", true, false },
             Fall { "cut after POS_", true, true } }) {
        SCOPED_TRACE(f.name);
        NetzUmgebung u;
        // Central mode on till ZENTRAL: aktuell is the day folder, aktuell.neu the folder a cut
        // left behind.
        u.inst.Zustand(true, "ZENTRAL");
        u.Datenbanken();
        const QString aktuell = u.inst.netz + "ZENTRAL/aktuell/";
        const QString neu = u.inst.netz + "ZENTRAL/aktuell.neu/";
        QDir().mkpath(aktuell);
        // What a cut left: the day made in aktuell.neu, maybe marked, maybe partly moved in.
        ASSERT_TRUE(till::TagBereitstellen(*u.inst.dm, u.inst.netz + "ZENTRAL/probe/", "ZENTRAL", true));
        QDir().rename(u.inst.netz + "ZENTRAL/probe", neu);
        // In the last case POS_ and GELDEA_ are moved into aktuell first, as a cut after them
        // would leave them.
        for (const QString& d : QDir(neu).entryList(QDir::Files))
            if (f.posSchonDrin && (d.startsWith("POS_") || d.startsWith("GELDEA_")))
                QFile::rename(neu + d, aktuell + d);
        if (f.vollstaendig) {
            QFile m(neu + "vollstaendig");
            ASSERT_TRUE(m.open(QIODevice::WriteOnly));
        } else {
            // a table cut off while it was created
            QFile p(neu + Datei(neu, "PROT_*.dbf").section('/', -1));
            ASSERT_TRUE(p.open(QIODevice::WriteOnly | QIODevice::Truncate));
        }
        QString fehler;
        // Whatever the cut, this call empties aktuell.neu; for a day never marked complete,
        // nothing of it reaches aktuell either.
        ASSERT_TRUE(till::TagBereitstellen(*u.inst.dm, aktuell, "ZENTRAL", false, &fehler))
            << fehler.toStdString();
        EXPECT_TRUE(QDir(neu).entryList(QDir::Files).isEmpty())
            << QDir(neu).entryList(QDir::Files).join(",").toStdString();
        if (!f.vollstaendig)
            EXPECT_TRUE(QDir(aktuell).entryList(QDir::Files).isEmpty())
                << QDir(aktuell).entryList().join(",").toStdString();
        // The call with true makes the day afresh; the journal must then open it without a message
        // and find all five tables.
        ASSERT_TRUE(till::TagBereitstellen(*u.inst.dm, aktuell, "ZENTRAL", true, &fehler))
            << fehler.toStdString();
        // A whole day: the journal opens it, nothing missing, nothing half made.
        ASSERT_TRUE(till::KasRegErzeugen(*u.inst.dm, *u.inst.hau, false, QString()))
            << u.Boxen().join("\n").toStdString();
        EXPECT_TRUE(u.Boxen().isEmpty()) << u.Boxen().join("\n").toStdString();
        EXPECT_EQ(QDir(aktuell).entryList({ "*.dbf" }, QDir::Files).size(), 5)
            << QDir(aktuell).entryList().join(",").toStdString();
        // Closes the tables before this case's environment is destroyed.
        u.inst.TabellenSchliessen();
    }
}

// ---- master-data copies

TEST(UpdateNetzTest, NewerTablesOfOrdaviaAndTheOperatorsAreCopiedOlderOnesNot)
{
    NetzUmgebung u;
    u.Abschlusstabelle("1");
    // File times three days back and two days ahead, so which side is newer is never close.
    const QDateTime alt = QDateTime::currentDateTime().addDays(-3);
    const QDateTime neu = QDateTime::currentDateTime().addDays(2);
    const auto setzZeit = [](const QString& p, const QDateTime& z) {
        QFile f(p);
        ASSERT_TRUE(f.open(QIODevice::ReadWrite));
        f.setFileTime(z, QFileDevice::FileModificationTime);
    };
    // KUNDEN: the local copy is older; ARTIKEL: newer than Ordavia's; ARTBC: missing.
    setzZeit(u.inst.lokal + "KUNDEN.DBF", alt);
    setzZeit(u.inst.lokal + "ARTIKEL.DBF", neu);
    QFile::remove(u.inst.lokal + "ARTBC.DBF");
    QFile::remove(u.inst.lokal + "ARTBC.NSX");
    QFile kunde(u.Daten() + "KUNDEN.DBF");
    const QByteArray artikelLokal = [&] {
        QFile f(u.inst.lokal + "ARTIKEL.DBF");
        f.open(QIODevice::ReadOnly);
        return f.readAll();
    }();
    setzZeit(u.inst.netz + "KVARIABLE.DBF", neu);
    ASSERT_TRUE(u.Starten());
    // After a copy the local file carries the source's modification time.
    EXPECT_EQ(QFileInfo(u.inst.lokal + "KUNDEN.DBF").lastModified(),
        QFileInfo(u.Daten() + "KUNDEN.DBF").lastModified());
    QFile f(u.inst.lokal + "ARTIKEL.DBF");
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    EXPECT_EQ(f.readAll(), artikelLokal);
    EXPECT_TRUE(QFile::exists(u.inst.lokal + "ARTBC.DBF"));
    EXPECT_TRUE(QFile::exists(u.inst.lokal + "ARTBC.NSX"));
    EXPECT_EQ(QFileInfo(u.inst.lokal + "KVARIABLE.DBF").lastModified(),
        QFileInfo(u.inst.netz + "KVARIABLE.DBF").lastModified());
    // No log file appears when every copy succeeded.
    EXPECT_FALSE(QFile::exists(u.inst.lokal + "UpdateNetz.log"));
}

TEST(UpdateNetzTest, ADamagedCopyKeepsTheOldTableAndIsLogged)
{
    NetzUmgebung u;
    // Ordavia's ARTIKEL.DBF claims more records than it holds (cut in the middle of a write).
    const QString quelle = u.Daten() + "ARTIKEL.DBF";
    QFile f(quelle);
    ASSERT_TRUE(f.open(QIODevice::ReadWrite));
    // Cutting 200 bytes leaves fewer records than the header claims.
    f.resize(f.size() - 200);
    f.close();
    QFile l(u.inst.lokal + "ARTIKEL.DBF");
    ASSERT_TRUE(l.open(QIODevice::ReadOnly));
    const QByteArray vorher = l.readAll();
    l.close();
    QString fehler;
    // The copy is refused with a message calling the table incomplete; the local table keeps its
    // old bytes and no hidden .neu file is left.
    EXPECT_FALSE(till::TabelleKopieren(u.Daten(), u.inst.lokal, "artikel", false, &fehler));
    EXPECT_TRUE(fehler.contains("unvollständig")) << fehler.toStdString();
    ASSERT_TRUE(l.open(QIODevice::ReadOnly));
    EXPECT_EQ(l.readAll(), vorher);
    EXPECT_TRUE(QDir(u.inst.lokal).entryList({ ".*.neu" }, QDir::Files | QDir::Hidden).isEmpty());
    // CopyAll fails the same way and records the table in UpdateNetz.log in the folder given as
    // its last argument.
    EXPECT_FALSE(till::CopyAll(u.Daten(), u.inst.lokal, "artikel", u.inst.lokal));
    QFile log(u.inst.lokal + "UpdateNetz.log");
    ASSERT_TRUE(log.open(QIODevice::ReadOnly));
    EXPECT_TRUE(log.readAll().contains("artikel nicht kopiert"));
}

TEST(UpdateNetzTest, ATableHeldOpenKeepsWorkingWhileItIsReplaced)
{
    NetzUmgebung u;
    // Opened before the copy and held through it.
    auto offen = Offen(u.inst.lokal + "ARTIKEL.DBF");
    const std::uint32_t n = offen->recordCount();
    {
        auto q = Offen(u.Daten() + "ARTIKEL.DBF");
        q->first();
        q->edit();
        q->setString("BEZ", "Neue Bezeichnung");
        q->post();
    }
    // The replacement succeeds although the old table is open. After refresh the open handle still
    // reads all n records, and a fresh open sees the edited BEZ.
    ASSERT_TRUE(till::CopyAll(u.Daten(), u.inst.lokal, "artikel", u.inst.lokal));
    offen->refresh();
    std::uint32_t gelesen = 0;
    for (offen->first(); !offen->eof(); offen->next())
        ++gelesen;
    EXPECT_EQ(gelesen, n);
    auto neu = Offen(u.inst.lokal + "ARTIKEL.DBF");
    neu->first();
    EXPECT_EQ(neu->asString("BEZ").trimmed(), "Neue Bezeichnung");
}

// ---- the central till

class ZentraleTest : public ::testing::Test {
protected:
    NetzUmgebung u;
    void SetUp() override
    {
        u.Abschlusstabelle("ZENTRAL");
        // Three tills, each with receipts 1 and 2 (till 2 also 3): the numbers collide.
        Journal(
            u.Aktuell("1"), "1_20240304_080000", "1", { { 1, "10001", 1, 1.5 }, { 2, "10002", 2, 2 } }, 50);
        Journal(u.Aktuell("2"), "2_20240304_080100", "2",
            { { 1, "10001", 2, 1.5 }, { 2, "10001", 1, 1.5 }, { 3, "10002", 1, 2 } }, 70);
        Journal(
            u.Aktuell("3"), "3_20240304_080200", "3", { { 1, "10002", 4, 2 }, { 2, "10001", 1, 1.5 } }, 90);
    }
    QStringList Parameter(const QString& n = "3") const
    {
        // Start parameters: the local, network and source folders, ZENTRAL as the till, and n, the
        // number of tills to gather. "1" gathers till 1 only; "4" names a till that has no folder.
        return { u.inst.lokal, u.inst.netz, u.inst.ordavia, "ZENTRAL", n };
    }
};

TEST_F(ZentraleTest, GathersEveryTillsDayIntoTheCentralJournalWithDistinctReceiptsAndMovesTheFiles)
{
    ASSERT_TRUE(u.Starten(Parameter())) << u.Boxen().join("\n").toStdString();
    EXPECT_TRUE(u.Boxen().isEmpty()) << u.Boxen().join("\n").toStdString();
    // The start runs as the central till.
    EXPECT_EQ(u.inst.hau->VAR_KASSNR, "ZENTRAL");
    const QString z = u.Aktuell("ZENTRAL");
    const QString pos = Datei(z, "POS_ZENTRAL_*.dbf");
    ASSERT_FALSE(pos.isEmpty());
    // A central number is the till index times 100000000 plus the receipt number (see
    // ZentralBelegNr below). Till 2's receipt 3 becomes 200000003, so the tills' receipts 1 and 2
    // no longer collide.
    EXPECT_EQ(Belege(pos),
        QStringList(
            { "100000001", "100000002", "200000001", "200000002", "200000003", "300000001", "300000002" }));
    {
        auto p = Offen(pos);
        for (p->first(); !p->eof(); p->next())
            EXPECT_EQ(p->asString("KASSNR").trimmed(), "ZENTRAL");
    }
    EXPECT_EQ(Belege(Datei(z, "GELDEA_ZENTRAL_*.dbf")),
        QStringList(
            { "100000001", "100000002", "200000001", "200000002", "200000003", "300000001", "300000002" }));
    // Each receipt keeps its own TSE row: no two tills' receipts are one transaction.
    const QStringList prot = Belege(Datei(z, "PROT_ZENTRAL_*.dbf"));
    EXPECT_EQ(prot.size(), 7);
    // Seven rows with seven distinct receipt numbers in the TSE table.
    EXPECT_EQ(QSet<QString>(prot.begin(), prot.end()).size(), 7);
    {
        auto p = Offen(Datei(z, "PROT_ZENTRAL_*.dbf"));
        QStringList tx;
        for (p->first(); !p->eof(); p->next())
            tx << p->asString("TSETRID").trimmed();
        EXPECT_EQ(tx.first(), "tx-1-1");
        EXPECT_EQ(tx.last(), "tx-3-2");
    }
    // Each till's EBELEGE record for receipt 2 comes over under its central number.
    EXPECT_EQ(Belege(Datei(z, "EBELEGE.DBF")), QStringList({ "100000002", "200000002", "300000002" }));
    {
        auto b = Offen(Datei(z, "BESTAND_ZENTRAL_*.dbf"));
        b->first();
        EXPECT_EQ(b->recordCount(), 1u);
        EXPECT_EQ(b->asNumber("ABBAR"), 0);
        EXPECT_EQ(b->asNumber("ABGUTSCH"), 5);
    }
    // offen.txt marks the central day as holding data; sammeln.lauf is removed once the gathering
    // completes.
    EXPECT_TRUE(QFile::exists(z + "/offen.txt"));
    EXPECT_FALSE(QFile::exists(z + "/sammeln.lauf"));
    for (const char* k : { "1", "2", "3" }) {
        SCOPED_TRACE(k);
        EXPECT_TRUE(QDir(u.Aktuell(k)).entryList(QDir::Files).isEmpty())
            << QDir(u.Aktuell(k)).entryList().join(",").toStdString();
        const QStringList ablage = QDir(u.inst.netz + k + "/ablage").entryList(QDir::Files);
        // Each till's four day tables are moved to its ablage folder, leaving its day folder
        // empty.
        EXPECT_EQ(ablage.filter(QRegularExpression("^(POS|GELDEA|BESTAND|PROT)_.*\\.dbf$")).size(), 4)
            << ablage.join(",").toStdString();
    }
}

TEST_F(ZentraleTest, AStartWhileTheCentralJournalHoldsADayGathersNothing)
{
    // Gathers till 1 only, leaving its two receipts in the central day.
    ASSERT_TRUE(u.Starten(Parameter("1")));
    ASSERT_EQ(Belege(Datei(u.Aktuell("ZENTRAL"), "POS_ZENTRAL_*.dbf")).size(), 2);
    u.inst.Beenden();
    u.boxen.expectWarning();
    // With the central day still holding data, the start shows the warning below, sets
    // lZentralOhneDaten and gathers nothing, so till 2's files stay where they are.
    ASSERT_TRUE(u.Starten(Parameter("3")));
    EXPECT_EQ(u.Boxen(),
        QStringList({ "Zentralkasse | Es sind noch Daten in der Zentralkasse! Sie müssen diese Daten erst "
                      "abschließen "
                      "um neue Daten in die Zentralkasse zu übernehmen!" }));
    EXPECT_TRUE(u.inst.hau->lZentralOhneDaten);
    EXPECT_EQ(Belege(Datei(u.Aktuell("ZENTRAL"), "POS_ZENTRAL_*.dbf")).size(), 2);
    EXPECT_FALSE(Datei(u.Aktuell("2"), "POS_*.dbf").isEmpty());
}

TEST_F(ZentraleTest, TickedLoginBoxGathersNothingAndSaysNothing)
{
    u.inst.Hauptfenster(Parameter());
    till::VerdrahteNetz(*u.inst.hau);
    // The login step is replaced by one that sets lZentralOhneDaten as a ticked box would, and
    // menu building by a no-op, so only the gathering decision runs.
    u.inst.hau->schritte.anmelden = [this] {
        u.inst.hau->lZentralOhneDaten = true;
        return true;
    };
    u.inst.hau->schritte.menueAufbauen = [](const QString&) {};
    ASSERT_TRUE(u.inst.hau->Starten());
    // No box and no gathering: till 1's files stay, and the central day stays empty.
    EXPECT_TRUE(u.Boxen().isEmpty());
    EXPECT_FALSE(Datei(u.Aktuell("1"), "POS_*.dbf").isEmpty());
    EXPECT_TRUE(Datei(u.Aktuell("ZENTRAL"), "POS_ZENTRAL_*.dbf").isEmpty());
}

TEST_F(ZentraleTest, AMissingTillFolderIsWarnedAboutAndTheOthersAreGathered)
{
    u.boxen.expectWarning();
    // Till 4 has no folder: one warning names it, and the 7 receipts of tills 1 to 3 are gathered
    // anyway.
    ASSERT_TRUE(u.Starten(Parameter("4")));
    ASSERT_EQ(u.Boxen().size(), 1);
    EXPECT_TRUE(u.Boxen()[0].contains("Kasse 4 fehlt")) << u.Boxen()[0].toStdString();
    EXPECT_EQ(Belege(Datei(u.Aktuell("ZENTRAL"), "POS_ZENTRAL_*.dbf")).size(), 7);
}

TEST_F(ZentraleTest, ATillHoldingItsTablesIsWaitedForAndAbbrechenLeavesEverythingAsItWas)
{
    // Till 2 holds its money table: the gathering asks to end the tills, then is given up.
    auto geld = std::make_unique<xb::Table>();
    const QString datei = Datei(u.Aktuell("2"), "GELDEA_*.dbf");
    geld->setDatabaseName(u.Aktuell("2"));
    geld->setTableName(QFileInfo(datei).fileName());
    // Opened exclusively, so the gathering cannot take till 2's money table until geld is reset.
    geld->setExclusive(true);
    geld->open();
    int gefragt = 0;
    // The two handlers answer the two dialogs in turn: the first retries while the table is still
    // held, and the second gives up.
    u.boxen.handleDialog([&](QDialog& d) {
        ++gefragt;
        EXPECT_TRUE(d.findChild<QLabel*>() != nullptr);
        return int(QDialog::Accepted); // try again: still held
    });
    u.boxen.handleDialog([&](QDialog&) {
        ++gefragt;
        return int(QDialog::Rejected); // "Abbrechen"
    });
    // Giving up fails the start and asks the program to end; no till's files move, the central POS
    // holds no rows and offen.txt is not written.
    EXPECT_FALSE(u.Starten(Parameter()));
    EXPECT_EQ(gefragt, 2);
    EXPECT_TRUE(vdsys::programEndRequested());
    geld.reset();
    for (const char* k : { "1", "2", "3" })
        EXPECT_EQ(QDir(u.Aktuell(k)).entryList({ "*.dbf" }, QDir::Files).size(), 5) << k;
    EXPECT_TRUE(Datei(u.Aktuell("ZENTRAL"), "POS_ZENTRAL_*.dbf").isEmpty()
        || Anzahl(Datei(u.Aktuell("ZENTRAL"), "POS_ZENTRAL_*.dbf")) == 0);
    EXPECT_FALSE(QFile::exists(u.Aktuell("ZENTRAL") + "/offen.txt"));
    // Once the till has ended, the next start gathers all of it.
    vdsys::resetProgramEnd();
    u.inst.Beenden();
    ASSERT_TRUE(u.Starten(Parameter()));
    EXPECT_EQ(Belege(Datei(u.Aktuell("ZENTRAL"), "POS_ZENTRAL_*.dbf")).size(), 7);
}

TEST_F(ZentraleTest, AnInterruptedGatheringIsFinishedWithoutCopyingTwice)
{
    // The record of a run that copied till 1 and half of till 2, then stopped.
    ASSERT_TRUE(u.Starten(Parameter("1")));
    u.inst.Beenden();
    const QString z = u.Aktuell("ZENTRAL");
    // Till 1's files back in its folder, as if the move had not happened, and the record.
    for (const QString& f : QDir(u.inst.netz + "1/ablage").entryList({ "*_1_*" }, QDir::Files))
        QFile::copy(u.inst.netz + "1/ablage/" + f, u.Aktuell("1") + "/" + f);
    Journal(u.Aktuell("1") + "_e", "x", "1", {}); // an EBELEGE of its own
    QFile::copy(u.Aktuell("1") + "_e/EBELEGE.DBF", u.Aktuell("1") + "/EBELEGE.DBF");
    {
        QFile f(z + "/sammeln.lauf");
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        // The run file says till 1 began and was copied; the restart must move its files without
        // copying them a second time.
        f.write("beginn 1 POS_1_20240304_080000.dbf 0 0 0 0\nkopiert 1\n");
    }
    ASSERT_TRUE(u.Starten(Parameter("3")));
    // Till 1 moved now, not copied again; tills 2 and 3 not gathered: the central day is open.
    EXPECT_EQ(Belege(Datei(z, "POS_ZENTRAL_*.dbf")), QStringList({ "100000001", "100000002" }));
    EXPECT_TRUE(QDir(u.Aktuell("1")).entryList({ "POS_*" }, QDir::Files).isEmpty());
    EXPECT_FALSE(QFile::exists(z + "/sammeln.lauf"));
}

TEST_F(ZentraleTest, EveryDayATillsFolderHoldsIsGatheredBeforeItIsArchived)
{
    // Till 2 holds a second day (a closing whose move was cut off, say).
    Journal(u.Aktuell("2"), "2_20240305_070000", "2", { { 4, "10002", 1, 2 }, { 5, "10001", 1, 1.5 } }, 70);
    ASSERT_TRUE(u.Starten(Parameter())) << u.Boxen().join("\n").toStdString();
    EXPECT_TRUE(u.Boxen().isEmpty()) << u.Boxen().join("\n").toStdString();
    const QString z = u.Aktuell("ZENTRAL");
    const QStringList alle { "100000001", "100000002", "200000001", "200000002", "200000003", "200000004",
        "200000005", "300000001", "300000002" };
    EXPECT_EQ(Belege(Datei(z, "POS_ZENTRAL_*.dbf")), alle);
    EXPECT_EQ(Belege(Datei(z, "GELDEA_ZENTRAL_*.dbf")), alle);
    EXPECT_EQ(Belege(Datei(z, "PROT_ZENTRAL_*.dbf")).size(), alle.size());
    EXPECT_TRUE(QDir(u.Aktuell("2")).entryList(QDir::Files).isEmpty())
        << QDir(u.Aktuell("2")).entryList().join(",").toStdString();
    const QStringList ablage = QDir(u.inst.netz + "2/ablage").entryList({ "POS_*.dbf" }, QDir::Files);
    EXPECT_EQ(ablage, QStringList({ "POS_2_20240304_080100.dbf", "POS_2_20240305_070000.dbf" }));
}

TEST_F(ZentraleTest, AGatheringCutOffWhileItRemovedATillsFilesRemovesTheRestAndSaysNothingMore)
{
    // A run gathered till 1 and had removed its POS_ when it was cut off: its other day files
    // and its slips still lie in its folder, the central day holds its receipts.
    ASSERT_TRUE(u.Starten(Parameter("1")));
    u.inst.Beenden();
    const QString z = u.Aktuell("ZENTRAL");
    // Every file of till 1 except POS_ comes back from ablage, plus an EBELEGE with receipts 1 and
    // 2, so only the removal was cut.
    for (const QString& f : QDir(u.inst.netz + "1/ablage").entryList({ "*_1_*" }, QDir::Files))
        if (!f.startsWith("POS_"))
            QFile::copy(u.inst.netz + "1/ablage/" + f, u.Aktuell("1") + "/" + f);
    Journal(u.Aktuell("1") + "_e", "x", "1", { { 1, "10001", 1, 1.5 }, { 2, "10002", 2, 2 } });
    QFile::copy(u.Aktuell("1") + "_e/EBELEGE.DBF", u.Aktuell("1") + "/EBELEGE.DBF");
    QDir(u.Aktuell("1") + "_e").removeRecursively();
    {
        QFile f(z + "/sammeln.lauf");
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        // The run file lists till 1 with its POS_ and EBELEGE copied. The restart removes the
        // leftovers without gathering again or warning, and leaves lZentralOhneDaten false.
        f.write("kassen 1\n"
                "beginn 1 POS_1_20240304_080000.dbf 0 0 0 0 0 0 0 0\n"
                "kopiert 1 POS_1_20240304_080000.dbf 2 2 2 0\n"
                "beginn 1 EBELEGE.DBF 2 2 2 0 0 0 0 0\n"
                "kopiert 1 EBELEGE.DBF 0 0 0 1\n");
    }
    ASSERT_TRUE(u.Starten(Parameter("3")));
    // Nothing gathered twice, nothing more said: the gathering is over.
    EXPECT_TRUE(u.Boxen().isEmpty()) << u.Boxen().join("\n").toStdString();
    EXPECT_FALSE(u.inst.hau->lZentralOhneDaten);
    EXPECT_EQ(Belege(Datei(z, "POS_ZENTRAL_*.dbf")), QStringList({ "100000001", "100000002" }));
    EXPECT_TRUE(QDir(u.Aktuell("1")).entryList(QDir::Files).isEmpty())
        << QDir(u.Aktuell("1")).entryList().join(",").toStdString();
    EXPECT_FALSE(QFile::exists(z + "/sammeln.lauf"));
    // Tills 2 and 3 wait for the next gathering.
    EXPECT_FALSE(Datei(u.Aktuell("2"), "POS_*.dbf").isEmpty());
}

TEST_F(ZentraleTest, ADayATillWroteIntoAfterItWasGatheredIsGatheredAsFarAsItGrew)
{
    // A run gathered till 1 (two receipts) and was cut off before it moved the files; till 1
    // was then started and sold receipt 3 into the same day.
    ASSERT_TRUE(u.Starten(Parameter("1")));
    u.inst.Beenden();
    const QString z = u.Aktuell("ZENTRAL");
    // Till 1's day now holds receipt 3 as well, while the run file says only two receipts were
    // copied.
    Journal(u.Aktuell("1"), "1_20240304_080000", "1",
        { { 1, "10001", 1, 1.5 }, { 2, "10002", 2, 2 }, { 3, "10001", 4, 1.5 } }, 50);
    {
        QFile f(z + "/sammeln.lauf");
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("kassen 1\n"
                "beginn 1 POS_1_20240304_080000.dbf 0 0 0 0 0 0 0 0\n"
                "kopiert 1 POS_1_20240304_080000.dbf 2 2 2 0\n"
                "beginn 1 EBELEGE.DBF 2 2 2 0 0 0 0 0\n"
                "kopiert 1 EBELEGE.DBF 0 0 0 1\n");
    }
    ASSERT_TRUE(u.Starten(Parameter("3")));
    EXPECT_TRUE(u.Boxen().isEmpty()) << u.Boxen().join("\n").toStdString();
    // Only the growth is added: receipt 3 becomes 100000003, while EBELEGE keeps its single record
    // for receipt 2.
    EXPECT_EQ(Belege(Datei(z, "POS_ZENTRAL_*.dbf")), QStringList({ "100000001", "100000002", "100000003" }));
    EXPECT_EQ(
        Belege(Datei(z, "GELDEA_ZENTRAL_*.dbf")), QStringList({ "100000001", "100000002", "100000003" }));
    EXPECT_EQ(Belege(Datei(z, "EBELEGE.DBF")), QStringList({ "100000002" }));
    EXPECT_TRUE(QDir(u.Aktuell("1")).entryList(QDir::Files).isEmpty());
}

TEST_F(ZentraleTest, TheProgressRunsOverEachTillsLinesAndEnds)
{
    u.inst.Zustand(true, "ZENTRAL");
    u.Datenbanken();
    QStringList schritte;
    // Gathers tills 1 and 2, with two and three lines. The callback gets each till's position from
    // 0 up to its line count, then −1/−1 once at the end.
    ASSERT_TRUE(till::ZentralkasseSammeln(*u.inst.dm, *u.inst.hau, 2, false,
        [&](int position, int anzahl) { schritte << QStringLiteral("%1/%2").arg(position).arg(anzahl); }));
    EXPECT_EQ(schritte, QStringList({ "0/2", "1/2", "2/2", "0/3", "1/3", "2/3", "3/3", "-1/-1" }));
}

TEST(ZentralNummer, TillIndexBeforeTheReceiptNumberAndZeroStaysZero)
{
    // The till index goes in front of an eight-digit receipt: 12 and 99999999 give 1299999999, and
    // receipt 0 stays 0 whatever the till.
    EXPECT_EQ(till::ZentralBelegNr(1, 5), 100000005.0);
    EXPECT_EQ(till::ZentralBelegNr(12, 99999999), 1299999999.0);
    EXPECT_EQ(till::ZentralBelegNr(3, 0), 0.0);
}

} // namespace
