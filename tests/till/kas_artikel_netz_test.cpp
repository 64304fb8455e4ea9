// A new article for one barcode at several tills at once: whichever till comes first creates
// it; a till that asked meanwhile takes the article when it is complete, or is told that it is
// being created when another till's entry still holds it. Never two articles for one barcode:
// in one process through a second till's own cursors, and with two and three processes.
#include "preis_fixture.h"

#include "core/kb_artneu.h"
#include "core/kb_tabhilfen.h"
#include "support/kas_doubles.h"

#include <QFile>
#include <algorithm>
#include <sched.h>
#include <sys/wait.h>
#include <unistd.h>

using namespace preistest;
using till::KassZeile;

namespace {

const QString kBc = QStringLiteral("4055000000001");
const QString kFrageErfassen = QStringLiteral(
    "Dieser Artikel ist nicht im Artikelstamm enthalten!\r\nWollen Sie diesen Artikel jetzt erfassen?");

// Answers from the script; before the question whether to create the article it runs a hook
// (what another till does while this one asks).
class FrageMitHaken : public vdsys::ScriptedMessageService {
public:
    std::function<void()> vorErfassen;
    vdsys::Answer askYesNo(const QString& caption, const QString& text) override
    {
        if (text == kFrageErfassen && vorErfassen) {
            auto haken = std::move(vorErfassen);
            vorErfassen = nullptr;
            haken();
        }
        return ScriptedMessageService::askYesNo(caption, text);
    }
};

// A second till: the same files through a data module of its own.
struct AndereKasse {
    core::TdmKasse dm;
    till::Preisfindung preis;
    till::ArtDialoge dialoge;
    std::unique_ptr<core::NeuerArtikel> erfassung;
    explicit AndereKasse(const till::PreisEinstellungen& e, vdsys::Clock& uhr)
        : preis(till::PreisTabellen::AusModul(dm), e, uhr)
    {
        EXPECT_TRUE(core::OeffneTabellen({ &dm.tabArtikel, &dm.ArtSuch, &dm.tabArtVK, &dm.ArtBCTable,
                                             &dm.AktTable, &dm.KundTable, &dm.VariTable, &dm.VardatTable },
            true));
    }
    ~AndereKasse()
    {
        erfassung.reset();
        for (xb::Table* t : dm.Tabellen())
            t->close();
    }
    // Scans the barcode (the answers No and Yes are scripted by the caller) and with speichern
    // completes the article at once.
    QString Erfassen(bool speichern)
    {
        dialoge.neuerArtikel = [&](const QString& arnr) {
            erfassung = std::make_unique<core::NeuerArtikel>();
            ASSERT_TRUE(erfassung->Oeffnen(dm, arnr));
            if (speichern)
                erfassung->Speichern(
                    core::ArtWerte { "APFEL", "Apfel", "STK", "2", "OB", 0, 2.38 }, Heute(), dm.VariTable);
        };
        till::ArtikelErfassung erf(preis, dialoge);
        KassZeile z;
        z.ISBN = kBc;
        z.MENGE = 1;
        till::BelegZustand b;
        return erf.EditArtWgExit(z, b).cNeuerArtikel;
    }
};

class BarcodeImNetz : public PreisFixture {
protected:
    FrageMitHaken fragen;
    std::unique_ptr<vdsys::ScopedMessageService> eigene;
    till::ArtDialoge dialoge;

