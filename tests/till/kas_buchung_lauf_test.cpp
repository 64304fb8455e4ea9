// The posting's progress record: what it holds, read back as written; records that cannot be
// read; a write that fails before its rename leaves the previous record whole; after a power
// loss the last record written is there; the two slots: a damaged newest slot leaves the other,
// and a record of the earlier whole-file format is read and goes with the posting's end.
#include "till/buchung/kas_buchung_lauf.h"

#include "support/temp_dir.h"
#include "xbase/error.h"
#include "xbase/file_io.h"

#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <functional>
#include <gtest/gtest.h>

using namespace till;

namespace {

BuchDaten Beispiel()
{
    BuchDaten d;
    d.code = "Kassieren";
    d.beleg = 41;
    d.datum = QDate(2024, 3, 5);
    d.zeit = "10:15";
    d.eingaben = { 12.5, "Porto \"A\"", 1, 96.5 };
    d.zustand.kassnr = "1";
    d.zustand.bednummer = "2";
    d.zustand.kunde = "103";
    d.zustand.kassArt = 999;
    d.zustand.formNr = 7;
    d.zustand.rabGes = 10;
    d.zustand.rabBetr = 0.1 + 0.2; // read back to the last bit
    d.zustand.gutvw = true;
    d.zustand.umbBuch = true;
    BuchZeile z;
    z.ISBN = "10001";
    z.BEZ = "Äpfel Elstar";
    z.MENGE = 2.5;
    z.VK = 9.99;
    z.RABATT = 10;
    z.GUTNR = 4711;
    z.LASTREV = 2;
    d.kasse = { z, BuchZeile {} };
    d.kasseEingabeZeile = 3;
    d.zahlung.TOTAL = 24.98;
    d.zahlung.slot[0] = { "Gutschein", "EUR", "", 5, 4711 };
    d.zahlung.slot[20] = { "Bar", "", "", 20, 0 };
    d.zahlung.ZAZURUECK = "Bar";
    d.zahlung.BETZURUECK = -0.02;
    d.zahlung.mwst[8] = { "2", 3.99, 24.98 };
    d.belege = { SatzAbbild { { "MARK", "Umbuchen in Karte" }, { "BETRAG", 30.0 }, { "_recno", 4.0 } } };
    d.betrag = -3.5;
    d.posDatei = "POS_1_LOKAL.dbf";
    d.geldDatei = "GELDEA_1_LOKAL.dbf";
    d.belegeDatei = "ebelege.dbf";
    return d;
}

QByteArray DatenText(const BuchDaten& d)
{
    return QJsonDocument(d.Json()).toJson(QJsonDocument::Compact);
}

// The data are written as text directly: the text is what QJsonDocument writes of it (members
// by name, the shortest numbers, the escapes), for texts and numbers of every kind a posting
// can carry, and every value reads back as it was.
TEST(Buchungslauf, ThePostingsDataAreWrittenAsQtWritesThemAndReadBack)
{
    const struct {
        const char* name;
        QString text;
        double zahl;
    } faelle[] = {
        { "plain", "Hammer", 12 },
        { "quotes and backslash", "Porto \"A\" C:\\temp\\", 0.1 + 0.2 },
        { "line breaks and tab", "eins\nzwei\r\ndrei\tvier", -0.02 },
        { "other control characters",
            QString::fromUtf8("a\x01"
                              "b\x1f"
                              "c\x7f"
                              "d\b\f"),
            1e21 },
        { "umlauts, euro and beyond", QString::fromUtf8("Äpfel für 5 € – 🍎"), 1.0 / 3.0 },
        { "empty", QString(), 0 },
        { "negative zero", "x", -0.0 },
        { "large and small", "y", 9007199254740993.0 },
        { "tiny", "z", 5e-324 },
        { "money", "Bar", 1234567.89 },
    };
    for (const auto& f : faelle) {
        SCOPED_TRACE(f.name);
        BuchDaten d = Beispiel();
        d.grund = f.text;
        d.betrag = f.zahl;
        d.kasse[0].BEZ = f.text;
        d.kasse[0].VK = f.zahl;
        d.zahlung.slot[3].INST = f.text;
        d.zahlung.slot[3].BETRAG = f.zahl;
        d.zustand.kunde = f.text;
        const QByteArray text = d.JsonText();
        QJsonParseError fehler;
        const QJsonDocument doc = QJsonDocument::fromJson(text, &fehler);
        ASSERT_EQ(fehler.error, QJsonParseError::NoError) << text.toStdString();
        EXPECT_EQ(text, doc.toJson(QJsonDocument::Compact));
        const BuchDaten z = BuchDaten::AusJson(doc.object());
        EXPECT_EQ(z.grund, f.text);
        EXPECT_EQ(z.kasse[0].BEZ, f.text);
        EXPECT_EQ(z.zahlung.slot[3].INST, f.text);
        EXPECT_EQ(z.zustand.kunde, f.text);
        EXPECT_EQ(z.betrag, f.zahl);
        EXPECT_EQ(z.kasse[0].VK, f.zahl);
        EXPECT_EQ(z.zahlung.slot[3].BETRAG, f.zahl);
        EXPECT_EQ(DatenText(z), text);
    }
}

TEST(Buchungslauf, EverythingAPostingWorksFromReadsBackAsWritten)
{
    vdtest::TempDir dir;
    const QString pfad = LaufDateiPfad(dir.path());
    GsinfoAbbild gs;
    gs.gesetzt = true;
    gs.gsnr = 4711;
    gs.vorhanden = true;
    gs.felder = { { "GSNR", 4711.0 }, { "WERT", 50.0 }, { "AUSDATUM", "2024-01-10" } };
    const BuchDaten d = Beispiel();
    LaufSchreiben(pfad, LaufText(7, "Zahlung 1", gs, DatenText(d)));

    Lauf l;
    QString fehler;
    ASSERT_EQ(LiesLauf(pfad, l, &fehler), LaufStand::Gelesen) << fehler.toStdString();
    EXPECT_EQ(l.schritt, 7);
    EXPECT_EQ(l.name, "Zahlung 1");
    EXPECT_TRUE(l.gsinfo.gesetzt);
    EXPECT_EQ(l.gsinfo.gsnr, 4711);
    EXPECT_TRUE(l.gsinfo.vorhanden);
    EXPECT_EQ(l.gsinfo.felder, gs.felder);
    // The whole posting data, compared through its own text form and field by field.
    EXPECT_EQ(DatenText(l.daten), DatenText(d));
    EXPECT_EQ(l.daten.zustand.rabBetr, 0.1 + 0.2);
    EXPECT_EQ(l.daten.kasse[0].BEZ, "Äpfel Elstar");
    EXPECT_EQ(l.daten.kasse[0].MENGE, 2.5);
    EXPECT_EQ(l.daten.zahlung.slot[20].ZAHLART, "Bar");
    EXPECT_EQ(l.daten.zahlung.BETZURUECK, -0.02);
    EXPECT_EQ(l.daten.zahlung.mwst[8].MWBAS, 24.98);
    EXPECT_EQ(l.daten.eingaben.grund, "Porto \"A\"");
    EXPECT_EQ(l.daten.kasseEingabeZeile, 3u);
    EXPECT_EQ(l.daten.belege[0].value("MARK").toString(), "Umbuchen in Karte");
    EXPECT_FALSE(l.barrechnungGedruckt);
    EXPECT_FALSE(QFile::exists(pfad + ".neu"));
}

// A printed cash invoice is a member of its own, which a record without it lacks.
TEST(Buchungslauf, APrintedCashInvoiceReadsBackAndIsAbsentOtherwise)
{
    vdtest::TempDir dir;
    const QString pfad = LaufDateiPfad(dir.path());
    for (const bool gedruckt : { true, false }) {
        LaufSchreiben(pfad, LaufText(5, "Zahlung 1", GsinfoAbbild {}, DatenText(Beispiel()), gedruckt));
        QFile f(pfad);
        ASSERT_TRUE(f.open(QIODevice::ReadOnly));
        EXPECT_EQ(QJsonDocument::fromJson(f.readAll()).object().contains("barrechnung"), gedruckt);
        Lauf l;
        ASSERT_EQ(LiesLauf(pfad, l, nullptr), LaufStand::Gelesen);
        EXPECT_EQ(l.barrechnungGedruckt, gedruckt);
        EXPECT_EQ(l.schritt, 5);
    }
}

TEST(Buchungslauf, TheFileIsOneJsonObjectWithFormatVersionStepAndData)
{
    vdtest::TempDir dir;
    const QString pfad = LaufDateiPfad(dir.path());
    LaufSchreiben(pfad, LaufText(0, "Nummer", GsinfoAbbild {}, DatenText(Beispiel())));
    QFile f(pfad);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    const QByteArray text = f.readAll();
    EXPECT_FALSE(text.contains('\n'));
    const QJsonObject o = QJsonDocument::fromJson(text).object();
    EXPECT_EQ(o.value("format").toString(), "Vendaro-Buchungslauf");
    EXPECT_EQ(o.value("version").toInt(), 1);
    EXPECT_EQ(o.value("schritt").toInt(), 0);
    EXPECT_TRUE(o.value("gsinfo").isNull());
    const QJsonObject d = o.value("daten").toObject();
    EXPECT_EQ(d.value("datum").toString(), "2024-03-05");
    EXPECT_EQ(d.value("zahlung").toObject().value("ZAHLART21").toString(), "Bar");
    EXPECT_EQ(d.value("zahlung").toObject().value("MWBAS9").toDouble(), 24.98);
    EXPECT_EQ(d.value("journal").toObject().value("pos").toString(), "POS_1_LOKAL.dbf");
}

struct Unlesbar {
    const char* name;
    QByteArray inhalt;
};

void PrintTo(const Unlesbar& u, std::ostream* o)
{
    *o << u.name;
}

class UnlesbarerLauf : public ::testing::TestWithParam<Unlesbar> { };

TEST_P(UnlesbarerLauf, IsReportedNotGuessed)
{
    vdtest::TempDir dir;
    const QString pfad = LaufDateiPfad(dir.path());
    QFile f(pfad);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(GetParam().inhalt);
    f.close();
    Lauf l;
    QString fehler;
    EXPECT_EQ(LiesLauf(pfad, l, &fehler), LaufStand::Unlesbar);
    EXPECT_FALSE(fehler.isEmpty());
}

INSTANTIATE_TEST_SUITE_P(Faelle, UnlesbarerLauf,
    ::testing::Values(Unlesbar { "Leer", "" },
        Unlesbar { "Abgeschnitten", "{\"format\":\"Vendaro-Buchungslauf\",\"vers" },
        Unlesbar { "AndereVersion",
            "{\"format\":\"Vendaro-Buchungslauf\",\"version\":2,\"schritt\":0,"
            "\"daten\":{\"code\":\"Schub1\",\"beleg\":1,\"datum\":\"2024-03-05\"}}" },
        Unlesbar { "FremdesFormat", "{\"format\":\"etwas\",\"version\":1,\"daten\":{}}" },
        Unlesbar { "OhneNummer",
            "{\"format\":\"Vendaro-Buchungslauf\",\"version\":1,\"schritt\":0,"
            "\"daten\":{\"code\":\"Schub1\",\"beleg\":0,\"datum\":\"2024-03-05\"}}" },
        Unlesbar { "KeinObjekt", "[1,2]" }),
    [](const auto& info) { return std::string(info.param.name); });

TEST(Buchungslauf, WithoutAFileThereIsNoPostingUnderWay)
{
    vdtest::TempDir dir;
    Lauf l;
    EXPECT_EQ(LiesLauf(LaufDateiPfad(dir.path()), l, nullptr), LaufStand::Keiner);
    EXPECT_NO_THROW(LaufEntfernen(LaufDateiPfad(dir.path())));
}

// Forwards to the real file system, but the rename fails.
class OhneUmbenennen : public xb::io::FileSystem {
public:
    std::unique_ptr<xb::io::File> open(const QString& p, const QString& l, bool c, bool t) override
    {
        return xb::io::posixFileSystem().open(p, l, c, t);
    }
    void rename(const QString&, const QString&, const QString& l) override
    {
        throw xb::XBaseError(xb::ErrorKind::Io, l, "rename failed");
    }
    void remove(const QString& p, const QString& l) override { xb::io::posixFileSystem().remove(p, l); }
    void syncFolder(const QString& f, const QString& l) override
    {
        xb::io::posixFileSystem().syncFolder(f, l);
    }
};

TEST(Buchungslauf, AWriteThatFailsBeforeItsRenameLeavesThePreviousRecordWhole)
{
    vdtest::TempDir dir;
    const QString pfad = LaufDateiPfad(dir.path());
    const QByteArray daten = DatenText(Beispiel());
    LaufSchreiben(pfad, LaufText(3, "Zeile 3", GsinfoAbbild {}, daten));
    OhneUmbenennen fs;
    xb::io::setFileSystem(&fs);
    EXPECT_THROW(LaufSchreiben(pfad, LaufText(4, "Zahlung 1", GsinfoAbbild {}, daten)), xb::XBaseError);
    xb::io::setFileSystem(nullptr);
    Lauf l;
    ASSERT_EQ(LiesLauf(pfad, l, nullptr), LaufStand::Gelesen);
    EXPECT_EQ(l.schritt, 3);
    // The next write replaces the leftover temporary file.
    LaufSchreiben(pfad, LaufText(4, "Zahlung 1", GsinfoAbbild {}, daten));
    ASSERT_EQ(LiesLauf(pfad, l, nullptr), LaufStand::Gelesen);
    EXPECT_EQ(l.schritt, 4);
    LaufEntfernen(pfad);
    EXPECT_FALSE(LaufVorhanden(pfad));
}

// A power loss after any write leaves that record, not an earlier one: an earlier one would
// run again a step that is done (a voucher redeemed twice).
TEST(Buchungslauf, APowerLossLeavesTheLastRecordWritten)
{
    vdtest::TempDir dir;
    const QString pfad = LaufDateiPfad(dir.path());
    const QByteArray daten = DatenText(Beispiel());
    xb::io::PowerLossFileSystem fs;
    xb::io::setFileSystem(&fs);
    Lauf l;
    for (int schritt = 0; schritt < 3; ++schritt) {
        SCOPED_TRACE(schritt);
        LaufSchreiben(pfad, LaufText(schritt, "Zeile", GsinfoAbbild {}, daten));
        fs.restoreDurableState();
        ASSERT_EQ(LiesLauf(pfad, l, nullptr), LaufStand::Gelesen);
        EXPECT_EQ(l.schritt, schritt);
    }
    LaufEntfernen(pfad);
    fs.restoreDurableState();
    EXPECT_FALSE(LaufVorhanden(pfad));
    xb::io::setFileSystem(nullptr);
}

} // namespace

