// The branch closing: branch day files written by the till's own journal routine into a
// branch folder, posted into the Ordavia tables and cash books of two mandants (and, in
// installation variant 7, into the installation's own tables with the files moved into the
// archive), with the files that must stay: an unknown mandant, a set with a missing table, the
// days from a failed one on, a day whose archive copy fails.
#include "support/ordavia_fixture.h"

#include "closing/filab/filab_mandanten.h"
#include "closing/filab/kb_filab.h"
#include "core/kb_struktur.h"
#include "core/kb_tabhilfen.h"
#include "filialtage.h"
#include "gebuchter_tag.h"
#include "system/config.h"
#include "till/ordavia/kas_ordavia.h"
#include "xbase/file_names.h"

#include <QDir>
#include <QFile>
#include <QInputDialog>
#include <QLabel>
#include <QListWidget>
#include <QProgressBar>
#include <QPushButton>
#include <QRegularExpression>
#include <QTextStream>
#include <algorithm>

namespace {

// Lists compared as one text, so that a failure shows them readably.
std::string J(const QStringList& l)
{
    return l.join("\n").toStdString();
}

using buchtest::OrdaviaUmgebung;
using buchtest::SatzAbbild;

// ---------------------------------------------------------------- the rules

struct NamensFall {
    const char* name;
    const char* datei;
    const char* mandant; // empty: refused
    const char* datum;
};

class FilialDateiName : public ::testing::TestWithParam<NamensFall> { };

TEST_P(FilialDateiName, OnlyTheNameFormWithAValidMandantDateAndTimePasses)
{
    const auto t = closing::ZerlegeFilialDatei(GetParam().datei);
    if (QByteArray(GetParam().mandant).isEmpty()) {
        EXPECT_FALSE(t.has_value());
        return;
    }
    ASSERT_TRUE(t.has_value());
    EXPECT_EQ(t->mandant, GetParam().mandant);
    EXPECT_EQ(t->datum.toString("dd.MM.yyyy"), GetParam().datum);
}

INSTANTIATE_TEST_SUITE_P(Faelle, FilialDateiName,
    ::testing::Values(NamensFall { "Plain", "POS_M1_20240315_181500.DBF", "M1", "15.03.2024" },
        NamensFall { "LowerCase", "pos_nord-2_20240229_000000.dbf", "nord-2", "29.02.2024" },
        NamensFall { "PathInMandant", "POS_..%2F_20240315_181500.DBF", "", "" },
        NamensFall { "DotsInMandant", "POS_.._20240315_181500.DBF", "", "" },
        NamensFall { "NoDate", "POS_M1_181500.DBF", "", "" },
        NamensFall { "BadDate", "POS_M1_20240230_181500.DBF", "", "" },
        NamensFall { "BadTime", "POS_M1_20240315_250000.DBF", "", "" },
        NamensFall { "ExtraPiece", "POS_M1_X_20240315_181500.DBF", "", "" },
        NamensFall { "OtherPrefix", "GELDEA_M1_20240315_181500.DBF", "", "" }),
    [](const auto& info) { return std::string(info.param.name); });

TEST(FilAbRegeln, CompanionsReplaceOnlyThePrefix)
{
    EXPECT_EQ(
        closing::Begleitdatei("POS_POS_20240315_181500.dbf", "GELDEA_"), "GELDEA_POS_20240315_181500.DBF");
    EXPECT_EQ(closing::Begleitdatei("POS_M1_20240315_181500.DBF", "PROT_"), "PROT_M1_20240315_181500.DBF");
}

TEST(FilAbRegeln, CashBookFolderOfABranchDropsTheDatenFoldersOnly)
{
    EXPECT_EQ(closing::KassenbuchOrdnerFiliale("/srv/fibu/daten/", "nord/"), "/srv/fibu/nord/");
    EXPECT_EQ(closing::KassenbuchOrdnerFiliale("/srv/DATEN/fibu", "nord/"), "/srv/fibu/nord/");
    EXPECT_EQ(closing::KassenbuchOrdnerFiliale("/srv/meinedaten/", "nord/"), "/srv/meinedaten/nord/");
}

TEST(FilAbRegeln, MandantTableFromTheSettingsRefusesRowsThatLeaveTheirFolder)
{
    vdtest::TempDir dir;
    const QString ini = dir.path() + "/v.ini";
    QFile f(ini);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("[filab]\n"
            "mandant1=Nord, nord, kb/nord, 1100\n"
            "mandant2=Sued, ../sued, sued, 1200\n"
            "mandant3=West, west, /abs, 1300\n"
            "mandant4=a_b, ab, ab, 1400\n"
            "mandant5=Ost, ost, ost\n"
            "mandant6=nord, nord2, nord2, 1600\n");
    f.close();
    const vdsys::Config cfg = vdsys::Config::load(ini);
    ASSERT_TRUE(cfg.problems().isEmpty()) << cfg.problems().join("\n").toStdString();
    QStringList fehler;
    const auto m = closing::MandantenLesen(cfg, &fehler);
    ASSERT_EQ(m.size(), 2u);
    EXPECT_EQ(m[0].name, "Nord");
    EXPECT_EQ(m[0].kbOrdner, "kb/nord");
    EXPECT_EQ(m[0].kasKonto, 1100);
    EXPECT_EQ(fehler.size(), 4) << fehler.join("\n").toStdString();
    // The mandant part is matched in any case; of two matching rows the last one counts.
    ASSERT_NE(closing::SucheMandant(m, "NORD"), nullptr);
    EXPECT_EQ(closing::SucheMandant(m, "NORD")->aufOrdner, "nord2");
    EXPECT_EQ(closing::SucheMandant(m, "Sued"), nullptr);
}

// ---------------------------------------------------------------- the runs

// A head office in network mode with the order link: Ordavia-like tables in the installation's
// Ordavia folder and in the folders of the mandants M1 and M2, their cash books below the
// accounting folder <root>/fibu/daten/, the branch folder <root>/filialen/.
struct Zentrale {
    OrdaviaUmgebung o;
    buchtest::BuchungsUmgebung& u = o.u;
    const QString root = u.dir.path();
    const QString filialen = root + "/filialen/";
    const QString fibu = root + "/fibu/daten/";
    const QString eigene = o.ao; // the installation's Ordavia data folder
    QMap<int, QString> parameter;

