// A till with a small day (a sale of 11,90 in cash and a payout of 3,00 over an opening cash
// of 100,00: book cash 108,90), the real posting engine with a TSE double that also writes the
// TSE protocol row of each finished transaction, a double of the DSFinV-K service that holds
// what it accepted, and helpers to run the closing dialog through its widgets.
#pragma once

#include "abschluss_fixture.h"
#include "closing/abschluss/tagesabschluss.h"
#include "closing/buero/kb_abfrage.h"
#include "closing/buero/kb_sollist.h"
#include "core/start_parameters.h"
#include "gebuchter_tag.h"
#include "xbase/error.h"
#include "xbase/file_io.h"

#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QTest>

#include <map>

// Readable texts in test output.
inline void PrintTo(const QString& s, std::ostream* os)
{
    *os << '"' << s.toStdString() << '"';
}

namespace tagtest {

using namespace closing;

// The service: an accepted closing is held under its export id with a state.
struct TagesDouble : TagesDienst {
    QStringList aufrufe;
    bool anmeldenOk = true;
    bool sendenOk = true;
    bool erreichbar = true; // Nachfragen gets an answer
    QString zustand = "COMPLETED"; // state of each closing accepted
    std::map<QString, QString> gehalten;
    QString vorgabe;
    QString fehler;
    int gesendet = 0;

    bool Anmelden(const QString&, const QString&) override
    {
        aufrufe << "Anmelden";
        return anmeldenOk;
    }
    QString Senden(const AbschlussTexte&, const QString& nr) override
    {
        aufrufe << "Senden " + nr;
        if (!sendenOk) {
            fehler = "{\"error\": \"kaputt\"}";
            return {};
        }
        ++gesendet;
        const QString id = vorgabe.isEmpty() ? QString("exp-%1").arg(gesendet) : vorgabe;
        vorgabe.clear();
        gehalten[id] = zustand;
        return id;
    }
    QString Status(const QString& id) override
    {
        aufrufe << "Status";
        return gehalten.count(id) ? gehalten[id] : QString();
    }
    QString Inhalt(const QString&) override { return "{\"state\": \"ERROR\"}"; }
    void Loeschen(const QString& id) override { aufrufe << "Loeschen " + id; }
    void Vormerken(const QString&, const QString& id) override { aufrufe << "Vormerken " + id; }
    QString LetzterFehler() const override { return fehler; }
    void SetzLetzterFehler(const QString& t) override { fehler = t; }
    QString ClientId() const override { return "client-1"; }
    void SetzExportId(const QString& id) override { vorgabe = id; }
    Bekannt Nachfragen(const QString&, const QString&, const QString& id, QString& z) override
    {
        aufrufe << "Nachfragen";
        if (!erreichbar)
            return Bekannt::KeineAntwort;
        if (!gehalten.count(id))
            return Bekannt::Nein;
        z = gehalten[id];
        return Bekannt::Ja;
    }
    int Anzahl(const QString& anfang) const
    {
        int n = 0;
        for (const QString& a : aufrufe)
            n += a.startsWith(anfang);
        return n;
    }
};

// Files whose creation fails in folders that contain a text, over the file system in force.
class KopieFehler : public xb::io::FileSystem {
public:
    explicit KopieFehler(QString teil)
        : teil_(std::move(teil))
        , unter_(xb::io::fileSystem())
    {
        xb::io::setFileSystem(this);
    }
    ~KopieFehler() override { xb::io::setFileSystem(&unter_); }
    bool aktiv = true;
    std::unique_ptr<xb::io::File> open(const QString& p, const QString& l, bool c, bool t) override
    {
        if (aktiv && c && p.contains(teil_))
            throw xb::XBaseError(xb::ErrorKind::Io, l, "Datenträger voll");
        return unter_.open(p, l, c, t);
    }
    void rename(const QString& a, const QString& b, const QString& l) override { unter_.rename(a, b, l); }
    void remove(const QString& p, const QString& l) override { unter_.remove(p, l); }
    void syncFolder(const QString& f, const QString& l) override { unter_.syncFolder(f, l); }

private:
    QString teil_;
    xb::io::FileSystem& unter_;
};

struct Kasse : abtest::AbschlussUmgebung {
    TagesDouble dienst;
    std::unique_ptr<gebucht::TseProtokollAn> protokoll;
    // The command line of the main window (kept when Parameter() makes the window again).
    core::StartParameters parameter;
    // The closing's world: the program's tables, state and services, this command line and
    // the service double.
    FestesAbschlussUmfeld welt { till::ProgrammUmfeld(), parameter, dienst };
    QString aktuell, archiv;
    QStringList erledigt; // nachAbschluss calls

