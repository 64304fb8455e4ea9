// The printing on the demo installation: the main window started, the receipt and journal
// tables created, a till screen (not shown) with an in-memory printer port, and helpers that
// set the print settings, write receipt lines and tenders, and turn port bytes into text.
#pragma once

#include "core/kb_berichtausgabe.h"
#include "core/kb_dm.h"
#include "core/kb_hau.h"
#include "core/kb_kvardat.h"
#include "core/kb_steuer.h"
#include "core/lib2.h"
#include "demo_installation.h"
#include "devices/memory_port.h"
#include "support/installation.h"
#include "support/kas_doubles.h"
#include "support/temp_dir.h"
#include "system/clock.h"
#include "system/message_service.h"
#include "system/program.h"
#include "till/bildschirm/kb_kas.h"
#include "till/druck/kas_druck.h"
#include "till/kas_dienste.h"
#include "till/kas_register.h"
#include "xbase/codepage.h"
#include "xbase/table.h"

#include <QDir>
#include <QLabel>
#include <QListWidget>
#include <gtest/gtest.h>

#include <memory>
#include <vector>

namespace drucktest {

using vdtest::BerichtDouble;

// Port bytes as text lines: CR LF ends a line; the bytes are read as code page 1252.
inline QStringList Zeilen(const QByteArray& bytes)
{
    // Splitting on CR LF leaves an empty last element when the bytes end with CR LF, which is then
    // dropped; for example "A\r\nB\r\n" gives "A", "B", "" and then "A", "B".
    QStringList out = xb::fromCp1252(bytes).split("\r\n");
    if (!out.isEmpty() && out.last().isEmpty())
        out.removeLast();
    return out;
}

// The encoding step that Zeilen reverses: text becomes code page 1252 bytes, the form compared
// against the port's output.
inline QByteArray Bytes(const QString& text)
{
    return xb::toCp1252(text);
}

// Fixture for the printing tests. SetUp installs the scripted message boxes, the fixed clock and
// the till services before the demo installation is started, then creates the temporary tables,
// the till screen with its memory port and the print settings. TearDown undoes this in reverse
// order.
class Druck : public ::testing::Test {
public: // table cases reach the fixture from their lambdas
    // Members are built in declaration order, so dir must come before inst, which is built from
    // dir.path(), and inst before the hau and dm references into it.
    vdtest::TempDir dir;
    vdsys::ScriptedMessageService boxen;
    std::unique_ptr<vdsys::ScopedMessageService> boxenAktiv;
    // A fixed clock keeps the date and time printed on the receipt the same on every run.
    vdsys::ManualClock uhr { QDateTime(QDate(2024, 3, 5), QTime(14, 7, 9)) };
    std::unique_ptr<vdsys::ScopedClock> uhrAktiv;
    till::KasDienste dienste;
    std::unique_ptr<till::ScopedKasDienste> diensteAktiv;
    vdtest::KasProtokoll display; // what the customer display was shown
    vdtest::TseStand tseStand; // the TSE calls (aufrufe)
    // Borrowed pointer; the double is owned by dienste.tse once SetUp moves it there.
    vdtest::TseDouble* tse = nullptr;
    vdtest::Installation inst { dir.path() };
    std::unique_ptr<core::Tfokbhau>& hau = inst.hau;
    std::unique_ptr<core::TdmKasse>& dm = inst.dm;
    std::unique_ptr<till::Tfokbkas> kasse;
    // Borrowed pointer; kasse->PrintPort owns the port, so it is valid only until kasse is reset.
    dev::MemoryPort* port = nullptr;
    till::BonDruck druck;
    BerichtDouble::Protokoll berichte;
    const QString &lokal = inst.lokal, &temp = inst.temp;