    explicit Zentrale(bool bestand = true)
        : o(bestand)
    {
        QDir().mkpath(filialen);
        QDir().mkpath(fibu);
        for (const char* m : { "M1", "M2" }) {
            // The mandant's own Ordavia database: the installation's tables as a start.
            o.ao = Ordavia(m);
            QDir().mkpath(o.ao);
            for (const QString& d : QDir(eigene).entryList(QDir::Files))
                QFile::copy(eigene + d, o.ao + d);
            o.Tabellen();
        }
        o.ao = eigene;
        Kassenbuch("M1kb");
        Kassenbuch("M2kb");
        Konten();
        vdtest::SetzeFelder(u.dm->tabVardat, { { "FIBUPFAD", fibu }, { "KASKONTO", 1000 } });
        u.hau->VAR_KASSNR = "FILAB";
        parameter[3] = u.inst.ordavia;
        parameter[4] = "FILAB";
        parameter[8] = filialen;
    }

    QString Ordavia(const QString& m) const { return u.inst.ordavia + m + "/daten/"; }

    void Kassenbuch(const QString& ordner)
    {
        const QString o = root + "/fibu/" + ordner + "/";
        QDir().mkpath(o);
        xb::Table::createTable(o + "kb2024.dbf",
            { xb::field("soll", 'N', 10), xb::field("haben", 'N', 10), xb::field("opnummer", 'C', 10),
                xb::field("text", 'C', 30), xb::field("betrag", 'N', 12, 2), xb::field("dat", 'D', 8),
                xb::field("mwkz", 'C', 2), xb::field("best", 'N', 12, 2), xb::field("beleg", 'C', 10),
                xb::field("vbetrag", 'N', 12, 2), xb::field("mwbetrag", 'N', 12, 2) },
            {});
    }

    void Konten()
    {
        const QString datei = u.hau->VAR_NETZPFAD + "FKONTEN.DBF";
        QFile::remove(datei);
        xb::Table::createTable(datei, core::FkontenFelder(), core::FkontenTags());
        xb::Table t;
        t.setDatabaseName(u.hau->VAR_NETZPFAD);
        t.setTableName("FKONTEN.DBF");
        t.setTagDefs(core::FkontenTags());
        t.open();
        t.append();
        t.setString("OTEXT", "PORTO");
        t.setString("TEXT", "Porto");
        t.setNumber("KONTO", 4910);
        t.post();
        t.close();
    }

    // A branch day of mandant m, made by the till's journal routine as a branch till makes it
    // (demo::SchreibeFilialTag): one sale per article line (article, quantity, price) and, with
    // payout, a payout "PORTO".
    void Tag(const QString& m, const QString& stempel,
        const std::vector<std::tuple<QString, double, double>>& zeilen, double auszahlung = 0)
    {
        demo::FilialTag tag { m, stempel, {}, auszahlung };
        for (const auto& [isbn, menge, vk] : zeilen)
            tag.zeilen.push_back({ isbn, menge, vk });
        QString fehler;
        ASSERT_TRUE(demo::SchreibeFilialTag(*u.dm, *u.hau, filialen, tag, &fehler)) << fehler.toStdString();
    }