    explicit Kasse(const QStringList& weitereParameter = {}, bool kleinerTag = true)
        : abtest::AbschlussUmgebung(kleinerTag)
    {
        parameter = hau->Parameter();
        if (!weitereParameter.isEmpty())
            Parameter(weitereParameter);
        hau->VAR_ABLPFAD = hau->GibAblPfad();
        const QString ordner = hau->VAR_ABLPFAD + "DSFV_AB/";
        QDir().mkpath(ordner);
        xb::Table::createTable(ordner + "DSFV_AB.DBF", core::DsfvAbFelder(), core::DsfvAbTags());
        aktuell = hau->VAR_NETZPFAD + "1/aktuell/";
        archiv = hau->VAR_ABLPFAD + "2024/";
        anfang(100);
        // The TSE double's steps go into the day's PROT_ through the program's protocol
        // writer, so that the closing lists the difference booking as the real client leaves it.
        protokoll = std::make_unique<gebucht::TseProtokollAn>(*this);
    }
    // The main window again with these parameters after the first four, its state kept.
    void Parameter(const QStringList& weitere)
    {
        core::Laufzeitzustand z = *hau;
        hau.reset();
        hau = std::make_unique<core::Tfokbhau>(
            core::StartParameters::fromArguments(inst.Parameter() + weitere));
        static_cast<core::Laufzeitzustand&>(*hau) = z;
        parameter = hau->Parameter();
    }
    void anfang(double bar, double scheck = 0, double kredit = 0)
    {
        vdtest::SetzeFelder(
            dm->tabBestand, { { "ABBAR", bar }, { "ABSCHECK", scheck }, { "ABKREDIT", kredit } });
    }

    // The closing dialog: the counted cash typed and the button pressed; answer is the
    // answer to the question on a difference (none when no question is expected).
    // warnungen: warning boxes expected after the dialog's question.
    bool Schliessen(const QString& bar, std::optional<bool> antwort = std::nullopt, int warnungen = 0)
    {
        bool gezeigt = false;
        boxen.handleDialog([&](QDialog& d) {
            auto& w = static_cast<TSollIst&>(d);
            w.show();
            gezeigt = true;
            EXPECT_EQ(w.windowTitle(), "Vergleich zwischen Soll- und Istbestand");
            EXPECT_TRUE(w.edBarDm->text().isEmpty());
            QTest::keyClicks(w.edBarDm, bar);
            EXPECT_TRUE(w.btAbschluss->isVisible());
            QTest::mouseClick(w.btAbschluss, Qt::LeftButton);
            EXPECT_FALSE(w.isVisible()); // closed after the press, whatever the outcome
            EXPECT_TRUE(w.btAbschluss->isVisibleTo(&w));
            EXPECT_FALSE(w.GPBar->isVisibleTo(&w));
            return w.result();
        });
        if (antwort)
            boxen.handleDialog([a = *antwort](QDialog& d) {
                auto& f = static_cast<TAbfrageForm&>(d);
                f.show();
                EXPECT_EQ(f.Label1->text(), "Gezählter Bestand weicht vom Aktuellen Bestand ab! Fortfahren?");
                QTest::mouseClick(a ? f.btJa : f.btNein, Qt::LeftButton);
                return f.result();
            });
        for (int i = 0; i < warnungen; ++i)
            boxen.expectWarning();
        const bool ok = SollIstZeigen(welt, [this] { erledigt << "Abschließen"; });
        EXPECT_TRUE(gezeigt);
        return ok;
    }

    // The warning boxes shown (caption: text), without the dialogs.
    QStringList warnungen() const
    {
        QStringList out;
        for (const auto& b : boxen.shown())
            if (b.kind == vdsys::BoxKind::Warning)
                out << b.caption + ": " + b.text;
        return out;
    }
    QStringList Dateien(const QString& ordner) const
    {
        QStringList l = QDir(ordner).entryList(QDir::Files, QDir::Name);
        l.removeAll("ebelege.dbf");
        l.removeAll("ebelege.nsx");
        l.removeAll("EBELEGE.DBF");
        l.removeAll("EBELEGE.NSX");
        return l;
    }
    QString Stempel() const { return dm->tabTag.tableName().mid(QString("POS_1_").size(), 15); }
    bool LaufDa() const { return AbschlussLaufVorhanden(lokal); }
    // The current day's balances record: ABBAR|ABSCHECK|ABKREDIT|SBBAR|SBSCHECK|SBKREDIT.
    QString Bestaende()
    {
        return buchtest::BuchungsUmgebung::Felder(
            dm->tabBestand, { "ABBAR", "ABSCHECK", "ABKREDIT", "SBBAR", "SBSCHECK", "SBKREDIT" })
            .value(0);
    }
    // The money records of an archived day's GELDEA_ table.
    QStringList ArchivGeld(const QString& stempel)
    {
        xb::Table t;
        t.setDatabaseName(archiv);
        t.setTableName("GELDEA_1_" + stempel + ".dbf");
        t.open();
        QStringList l = Felder(t, { "BELEGNR", "ART", "KENNZ", "BETRAG" });
        t.close();
        return l;
    }
};

} // namespace tagtest