    void SetUp() override
    {
        vdsys::resetProgramEnd();
        boxenAktiv = std::make_unique<vdsys::ScopedMessageService>(boxen);
        // Any message box the script does not expect fails the current test.
        boxen.setFailureHandler([](const QString& m) { ADD_FAILURE() << m.toStdString(); });
        uhrAktiv = std::make_unique<vdsys::ScopedClock>(uhr);
        ASSERT_TRUE(inst.Demo());
        dienste.display = std::make_unique<vdtest::DisplayDouble>(display);
        auto t = std::make_unique<vdtest::TseDouble>(tseStand);
        t->revision = 1;
        t->offen = false;
        tse = t.get();
        dienste.tse = std::move(t);
        diensteAktiv = std::make_unique<till::ScopedKasDienste>(dienste);

        // The installation starts only after the message service, clock and till services are
        // installed.
        ASSERT_TRUE(inst.Starten(false));
        QDir().mkpath(temp);
        hau->VAR_TEMPPFAD = temp;
        hau->VAR_BEDNUMMER = "1";
        hau->VAR_PERSNAM = "Anna";
        // The Kasse and Zahlung temporary tables must exist before zeile or zahlung write into
        // them.
        ASSERT_EQ(till::TempTableErzeugen(*dm, *hau, "Kasse", dm->TempTable), till::TempErgebnis::Erzeugt);
        ASSERT_EQ(till::TempTableErzeugen(*dm, *hau, "Zahlung", dm->TempTable), till::TempErgebnis::Erzeugt);
        ASSERT_TRUE(till::KasRegErzeugen(*dm, *hau, false, "LOKAL"));

        kasse = std::make_unique<till::Tfokbkas>();
        auto p = std::make_unique<dev::MemoryPort>();
        port = p.get();
        ASSERT_TRUE(port->open());
        kasse->PrintPort = std::move(p);
        // Each report request records its parameters in berichte and gets a double that reads the
        // same data module.
        druck.SetzBerichtFabrik([this](const QHash<QString, QString>& parameter) {
            berichte.parameter << parameter;
            return std::make_unique<BerichtDouble>(berichte, *dm);
        });
        // A plain serial printer of 40 columns with no extra feeds.
        setze({ { "DRUCKONCL", "C" }, { "DRUTYP", "2" }, { "DRUSPALTEN", 40 }, { "DRUBLFANZ", 0 },
            { "DRULFANZ", 0 }, { "DRUBLF", "" }, { "IM300", false }, { "DISPTYP", "1" }, { "FILIALE", "" },
            { "BELEGNR", 17 }, { "KOZ1", "Demo-Laden" }, { "KOZ2", "" }, { "KOZ3", "" },
            { "FUZ1", "Danke" } });
    }

    void TearDown() override
    {
        // The till screen, and with it the port, is released before the installation shuts down;
        // the services go after that.
        kasse.reset();
        inst.Beenden();
        diensteAktiv.reset();
        vdsys::resetProgramEnd();
    }

    // ---- settings
    void setze(std::initializer_list<std::pair<const char*, QVariant>> werte)
    {
        vdtest::SetzeFelder(dm->tabVardat, werte);
    }
    // Writes one number into the first record of VardatTable, unlike setze, which writes to
    // tabVardat.
    void setzeVardat(const char* feld, double wert)
    {
        xb::Table& v = dm->VardatTable;
        v.first();
        v.edit();
        v.setNumber(feld, wert);
        v.post();
    }