    std::unique_ptr<closing::TFilAb> Fenster()
    {
        auto w = std::make_unique<closing::TFilAb>();
        w->Parameter = [this](int n) { return parameter.value(n); };
        w->mandanten = { { "M1", "M1", "M1kb", 1100 }, { "M2", "M2", "M2kb", 1200 } };
        return w;
    }

    QStringList Dateien(const QString& ordner) const
    {
        QStringList l;
        for (const QString& d : QDir(ordner).entryList(QDir::Files, QDir::Name))
            if (!d.startsWith("ebelege", Qt::CaseInsensitive))
                l << d;
        return l;
    }
    QStringList Umsatz(const QString& ordner)
    {
        o.ao = ordner;
        QStringList l = o.Lies("UMSATZ.DBF", { "ANR", "MENGE", "BVK" });
        o.ao = eigene;
        return l;
    }
    double Ist(const QString& ordner, const QString& arnr)
    {
        o.ao = ordner;
        const double ist = o.Ist(arnr);
        o.ao = eigene;
        return ist;
    }
    QStringList Kassenbuch(const QString& ordner, bool)
    {
        xb::Table kb;
        kb.setDatabaseName(root + "/fibu/" + ordner + "/");
        kb.setTableName("kb2024.dbf");
        kb.open();
        QStringList l;
        for (kb.first(); !kb.isEmpty() && !kb.eof(); kb.next())
            l << QStringList { QString::number(kb.asNumber("soll"), 'f', 0),
                QString::number(kb.asNumber("haben"), 'f', 0), kb.asString("text").trimmed(),
                QString::number(kb.asNumber("betrag"), 'f', 2) }
                     .join('|');
        kb.close();
        l.sort();
        return l;
    }
    QStringList Log(const closing::TFilAb& w) const
    {
        QStringList l;
        for (int i = 0; i < w.lbInfo->count(); ++i)
            l << w.lbInfo->item(i)->text();
        return l;
    }
    QStringList Boxen() const
    {
        QStringList out;
        for (const auto& b : u.boxen.shown())
            out << b.caption + ": " + b.text;
        return out;
    }
};

TEST(FilAb, EachBranchDayGoesIntoItsMandantsTablesAndCashBookAndLeavesTheBranchFolder)
{
    Zentrale z;
    z.Tag("M1", "20240304_181500", { { "10001", 2, 1.50 } }, 20);
    z.Tag("m2", "20240304_190000", { { "10002", 1, 2.00 } });
    z.Tag("X9", "20240304_200000", { { "10001", 5, 1.50 } });
    QFile::copy(z.filialen + "POS_X9_20240304_200000.dbf", z.filialen + "POS_M1_1.dbf");
    auto w = z.Fenster();
    z.u.boxen.expectWarning();
    w->Button1Click();

    EXPECT_EQ(J(z.Boxen()), "Kassenabschluss - Filialen: Alle Filialdaten wurde verarbeitet");
    EXPECT_EQ(J(z.Log(*w)),
        J((QStringList { "POS_M1_1.dbf: Ungültiger Dateiname",
            "M1, erstellt am: 04.03.2024:", " -> Umsätze gebucht", " -> Bestände gebucht",
            " -> Kassenbucheinträge gebucht", "m2, erstellt am: 04.03.2024:", " -> Umsätze gebucht",
            " -> Bestände gebucht", " -> Kassenbucheinträge gebucht",
            "X9, erstellt am: 04.03.2024:", "Ungültiger oder Unbekannter Mandant" })));
    // Turnover and stock in the mandant's own tables, none in the installation's.
    EXPECT_EQ(J(z.Umsatz(z.Ordavia("M1"))), "10001|2|1,50");
    EXPECT_EQ(J(z.Umsatz(z.Ordavia("M2"))), "10002|1|2");
    EXPECT_EQ(J(z.Umsatz(z.eigene)), "");
    EXPECT_EQ(z.Ist(z.Ordavia("M1"), "10001"), 48);
    EXPECT_EQ(z.Ist(z.Ordavia("M2"), "10002"), 9);
    EXPECT_EQ(z.Ist(z.eigene, "10001"), 50);
    // The cash books with the mandant's cash account; the payout debits its account.
    EXPECT_EQ(J(z.Kassenbuch("M1kb", true)),
        J((QStringList { "1100|0|ermäßigter Satz|3.00", "4910|1100|PORTO|20.00" })))
        << z.Kassenbuch("M1kb", true).join("\n").toStdString();
    EXPECT_EQ(J(z.Kassenbuch("M2kb", true)), J(QStringList { "1200|0|ermäßigter Satz|2.00" }));
    // The processed days are gone; the unknown mandant and the odd name stay.
    EXPECT_EQ(J(z.Dateien(z.filialen)),
        J((QStringList { "BESTAND_X9_20240304_200000.dbf", "GELDEA_X9_20240304_200000.dbf",
            "GELDEA_X9_20240304_200000.nsx", "POS_M1_1.dbf", "POS_X9_20240304_200000.dbf",
            "POS_X9_20240304_200000.nsx", "PROT_X9_20240304_200000.dbf", "PROT_X9_20240304_200000.nsx",
            "PROT_X9_20240304_200000.smt" })))
        << z.Dateien(z.filialen).join("\n").toStdString();
    // Each processed day was put into the archive before it was posted.
    const QString archiv = z.u.hau->GibAblPfad() + "2024/";
    for (const char* d : { "POS_M1_20240304_181500.dbf", "GELDEA_M1_20240304_181500.dbf",
             "BESTAND_M1_20240304_181500.dbf", "PROT_M1_20240304_181500.dbf", "POS_m2_20240304_190000.dbf" })
        EXPECT_TRUE(QFile::exists(archiv + d)) << d << " in " << J(z.Dateien(archiv));
    EXPECT_FALSE(QFile::exists(archiv + "POS_X9_20240304_200000.dbf"));
    // The till's own cash account is what it was.
    z.u.dm->tabVardat.first();
    EXPECT_EQ(z.u.dm->tabVardat.asNumber("KASKONTO"), 1000);
    EXPECT_TRUE(w->Button1->isEnabled());
}

// A branch day as the branch till M1 sells it: every receipt through the till's posting engine
// and the TSE protocol writer (gebuchter_tag.h, the whole day), into its day files in the
// branch folder. Turnover, stock and cash book are the day's hand-computed figures.
TEST(FilAb, ABranchDaySoldThroughThePostingEngineIsBookedWithItsFigures)
{
    Zentrale z;
    {
        // The branch till posts into no Ordavia tables of the head office.
        const auto ordavia = z.u.ordavia;
        z.u.ordavia = {};
        z.u.Neustart();
        const gebucht::TseProtokollAn protokoll(z.u);
        const QString kasse = z.u.hau->VAR_KASSNR, ablage = z.u.hau->VAR_ABLPFAD,
                      jahr = z.u.hau->VAR_ABLPFADZS;
        z.u.hau->VAR_KASSNR = "M1";
        z.u.hau->VAR_ABLPFAD = z.filialen;
        z.u.hau->VAR_ABLPFADZS.clear();
        ASSERT_TRUE(till::KasRegErzeugen(*z.u.dm, *z.u.hau, false, "20240305_181500"));
        gebucht::VollerTag(z.u, QDate(2024, 3, 5));
        for (xb::Table* t :
            { &z.u.dm->tabTag, &z.u.dm->tabGeld, &z.u.dm->tabBestand, &z.u.dm->tabProt, &z.u.dm->tabBelege })
            t->close();
        for (const QString& d : xb::listFilesNoCase(z.filialen, "EBELEGE.*"))
            QFile::remove(z.filialen + d);
        z.u.hau->VAR_KASSNR = kasse;
        z.u.hau->VAR_ABLPFAD = ablage;
        z.u.hau->VAR_ABLPFADZS = jahr;
        z.u.ordavia = ordavia;
        z.u.Neustart();
    }
    auto w = z.Fenster();
    z.u.boxen.expectWarning();
    w->Button1Click();
    EXPECT_EQ(J(z.Boxen()), "Kassenabschluss - Filialen: Alle Filialdaten wurde verarbeitet") << J(z.Log(*w));
    EXPECT_EQ(J(z.Log(*w)),
        J((QStringList { "M1, erstellt am: 05.03.2024:", " -> Umsätze gebucht", " -> Bestände gebucht",
            " -> Kassenbucheinträge gebucht" })));
    // Every line as posted (the storno's negated), in the mandant's tables only.
    EXPECT_EQ(J(z.Umsatz(z.Ordavia("M1"))),
        J((QStringList { "10001|2|5", "0815|1|3", "10001|1|5", "GUT|1|25", "GT|1|10", "Gutschein|1|-10",
            "0815|3|3", "0815|-3|3" })));
    EXPECT_EQ(J(z.Umsatz(z.eigene)), "");
    EXPECT_EQ(z.Ist(z.Ordavia("M1"), "10001"), 50 - 2 - 1);
    EXPECT_EQ(z.Ist(z.eigene, "10001"), 50);
    // The cash book: turnover per VAT code (19 %: 10 + 5 + 10; 7 %: 3 + 9 - 9; the voucher sold
    // and the redemption line without VAT code under the first revenue group: 25 - 10), the
    // payout on the reason's account, the deposit (no account for "Bar"), the shortage of 0,50
    // debiting (no account "KASSENDIFFERENZ").
    EXPECT_EQ(J(z.Kassenbuch("M1kb", true)),
        J((QStringList { "0|1100||0.50", "1100|0|ermäßigter Satz|3.00", "1100|0|steuerfrei|15.00",
            "1100|0|voller Satz|25.00", "1100|0||50.00", "4910|1100|Porto|4.50" })));
    EXPECT_EQ(J(z.Dateien(z.filialen)), "");
}

// The mandant's cash account is given to each day's cash-book transfer; the till's own in
// KVARDAT is never changed, so that no interruption of the run can leave it at a branch's.
TEST(FilAb, TheTillsOwnCashAccountIsNeverChangedWhileTheBranchesAreBooked)
{
    Zentrale z;
    z.Tag("M1", "20240304_181500", { { "10001", 2, 1.50 } }, 20);
    z.Tag("M2", "20240304_190000", { { "10002", 1, 2.00 } });
    auto w = z.Fenster();
    QStringList gesehen;
    const auto echt = w->Kassenbuch;
    w->Kassenbuch = [&](const QString& ordner) {
        z.u.dm->tabVardat.refresh();
        z.u.dm->tabVardat.first();
        gesehen << QStringLiteral("%1 %2")
                       .arg(z.u.dm->tabVardat.asNumber("KASKONTO"))
                       .arg(w->nKasKonto.value_or(0));
        return echt(ordner);
    };
    z.u.boxen.expectWarning();
    w->Button1Click();
    EXPECT_EQ(J(z.Boxen()), "Kassenabschluss - Filialen: Alle Filialdaten wurde verarbeitet");
    EXPECT_EQ(J(gesehen), J((QStringList { "1000 1100", "1000 1200" })));
    EXPECT_EQ(J(z.Kassenbuch("M1kb", true)),
        J((QStringList { "1100|0|ermäßigter Satz|3.00", "4910|1100|PORTO|20.00" })));
    EXPECT_EQ(J(z.Kassenbuch("M2kb", true)), J(QStringList { "1200|0|ermäßigter Satz|2.00" }));
}

// A day that cannot be put into the archive first is neither posted nor removed.
TEST(FilAb, ADayWhoseArchiveCopyFailsIsNotPostedAndStays)
{
    Zentrale z;
    z.Tag("M1", "20240304_181500", { { "10001", 2, 1.50 } });
    const QString ablage = z.u.hau->GibAblPfad();
    QDir().mkpath(ablage);
    QFile f(ablage + "2024"); // a file where the year's archive folder belongs
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.close();
    auto w = z.Fenster();
    z.u.boxen.expectWarning();
    w->Button1Click();
    EXPECT_EQ(z.Dateien(z.filialen).size(), 8) << J(z.Dateien(z.filialen));
    EXPECT_EQ(J(z.Umsatz(z.Ordavia("M1"))), "");
    EXPECT_TRUE(z.Log(*w).last().contains("konnte nicht ins Archiv kopiert werden"))
        << z.Log(*w).last().toStdString();
}

TEST(FilAb, AFailedCashBookTransferStopsTheRunAtThatDayAndKeepsItsFiles)
{
    Zentrale z;
    z.Tag("M1", "20240304_181500", { { "10001", 2, 1.50 } });
    z.Tag("M2", "20240304_190000", { { "10002", 1, 2.00 } });
    z.Tag("M2", "20240305_190000", { { "10002", 1, 2.00 } });
    QFile::remove(z.root + "/fibu/M2kb/kb2024.dbf");
    auto w = z.Fenster();
    z.u.boxen.expectWarning(); // the cash book is missing
    z.u.boxen.expectWarning(); // the run stops
    w->Button1Click();
    const QStringList boxen = z.Boxen();
    ASSERT_EQ(boxen.size(), 2);
    EXPECT_TRUE(boxen[0].contains("Das Kassenbuch")) << boxen[0].toStdString();
    EXPECT_TRUE(boxen[1].startsWith("Kassenabschluss Filialen: M2, erstellt am: 04.03.2024:"))
        << boxen[1].toStdString();
    EXPECT_FALSE(z.Dateien(z.filialen).join(' ').contains("M1"));
    EXPECT_EQ(z.Dateien(z.filialen).filter(QRegularExpression("^POS_M2.*dbf$")).size(), 2);
    EXPECT_EQ(z.Log(*w).last(), " -> Fehler: Die Kassenbucheinträge konnten nicht gebucht werden.");
    EXPECT_TRUE(w->Button1->isEnabled());
    EXPECT_TRUE(w->labInfo->isHidden());
}

TEST(FilAb, ASetWithAMissingTableIsSkippedAndStays)
{
    Zentrale z;
    z.Tag("M1", "20240304_181500", { { "10001", 2, 1.50 } });
    QFile::remove(z.filialen + "BESTAND_M1_20240304_181500.dbf");
    auto w = z.Fenster();
    z.u.boxen.expectWarning();
    w->Button1Click();
    EXPECT_EQ(z.Log(*w).last(), " -> Unvollständige Filialdaten (BESTAND_M1_20240304_181500.DBF fehlt)");
    EXPECT_EQ(J(z.Umsatz(z.Ordavia("M1"))), "");
    EXPECT_EQ(z.Dateien(z.filialen).filter("POS_M1_20240304_181500.dbf").size(), 1);
}

TEST(FilAb, PostingABranchDayAgainAfterAnInterruptionWritesNothingTwice)
{
    Zentrale z;
    z.Tag("M1", "20240304_181500", { { "10001", 2, 1.50 }, { "10002", 1, 2.00 } });
    core::TdmKasse::SetzDatenbankOrdner("Auftrag", z.Ordavia("M1"));
    for (xb::Table* t : z.u.dm->Tabellen())
        if (t->databaseName() == "Auftrag")
            t->close();
    auto& dm = *z.u.dm;
    dm.tabTag.setDatabaseName(z.filialen);
    dm.tabTag.setTableName("POS_M1_20240304_181500.dbf");
    dm.tabTag.open();
    auto p = [&z](int n) { return z.parameter.value(n); };
    EXPECT_TRUE(till::BuchUmsatzFiliale(dm, *z.u.hau, {}, p));
    EXPECT_TRUE(till::BuchUmsatzFiliale(dm, *z.u.hau, {}, p));
    dm.tabTag.close();
    EXPECT_EQ(J(z.Umsatz(z.Ordavia("M1"))), "10001|2|1,50\n10002|1|2");
    EXPECT_EQ(z.Ist(z.Ordavia("M1"), "10001"), 48);
    EXPECT_EQ(z.Ist(z.Ordavia("M1"), "10002"), 9);
    // In the mode FILAB the stock journal is written, once.
    z.o.ao = z.Ordavia("M1");
    EXPECT_EQ(J(z.o.Lies("LAGBUCH.DBF", { "ARNR", "MENGE" })), J((QStringList { "10001|-2", "10002|-1" })));
}

TEST(FilAb, AStoppedDayPostedAgainAfterAnotherDayOfItsMandantIsWrittenOnce)
{
    Zentrale z;
    z.Tag("M1", "20240305_181500", { { "10001", 2, 1.50 } });
    QFile::rename(z.root + "/fibu/M1kb/kb2024.dbf", z.root + "/fibu/M1kb/weg.dbf");
    auto w = z.Fenster();
    z.u.boxen.expectWarning(); // the cash book is missing
    z.u.boxen.expectWarning(); // the run stops
    w->Button1Click();
    EXPECT_EQ(J(z.Umsatz(z.Ordavia("M1"))), "10001|2|1,50");
    // The cash book is back, and an earlier day of the mandant has come in meanwhile.
    QFile::rename(z.root + "/fibu/M1kb/weg.dbf", z.root + "/fibu/M1kb/kb2024.dbf");
    z.Tag("M1", "20240304_181500", { { "10002", 1, 2.00 } });
    z.u.boxen.expectWarning();
    w->Button1Click();
    EXPECT_EQ(z.Boxen().last(), "Kassenabschluss - Filialen: Alle Filialdaten wurde verarbeitet");
    EXPECT_EQ(J(z.Umsatz(z.Ordavia("M1"))), "10001|2|1,50\n10002|1|2");
    EXPECT_EQ(z.Ist(z.Ordavia("M1"), "10001"), 48);
    EXPECT_EQ(J(z.Dateien(z.filialen)), "");
    // The marks of both days are gone with them.
    EXPECT_EQ(QDir(z.Ordavia("M1") + "vormerk").entryList({ "*.vm" }, QDir::Files).size(), 0);
}

struct ParameterFall {
    const char* name;
    const char* wert; // "@": a folder that does not exist
};

class FilAbParameter : public ::testing::TestWithParam<ParameterFall> { };

TEST_P(FilAbParameter, AWrongBranchFolderIsRefusedBeforeAnyFileIsTouched)
{
    Zentrale z;
    z.Tag("M1", "20240304_181500", { { "10001", 2, 1.50 } });
    z.parameter[8] = QByteArray(GetParam().wert) == "@" ? z.root + "/gibtsnicht/" : QString(GetParam().wert);
    auto w = z.Fenster();
    z.u.boxen.expectWarning();
    w->Button1Click();
    EXPECT_EQ(J(z.Boxen()),
        J(QStringList { "Kassenabschluss Filialen: Falsche Pfadangabe! Vorgang wird abgebrochen." }));
    EXPECT_EQ(w->lbInfo->count(), 0);
    EXPECT_EQ(z.Dateien(z.filialen).size(), 8) << J(z.Dateien(z.filialen));
    EXPECT_EQ(J(z.Umsatz(z.Ordavia("M1"))), "");
}

INSTANTIATE_TEST_SUITE_P(Faelle, FilAbParameter,
    ::testing::Values(ParameterFall { "Empty", "" }, ParameterFall { "N", "N" },
        ParameterFall { "DriveLetter", "E:\\Filialen" }, ParameterFall { "DriveLetterSlash", "E:/Filialen" },
        ParameterFall { "Missing", "@" }),
    [](const auto& info) { return std::string(info.param.name); });

TEST(FilAb, WithoutTheOrderLinkNothingIsPostedOrDeleted)
{
    Zentrale z;
    z.Tag("M1", "20240304_181500", { { "10001", 2, 1.50 } });
    z.u.hau->VAR_AUFTRAG = false;
    auto w = z.Fenster();
    z.u.boxen.expectWarning();
    w->Button1Click();
    ASSERT_EQ(z.Boxen().size(), 1);
    EXPECT_TRUE(z.Boxen()[0].contains("Ohne Auftragsanbindung"));
    EXPECT_EQ(z.Dateien(z.filialen).size(), 8) << J(z.Dateien(z.filialen));
}

TEST(FilAb, AFolderWithoutBranchFilesEndsAtOnce)
{
    Zentrale z;
    auto w = z.Fenster();
    z.u.boxen.expectWarning();
    w->Button1Click();
    EXPECT_EQ(J(z.Boxen()), "Kassenabschluss - Filialen: Alle Filialdaten wurde verarbeitet");
}

// ---------------------------------------------------------------- variant 7

TEST(FilAbVariante7, DaysArePostedIntoTheInstallationsTablesAndMovedIntoTheYearsArchive)
{
    Zentrale z(false);
    z.u.inst.Variante(7);
    z.u.Neustart();
    z.u.hau->VAR_KASSNR = "FILAB";
    z.Tag("M1", "20240304_181500", { { "10001", 2, 1.50 } }, 20);
    z.Tag("M2", "20240304_190000", { { "10002", 1, 2.00 } });
    auto w = z.Fenster();
    w->mandanten.clear(); // variant 7 needs no mandant table
    EXPECT_TRUE(core::IstVersion(7));
    int kassenbuch = 0;
    w->Kassenbuch = [&](const QString&) { return ++kassenbuch, true; };
    z.u.boxen.expectWarning();
    w->Button1Click();
    EXPECT_EQ(J(z.Boxen()), "Kassenabschluss - Filialen: Alle Filialdaten wurde verarbeitet");
    EXPECT_EQ(kassenbuch, 0);
    EXPECT_EQ(J(z.Umsatz(z.eigene)), "10001|2|1,50\n10002|1|2");
    // The storage place "Selb" of the head office.
    z.o.ao = z.eigene;
    EXPECT_EQ(J(z.o.Lies("LAGER.DBF", { "ARNR", "LORT", "IST" })),
        J((QStringList { "10001|Laden|30", "10001|Keller|20", "10001|Selb|-2", "10002|Selb|-1" })));
    const QString archiv = z.u.hau->VAR_NETZPFAD + "FILAB/ablage/2024/";
    EXPECT_EQ(z.u.hau->VAR_ABLPFAD, z.u.hau->VAR_NETZPFAD + "FILAB/ablage/");
    EXPECT_EQ(J(z.Dateien(z.filialen)), "");
    EXPECT_EQ(z.Dateien(archiv).size(), 16) << J(z.Dateien(archiv));
    EXPECT_TRUE(z.Dateien(archiv).contains("PROT_M2_20240304_190000.smt"));
}

TEST(FilAbVariante7, ADayWhoseArchiveCopyFailsStaysInTheBranchFolder)
{
    Zentrale z;
    z.u.inst.Variante(7);
    z.u.Neustart();
    z.u.hau->VAR_KASSNR = "FILAB";
    z.Tag("M1", "20240304_181500", { { "10001", 2, 1.50 } });
    // The year's archive folder cannot be made: a file lies in its place.
    QDir().mkpath(z.u.hau->VAR_NETZPFAD + "FILAB/ablage");
    QFile f(z.u.hau->VAR_NETZPFAD + "FILAB/ablage/2024");
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.close();
    auto w = z.Fenster();
    z.u.boxen.expectWarning();
    w->Button1Click();
    // The day's eight files and the record that it is posted, for the next run to move them.
    EXPECT_EQ(z.Dateien(z.filialen).size(), 9) << J(z.Dateien(z.filialen));
    EXPECT_TRUE(z.Dateien(z.filialen).contains("POS_M1_20240304_181500.erledigt"))
        << J(z.Dateien(z.filialen));
    EXPECT_TRUE(z.Log(*w).last().contains("konnte nicht ins Archiv kopiert werden"))
        << z.Log(*w).last().toStdString();
}

// A file that cannot be moved stays in the branch folder with the record that its day is
// posted; the next run moves the rest and posts nothing twice.
TEST(FilAbVariante7, ADayWithACompanionThatCannotBeMovedIsFinishedByTheNextRunOnce)
{
    Zentrale z(false);
    z.u.inst.Variante(7);
    z.u.Neustart();
    z.u.hau->VAR_KASSNR = "FILAB";
    z.Tag("M1", "20240304_181500", { { "10001", 2, 1.50 } }, 20);
    // A folder in the archive where the day's money table would go: its copy fails.
    const QString archiv = z.u.hau->VAR_NETZPFAD + "FILAB/ablage/2024/";
    QString geld;
    for (const QString& d : z.Dateien(z.filialen))
        if (d.startsWith("GELDEA_", Qt::CaseInsensitive) && d.endsWith(".dbf", Qt::CaseInsensitive))
            geld = d;
    ASSERT_FALSE(geld.isEmpty()) << J(z.Dateien(z.filialen));
    ASSERT_TRUE(QDir().mkpath(archiv + geld));
    {
        auto w = z.Fenster();
        w->mandanten.clear();
        z.u.boxen.expectWarning();
        w->Button1Click();
    }
    QStringList bleiben = z.Dateien(z.filialen);
    EXPECT_TRUE(bleiben.contains(geld)) << J(bleiben);
    // The record that the day is posted stays beside it until its last file has been moved.
    EXPECT_TRUE(std::any_of(bleiben.begin(), bleiben.end(), [](const QString& d) {
        return d.startsWith("POS_", Qt::CaseInsensitive) && d.endsWith(".erledigt");
    })) << J(bleiben);
    EXPECT_EQ(J(z.Umsatz(z.eigene)), "10001|2|1,50");

    ASSERT_TRUE(QDir(archiv + geld).removeRecursively());
    {
        auto w = z.Fenster();
        w->mandanten.clear();
        z.u.boxen.expectWarning();
        w->Button1Click();
    }
    EXPECT_EQ(J(z.Dateien(z.filialen)), "");
    EXPECT_EQ(J(z.Umsatz(z.eigene)), "10001|2|1,50");
    z.o.ao = z.eigene;
    EXPECT_EQ(J(z.o.Lies("LAGER.DBF", { "ARNR", "LORT", "IST" })),
        J((QStringList { "10001|Laden|30", "10001|Keller|20", "10001|Selb|-2" })));
}

TEST(FilAbVariante7, ArticleExportCopiesTheMasterDataIntoTheFolderTyped)
{
    Zentrale z;
    z.u.inst.Variante(7);
    z.u.Neustart();
    auto w = z.Fenster();
    EXPECT_FALSE(w->Button2->isHidden());
    const QString ziel = z.root + "/export";
    z.u.boxen.handleDialog([&](QDialog& d) {
        auto& box = dynamic_cast<QInputDialog&>(d);
        EXPECT_EQ(box.windowTitle(), "Artikelexport");
        EXPECT_EQ(box.labelText(), "Wohin sollen Die Artikeldatenbanken kopiert werden?");
        box.setTextValue(ziel);
        return int(QDialog::Accepted);
    });
    z.u.boxen.expectWarning();
    w->Button2Click();
    EXPECT_EQ(z.Boxen().last(), "Artikelexport: Die Stammdaten wurden exportiert");
    EXPECT_TRUE(QFile::exists(ziel + "/ARTIKEL.DBF"));
    EXPECT_TRUE(QFile::exists(ziel + "/VARDAT.DBF"));
    EXPECT_EQ(w->pb->value(), 0);
}

TEST(FilAb, ParameterTestListsTheFirstEightParameters)
{
    Zentrale z;
    auto w = z.Fenster();
    z.u.boxen.expectWarning();
    w->bergabeparameterTEST1->trigger();
    EXPECT_EQ(J(z.Boxen()),
        J(QStringList { "Übergabeparameter: (1) \n(2) \n(3) " + z.u.inst.ordavia
            + "\n(4) FILAB\n(5) \n(6) \n(7) \n(8) " + z.filialen + "\n" }));
    EXPECT_TRUE(w->Button2->isHidden());
}

} // namespace