// ---- the record's two slots

namespace {

QByteArray Lesen(const QString& p)
{
    QFile f(p);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

void Schreiben(const QString& p, const QByteArray& b)
{
    QFile f(p);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    f.write(b);
}

} // namespace

// A power loss after any write of a posting leaves that record; after the end no posting is
// under way, and the next posting's records are read, not the last one's.
TEST(Buchungslauf, ThroughAPowerLossTheSlotsKeepTheLastRecordWritten)
{
    vdtest::TempDir dir;
    const QString pfad = LaufDateiPfad(dir.path());
    const QByteArray daten = DatenText(Beispiel());
    xb::io::PowerLossFileSystem fs;
    xb::io::setFileSystem(&fs);
    Lauf l;
    for (int posting = 0; posting < 2; ++posting) {
        LaufAblage ablage(pfad);
        for (int schritt = 0; schritt < 3; ++schritt) {
            SCOPED_TRACE(posting * 10 + schritt);
            ablage.Schreiben(LaufText(schritt, "Zeile", GsinfoAbbild {}, daten));
            fs.restoreDurableState();
            ASSERT_EQ(LiesLauf(pfad, l, nullptr), LaufStand::Gelesen);
            EXPECT_EQ(l.schritt, schritt);
            EXPECT_TRUE(LaufOffen(pfad));
        }
        ablage.Beenden();
        fs.restoreDurableState();
        EXPECT_EQ(LiesLauf(pfad, l, nullptr), LaufStand::Keiner);
        EXPECT_FALSE(LaufOffen(pfad));
    }
    xb::io::setFileSystem(nullptr);
}

// The newest slot damaged (a write cut short on the disk): the other slot is read. Both
// damaged cannot come from one write: the record is unreadable, not taken for none.
struct Beschaedigt {
    const char* name;
    std::function<void(QByteArray&)> schaden;
};

class BeschaedigterSlot : public ::testing::TestWithParam<Beschaedigt> { };

TEST_P(BeschaedigterSlot, TheOtherSlotIsRead)
{
    vdtest::TempDir dir;
    const QString pfad = LaufDateiPfad(dir.path());
    const QByteArray daten = DatenText(Beispiel());
    {
        LaufAblage ablage(pfad);
        ablage.Schreiben(LaufText(1, "Nummer", GsinfoAbbild {}, daten)); // slot 1
        ablage.Schreiben(LaufText(2, "Zeile 1", GsinfoAbbild {}, daten)); // slot 2
    }
    QByteArray zwei = Lesen(pfad + ".2");
    GetParam().schaden(zwei);
    Schreiben(pfad + ".2", zwei);
    Lauf l;
    ASSERT_EQ(LiesLauf(pfad, l, nullptr), LaufStand::Gelesen);
    EXPECT_EQ(l.schritt, 1);
    // The next write goes over the damaged slot, and wins.
    {
        LaufAblage ablage(pfad);
        ablage.Schreiben(LaufText(3, "Zeile 2", GsinfoAbbild {}, daten));
    }
    ASSERT_EQ(LiesLauf(pfad, l, nullptr), LaufStand::Gelesen);
    EXPECT_EQ(l.schritt, 3);
    QByteArray eins = Lesen(pfad + ".1");
    GetParam().schaden(eins);
    Schreiben(pfad + ".1", eins);
    ASSERT_EQ(LiesLauf(pfad, l, nullptr), LaufStand::Gelesen);
    EXPECT_EQ(l.schritt, 3);
    zwei = Lesen(pfad + ".2");
    GetParam().schaden(zwei);
    Schreiben(pfad + ".2", zwei);
    QString fehler;
    EXPECT_EQ(LiesLauf(pfad, l, &fehler), LaufStand::Unlesbar);
    EXPECT_FALSE(fehler.isEmpty());
    EXPECT_TRUE(LaufOffen(pfad));
}

INSTANTIATE_TEST_SUITE_P(Faelle, BeschaedigterSlot,
    ::testing::Values(Beschaedigt { "TextAbgeschnitten", [](QByteArray& b) { b.chop(5); } },
        Beschaedigt { "NurKopf", [](QByteArray& b) { b.truncate(20); } },
        Beschaedigt { "TextVeraendert", [](QByteArray& b) { b[b.size() - 2] = 'x'; } },
        Beschaedigt { "NummerVeraendert", [](QByteArray& b) { b[8] = char(b[8] + 7); } },
        Beschaedigt { "LaengeVeraendert", [](QByteArray& b) { b[16] = char(b[16] - 1); } },
        Beschaedigt { "FremdeKennung", [](QByteArray& b) { b[0] = 'X'; } }),
    [](const auto& info) { return std::string(info.param.name); });

// The first write of a till cut short is no record: no posting is under way.
TEST(Buchungslauf, AFirstSlotWrittenOnlyInPartIsNoPosting)
{
    vdtest::TempDir dir;
    const QString pfad = LaufDateiPfad(dir.path());
    {
        LaufAblage ablage(pfad);
        ablage.Schreiben(LaufText(0, "Nummer", GsinfoAbbild {}, DatenText(Beispiel())));
    }
    QByteArray eins = Lesen(pfad + ".1");
    eins.chop(1);
    Schreiben(pfad + ".1", eins);
    Lauf l;
    EXPECT_EQ(LiesLauf(pfad, l, nullptr), LaufStand::Keiner);
}

// A till updated while a posting was interrupted: the record of the earlier format (the whole
// file, written by rename) is finished through the slots and then gone.
TEST(Buchungslauf, ARecordOfTheEarlierFormatIsReadAndGoesWithTheEnd)
{
    vdtest::TempDir dir;
    const QString pfad = LaufDateiPfad(dir.path());
    const QByteArray daten = DatenText(Beispiel());
    LaufSchreiben(pfad, LaufText(5, "Zahlung 1", GsinfoAbbild {}, daten));
    Lauf l;
    ASSERT_EQ(LiesLauf(pfad, l, nullptr), LaufStand::Gelesen);
    EXPECT_EQ(l.schritt, 5);
    LaufAblage ablage(pfad);
    ablage.Schreiben(LaufText(6, "Rueckgeld", GsinfoAbbild {}, daten));
    ASSERT_EQ(LiesLauf(pfad, l, nullptr), LaufStand::Gelesen);
    EXPECT_EQ(l.schritt, 6);
    ablage.Beenden();
    EXPECT_EQ(LiesLauf(pfad, l, nullptr), LaufStand::Keiner);
    EXPECT_FALSE(QFile::exists(pfad));
}