    void SetUp() override
    {
        PreisFixture::SetUp();
        eigene = std::make_unique<vdsys::ScopedMessageService>(fragen);
        fragen.setFailureHandler([](const QString& m) { ADD_FAILURE() << m.toStdString(); });
        Barcode(kBc, "GONE");
    }
    void TearDown() override
    {
        eigene.reset();
        PreisFixture::TearDown();
    }
    // The articles the barcode's rows lead to (the deleted ones left out).
    QStringList ArtikelZumBarcode()
    {
        xb::Table& bc = dm->ArtBCTable;
        bc.refresh();
        dm->tabArtikel.refresh();
        QStringList arnrs;
        for (bc.first(); !bc.eof() && !bc.isEmpty(); bc.next())
            if (bc.asString("BARCODE").trimmed() == kBc && preis->ArtikelSuchen(bc.asString("ARNR")))
                arnrs << bc.asString("ARNR").trimmed();
        return arnrs;
    }
    // This till scans the barcode; with antworten it answers No and Yes (otherwise the caller
    // has scripted the answers).
    till::ArtErgebnis Scannen(KassZeile& z, bool antworten = true)
    {
        if (antworten) {
            fragen.answer(vdsys::Answer::No);
            fragen.answer(vdsys::Answer::Yes);
        }
        z.ISBN = kBc;
        z.MENGE = 1;
        till::BelegZustand b;
        till::ArtikelErfassung erf(*preis, dialoge);
        return erf.EditArtWgExit(z, b);
    }
};

TEST_F(BarcodeImNetz, AnArticleCreatedMeanwhileAtAnotherTillIsTaken)
{
    AndereKasse andere(e, uhr);
    QString beiAnderer;
    fragen.vorErfassen = [&] { beiAnderer = andere.Erfassen(true); };
    bool geoeffnet = false;
    dialoge.neuerArtikel = [&](const QString&) { geoeffnet = true; };
    // This till: No; the other till meanwhile: No, Yes; this till: Yes, then the box.
    for (auto a : { vdsys::Answer::No, vdsys::Answer::No, vdsys::Answer::Yes, vdsys::Answer::Yes })
        fragen.answer(a);
    fragen.expectWarning();
    KassZeile z;
    const till::ArtErgebnis r = Scannen(z, false);
    ASSERT_FALSE(beiAnderer.isEmpty());
    EXPECT_FALSE(geoeffnet);
    EXPECT_TRUE(r.cNeuerArtikel.isEmpty());
    EXPECT_EQ(z.ISBN, beiAnderer);
    EXPECT_DOUBLE_EQ(z.VK, 2.38);
    EXPECT_EQ(fragen.shown().last().text,
        QStringLiteral("Dieser Barcode wurde inzwischen an einer anderen Kasse als Artikel %1 erfasst.")
            .arg(beiAnderer));
    EXPECT_EQ(ArtikelZumBarcode(), QStringList { beiAnderer });
}

TEST_F(BarcodeImNetz, AnArticleStillBeingCompletedElsewhereIsNeitherTakenNorCreatedAgain)
{
    AndereKasse andere(e, uhr);
    QString beiAnderer;
    fragen.vorErfassen = [&] { beiAnderer = andere.Erfassen(false); };
    for (auto a : { vdsys::Answer::No, vdsys::Answer::No, vdsys::Answer::Yes, vdsys::Answer::Yes })
        fragen.answer(a);
    fragen.expectWarning();
    KassZeile z;
    const till::ArtErgebnis r = Scannen(z, false);
    ASSERT_FALSE(beiAnderer.isEmpty());
    EXPECT_TRUE(r.cNeuerArtikel.isEmpty());
    EXPECT_TRUE(z.ISBN.isEmpty());
    EXPECT_TRUE(fragen.shown().last().text.startsWith(
        "Der Artikel zu diesem Barcode wird gerade an einer anderen Kasse"));
    EXPECT_EQ(ArtikelZumBarcode(), QStringList { beiAnderer });
    // The other till aborts: the article goes, the next scan here creates it anew.
    andere.erfassung->Verwerfen();
    EXPECT_TRUE(ArtikelZumBarcode().isEmpty());
    QString neu;
    dialoge.neuerArtikel = [&](const QString& arnr) { neu = arnr; };
    Scannen(z);
    EXPECT_FALSE(neu.isEmpty());
    EXPECT_NE(neu, beiAnderer);
    EXPECT_EQ(ArtikelZumBarcode(), QStringList { neu });
}

// ---------------------------------------------------------------- tills as processes

// Writes one byte; reads one (the test fails on a broken pipe).
void Sende(int fd, char c)
{
    ASSERT_EQ(write(fd, &c, 1), 1);
}
char Warte(int fd)
{
    char c = 0;
    return read(fd, &c, 1) == 1 ? c : '!';
}

class BarcodeKassen : public BarcodeImNetz, public ::testing::WithParamInterface<int> { };

TEST_P(BarcodeKassen, TillsCreatingTheArticleForOneBarcodeAtOnceCreateItOnce)
{
    const int kassen = GetParam();
    int melden[2], fragenLos[2], speichernLos[2];
    ASSERT_EQ(pipe(melden), 0);
    ASSERT_EQ(pipe(fragenLos), 0);
    ASSERT_EQ(pipe(speichernLos), 0);
    std::vector<pid_t> kinder;
    for (int c = 0; c < kassen; ++c) {
        const pid_t p = fork();
        ASSERT_GE(p, 0);
        if (p == 0) {
            QString ergebnis;
            try {
                // Each till opens the files itself: its locks are its own.
                for (xb::Table* t : dm->Tabellen())
                    t->close();
                if (!core::OeffneTabellen(
                        { &dm->tabArtikel, &dm->ArtSuch, &dm->tabArtVK, &dm->ArtBCTable, &dm->AktTable,
                            &dm->KundTable, &dm->VariTable, &dm->VardatTable },
                        true))
                    _exit(3);
                Neu();
                fragen.setFailureHandler([](const QString&) {}); // the boxes are read below
                // Every till has looked the barcode up and asks before any of them creates it.
                fragen.vorErfassen = [&] {
                    Sende(melden[1], 'f');
                    Warte(fragenLos[0]);
                };
                // The creating till's entry holds the article (as its window does) until every
                // other till has looked.
                core::NeuerArtikel erfassung;
                dialoge.neuerArtikel = [&](const QString& arnr) {
                    if (!erfassung.Oeffnen(*dm, arnr))
                        _exit(4);
                    Sende(melden[1], 'n');
                };
                KassZeile z;
                const till::ArtErgebnis r = Scannen(z);
                if (erfassung.Offen()) {
                    Warte(speichernLos[0]);
                    erfassung.Speichern(core::ArtWerte { "APFEL", "Apfel", "STK", "2", "OB", 0, 2.38 },
                        Heute(), dm->VariTable);
                }
                ergebnis = !r.cNeuerArtikel.isEmpty() ? QStringLiteral("neu")
                    : !z.ISBN.isEmpty()               ? QStringLiteral("genommen ") + z.ISBN
                    : fragen.shown().isEmpty()        ? QStringLiteral("?")
                                                      : fragen.shown().last().text.left(41);
            } catch (const std::exception& ex) {
                ergebnis = QStringLiteral("Fehler ") + core::FehlerText(ex);
            }
            QFile f(dir.file(QStringLiteral("kasse%1.txt").arg(c)));
            if (f.open(QIODevice::WriteOnly))
                f.write(ergebnis.toUtf8());
            f.close();
            _exit(0);
        }
        kinder.push_back(p);
    }
    for (int c = 0; c < kassen; ++c)
        ASSERT_EQ(Warte(melden[0]), 'f');
    for (int c = 0; c < kassen; ++c)
        Sende(fragenLos[1], 'g');
    // One till creates and holds the article; the others look meanwhile and end.
    ASSERT_EQ(Warte(melden[0]), 'n');
    for (int c = 0; c < kassen - 1; ++c) {
        int status = 0;
        const pid_t p = waitpid(-1, &status, 0);
        ASSERT_GT(p, 0);
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
        kinder.erase(std::remove(kinder.begin(), kinder.end(), p), kinder.end());
    }
    Sende(speichernLos[1], 's');
    int status = 0;
    ASSERT_EQ(waitpid(kinder.front(), &status, 0), kinder.front());
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    for (int fd : { melden[0], melden[1], fragenLos[0], fragenLos[1], speichernLos[0], speichernLos[1] })
        close(fd);

    QStringList ergebnisse;
    for (int c = 0; c < kassen; ++c)
        ergebnisse << vdtest::Lesen(dir.file(QStringLiteral("kasse%1.txt").arg(c)));
    EXPECT_EQ(ergebnisse.count("neu"), 1) << ergebnisse.join(" | ").toStdString();
    EXPECT_EQ(std::count_if(ergebnisse.begin(), ergebnisse.end(),
                  [](const QString& e) { return e.startsWith("Der Artikel zu diesem Barcode wird gerade"); }),
        kassen - 1)
        << ergebnisse.join(" | ").toStdString();
    const QStringList arnrs = ArtikelZumBarcode();
    ASSERT_EQ(arnrs.size(), 1);
    ASSERT_TRUE(preis->ArtikelSuchen(arnrs.front()));
    EXPECT_EQ(dm->tabArtikel.asString("BEZ").trimmed(), "Apfel");
    EXPECT_EQ(dm->tabArtikel.asString("LAGERJN").trimmed(), "J");
}

INSTANTIATE_TEST_SUITE_P(Kassen, BarcodeKassen, ::testing::Values(2, 3));

} // namespace