    // ---- receipt lines
    struct Zeile {
        double menge = 1;
        double vk = 0;
        QString bez;
        // Defaults: VAT code "2", ISBN "X", quantity 1; fields left unset are written as empty or
        // zero.
        QString mwst = "2";
        QString gru;
        QString isbn = "X";
        double rabatt = 0;
        QString sokz;
        QString rabart;
        double rechnr = 0;
        double pp = 0;
        double gutnr = 0;
    };
    void zeile(const Zeile& z)
    {
        xb::Table& k = dm->tabKasse;
        k.append(); // the data module posts a new line at once
        // If append has already posted the new line, the table is back in browse mode and edit
        // reopens that line.
        if (k.state() == xb::Table::State::Browse)
            k.edit();
        k.setNumber("MENGE", z.menge);
        k.setNumber("VK", z.vk);
        k.setString("BEZ", z.bez);
        // The original text is set to the same text as the description.
        k.setString("ORGIBEZ", z.bez);
        k.setString("MWST", z.mwst);
        k.setString("GRU", z.gru);
        k.setString("ISBN", z.isbn);
        k.setNumber("RABATT", z.rabatt);
        k.setString("SOKZ", z.sokz);
        k.setString("RABART", z.rabart);
        k.setNumber("RECHNR", z.rechnr);
        k.setNumber("PP", z.pp);
        k.setNumber("GUTNR", z.gutnr);
        k.setNumber("LASTREV", 1);
        k.post();
    }
    void zeile(double menge, double vk, const QString& bez, const QString& mwst = "2",
        const QString& gru = {}, const QString& isbn = "X")
    {
        Zeile z;
        z.menge = menge;
        z.vk = vk;
        z.bez = bez;
        z.mwst = mwst;
        z.gru = gru;
        z.isbn = isbn;
        zeile(z);
    }
    // The tender record: slots in order, change tender and remaining total.
    void zahlung(const std::vector<std::pair<QString, double>>& tender, const QString& zurArt = "Bar",
        double betZurueck = 0)
    {
        xb::Table& z = dm->tabZahl;
        // The whole receipt has one tender record: the first call appends it, and later calls edit
        // the current record.
        if (z.isEmpty())
            z.append();
        else
            z.edit();
        // Slots are numbered from 1; slots past tender.size() keep whatever they held before.
        for (std::size_t i = 0; i < tender.size(); ++i) {
            const QString n = QString::number(i + 1);
            z.setString("ZAHLART" + n, tender[i].first);
            z.setNumber("BETRAG" + n, tender[i].second);
        }
        z.setString("ZAZURUECK", zurArt);
        z.setNumber("BETZURUECK", betZurueck);
        z.post();
    }
    // Sets only slot n of the tender record and leaves the other slots as they are.
    void zahlSlot(int n, const QString& art, double betrag)
    {
        xb::Table& z = dm->tabZahl;
        if (z.isEmpty())
            z.append();
        else
            z.edit();
        z.setString(QString("ZAHLART%1").arg(n), art);
        z.setNumber(QString("BETRAG%1").arg(n), betrag);
        z.post();
    }
    // The TSE protocol row of receipt belegNr, as the posting of that receipt leaves it: the
    // counter has moved on to the next number.
    void protZeile(double belegNr, const QString& qr, const QString& sig = "SIGNATUR",
        const QString& alg = "ecdsa", const QString& key = "PUBKEY")
    {
        // For receipt 41 the counter becomes 42, as the posting of receipt 41 would leave it.
        setze({ { "BELEGNR", belegNr + 1 } });
        xb::Table& p = dm->tabProt;
        p.append();
        p.setNumber("BELEGNR", belegNr);
        p.setString("TSETRID", "tx-1");
        p.setMemoText("QR", qr);
        p.setMemoText("SIG", sig);
        p.setMemoText("SIGALG", alg);
        p.setMemoText("PUBKEY", key);
        // An empty QR text marks the row as failed; any other text marks it as finished.
        p.setMemoText("STATUS", qr.isEmpty() ? "FEHLER" : "FINISHED");
        p.post();
    }
    void pos(int anzahl)
    {
        // The position count is set both in the receipt state and in the screen's label.
        kasse->beleg.nPos = anzahl;
        kasse->laPos->setText(QString::number(anzahl));
    }

    // Prints every line of kasse.dbf with "POS", as the till does line by line.
    void allePos()
    {
        xb::Table& k = dm->tabKasse;
        // Record numbers are collected first and each one is visited with goTo, so the loop does
        // not rely on where the cursor is after each print; the isEmpty check keeps an empty table
        // from yielding a record.
        std::vector<std::uint32_t> saetze;
        for (k.first(); !k.eof() && !k.isEmpty(); k.next())
            saetze.push_back(k.recNo());
        for (auto s : saetze) {
            k.goTo(s);
            EXPECT_TRUE(druck.MantelDruck("POS"));
        }
    }
    // The printer output decoded back into text lines.
    QStringList gedruckt() const { return Zeilen(port->bytes()); }
    // The lines of the screen's receipt preview list, without control bytes.
    QStringList vorschau() const
    {
        QStringList out;
        for (int i = 0; i < kasse->lbBonVor->count(); ++i)
            out << kasse->lbBonVor->item(i)->text();
        return out;
    }
    // Each message box shown so far, as "caption: text", for use in failure output.
    QStringList meldungen() const
    {
        QStringList out;
        for (const auto& b : boxen.shown())
            out << b.caption + ": " + b.text;
        return out;
    }
};

} // namespace drucktest
