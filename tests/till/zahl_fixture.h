// The payment dialog on the demo installation with a real main window and till screen: the
// payment service is the program's own (RichteKasDiensteEin), every other service a double
// that writes into one log. The clock is a manual one, so the terminal's waits never sleep.
#pragma once

#include "core/kb_dm.h"
#include "core/kb_hau.h"
#include "core/kb_kvardat.h"
#include "core/kb_steuer.h"
#include "core/lib2.h"
#include "demo_installation.h"
#include "support/programm_ende.h"
#include "support/temp_dir.h"
#include "system/clock.h"
#include "system/message_service.h"
#include "system/program.h"
#include "till/kas_dienste.h"
#include "till/kas_tabellen.h"
#include "till/kas_verdrahtung.h"
#include "till/kb_kas.h"
#include "till/kb_zahl.h"
#include "xbase/table.h"

#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <gtest/gtest.h>

#include <functional>
#include <stdexcept>
#include <vector>

namespace zahltest {

using namespace till;

// What the posting saw of the receipt tables when it was called.
struct BuchungsStand {
    // Change tender type as read from the first record of the tender table at posting time,
    // trimmed of padding.
    QString zaZurueck;
    double betZurueck = 0;
    double gutNrZur = 0;
    QStringList belegt; // "Bar 20,00" for every used slot, "Gutschein 40,00 #4711" with a number
    // Counted by walking the till table from its first row, so it is the number of rows on the
    // receipt when the posting ran.
    int kasseZeilen = 0;
    // True as soon as any row's ISBN field, trimmed, equals the marker text.
    bool wertminderung = false;
};

// Each double holds a reference to one Protokoll, so the fixture declares it before the services
// and it outlives them.
struct Protokoll {
    QStringList zeilen;
    // The receipt number handed out by VarNummer, by a successful KassBuchen and by a successful
    // finish of an open posting.
    double belegNr = 7;
    std::vector<BuchungsStand> buchungen;
    // What MantelDruck returns for every print code except POS, so a test can make printing fail.
    bool druckOk = true;
    bool buchungWirft = false; // the posting (and its finish) fails with an error and stays under way
    bool buchungOffen = false; // a posting failed and is not finished yet
    int abschluesse = 0; // finishes of an unfinished posting that succeeded
};

// Two decimals with German separators, for example 20 gives "20,00", matching the amounts written
// into the log and the snapshots.
inline QString betrag(double v)
{
    return QLocale(QLocale::German).toString(v, 'f', 2);
}

class TseDouble : public TseDienst {
public:
    // True only for the number last passed to StartTrans; before any start the stored -1 matches
    // no receipt number used here.
    bool HatTransaktion(double nr) override { return nr == gestartet_; }
    void StartTrans(const QString&, int, double nr) override { gestartet_ = nr; }
    int nRevCount() const override { return 3; }

private:
    double gestartet_ = -1;
};

class BuchungDouble : public BuchungsDienst {
public:
    explicit BuchungDouble(Protokoll& p)
        : p_(p)
    {
    }
    // Ignores its flag and always returns the current receipt number.
    double VarNummer(bool) override { return p_.belegNr; }
    double KassBuchen(const QString& code, const QString&) override
    {
        // Logged before the failure check, so a failed posting still appears in the log but adds
        // no snapshot to buchungen.
        p_.zeilen << QStringLiteral("KassBuchen ") + code;
        if (p_.buchungWirft) {
            p_.buchungOffen = true;
            throw std::runtime_error("Platte voll");
        }
        BuchungsStand s;
        core::TdmKasse* dm = core::dmKasse();
        xb::Table& z = dm->tabZahl;
        // Only the first tender record is read.
        z.first();
        s.zaZurueck = z.asString("ZAZURUECK").trimmed();
        s.betZurueck = z.asNumber("BETZURUECK");
        s.gutNrZur = z.asNumber("GUTNRZUR");
        // Empty slots are skipped: with BETRAG2 40, ZAHLART2 "Gutschein" and GUTNR2 4711 the entry
        // becomes "Gutschein 40,00 #4711"; a slot with GUTNR 0 gets no number.
        for (int n = 1; n <= kZahlSlots; ++n) {
            const double b = z.asNumber(QString("BETRAG%1").arg(n));
            if (b == 0)
                continue;
            QString t = z.asString(QString("ZAHLART%1").arg(n)).trimmed() + " " + betrag(b);
            if (const double g = z.asNumber(QString("GUTNR%1").arg(n)); g > 0)
                t += QString(" #%1").arg(g, 0, 'f', 0);
            s.belegt << t;
        }
        xb::Table& k = dm->tabKasse;
        // isEmpty is checked first so an empty table is not walked.
        for (k.first(); !k.isEmpty() && !k.eof(); k.next()) {
            ++s.kasseZeilen;
            s.wertminderung = s.wertminderung || k.asString("ISBN").trimmed() == "** Wertminderung **";
        }
        p_.buchungen.push_back(s);
        return p_.belegNr;
    }
    bool HatOffeneBuchung() override { return p_.buchungOffen; }
    // Returns 0 when nothing is open; while buchungWirft is still set it throws and buchungOffen
    // stays true, so a test must clear buchungWirft before the finish can succeed and count.
    double OffeneBuchungAbschliessen() override
    {
        if (!p_.buchungOffen)
            return 0;
        if (p_.buchungWirft)
            throw std::runtime_error("Platte voll");
        p_.buchungOffen = false;
        ++p_.abschluesse;
        return p_.belegNr;
    }

private:
    Protokoll& p_;
};

class DruckDouble : public BonDruckDienst {
public:
    explicit DruckDouble(Protokoll& p)
        : p_(p)
    {
    }
    using BonDruckDienst::MantelDruck;
    bool MantelDruck(const QString& code, const DruckArgs& a) override
    {
        if (code == QLatin1String("POS"))
            return true; // the lines of the receipt are not what these tests look at
        // Logged as the print code, with " ff" appended when the form feed flag is set.
        p_.zeilen << code + (a.lFF ? QStringLiteral(" ff") : QString());
        return p_.druckOk;
    }

private:
    Protokoll& p_;
};

class DisplayDouble : public DisplayDienst {
public:
    explicit DisplayDouble(Protokoll& p)
        : p_(p)
    {
    }
    void DispData(const QString& z1, const QString& z2) override
    {
        p_.zeilen << "Display [" + z1 + "][" + z2 + "]";
    }

private:
    Protokoll& p_;
};

class LadeDouble : public LadeDienst {
public:
    explicit LadeDouble(Protokoll& p)
        : p_(p)
    {
    }
    void OpenLade(bool s1, bool s2) override
    {
        // Logged as 0 or 1 per flag, for example "OpenLade 1 0".
        p_.zeilen << QString("OpenLade %1 %2").arg(int(s1)).arg(int(s2));
    }

private:
    Protokoll& p_;
};

// The card terminal: a link that is up or down, and a script of what happens how long after
// the payment was started (on the manual clock), played while the dialog waits.
class TerminalDouble : public TerminalDienst {
public:
    TerminalDouble(Protokoll& p, vdsys::ManualClock& uhr)
        : p_(p)
        , uhr_(uhr)
    {
        // An interval of 0 makes the script run on every pass of the event loop while the dialog
        // waits; times in the script are measured on the manual clock, so steps only become due
        // when a test advances it.
        timer_.setInterval(0);
        QObject::connect(&timer_, &QTimer::timeout, [this] { Spielen(); });
    }
    struct Schritt {
        // Milliseconds after ECZahlung at which the step is due; steps must be in ascending order,
        // since only the front step is checked.
        qint64 nachMs;
        std::function<void(TerminalDouble&, Tfokbkas&)> tun;
    };
    bool verbunden = false;
    bool wirft = false;
    // Counter the dialog can read through Lebenszeichen; confirmations, refusals and intermediate
    // states raise it, a lost link does not.
    qint64 lebenszeichen = 0;
    TerminalErgebnis ergebnis;
    bool abgebrochen = false; // the dialog gave the payment up
    std::vector<Schritt> schritte;
    QDateTime gestartet;

    bool Verbunden() const override { return verbunden; }
    // When wirft is set it throws before the result, the start time or the timer are touched;
    // otherwise the result is cleared and the script starts from now, while the steps themselves
    // stay as the test set them.
    void ECZahlung(double b) override
    {
        p_.zeilen << QStringLiteral("ECZahlung ") + betrag(b);
        if (wirft)
            throw std::runtime_error("Schnittstelle nicht bereit");
        ergebnis = {};
        abgebrochen = false;
        gestartet = uhr_.now();
        timer_.start();
    }
    TerminalErgebnis Ergebnis() const override { return ergebnis; }
    qint64 Lebenszeichen() const override { return lebenszeichen; }
    // Stopping the timer means no further steps play after the dialog gives up.
    void Abbrechen() override
    {
        p_.zeilen << QStringLiteral("ECAbbrechen");
        abgebrochen = true;
        timer_.stop();
    }
    void PortSchliessen() override { p_.zeilen << QStringLiteral("PortSchliessen"); }
    void PortOeffnen() override { p_.zeilen << QStringLiteral("PortOeffnen"); }

    // What the terminal reports: success, a refusal (with or without a reason), an
    // intermediate status, the link going down.
    static void Bestaetigt(TerminalDouble& t, Tfokbkas&)
    {
        t.ergebnis.art = TerminalErgebnis::Art::Bestaetigt;
        ++t.lebenszeichen;
    }
    static void Abgebrochen(TerminalDouble& t, Tfokbkas&)
    {
        // A refusal sets the result to Abgelehnt.
        t.ergebnis.art = TerminalErgebnis::Art::Abgelehnt;
        ++t.lebenszeichen;
    }
    static void Zwischenstatus(TerminalDouble& t, Tfokbkas&) { ++t.lebenszeichen; }
    // Only drops the link; the result and the counter stay as they were.
    static void Weg(TerminalDouble& t, Tfokbkas&) { t.verbunden = false; }

private:
    void Spielen()
    {
        Tfokbkas* k = fokbkas();
        // Without a till screen there is nothing to hand to the steps, so playback stops for good.
        if (!k) {
            timer_.stop();
            return;
        }
        const qint64 seit = gestartet.msecsTo(uhr_.now());
        // All due steps play in one pass: with steps at 0 and 500 ms and the clock advanced by 600
        // ms, both run in order.
        while (!schritte.empty() && schritte.front().nachMs <= seit) {
            // The step is copied and removed before it runs, so a step that adds to the script
            // does not invalidate the one running.
            Schritt s = schritte.front();
            schritte.erase(schritte.begin());
            s.tun(*this, *k);
        }
        if (schritte.empty())
            timer_.stop();
    }
    Protokoll& p_;
    vdsys::ManualClock& uhr_;
    QTimer timer_;
};

// Fixture members are destroyed in reverse order, so the services and the clock are still in place
// while the window and data module go away.
class Zahlung : public ::testing::Test {
protected:
    vdtest::TempDir dir;
    vdsys::ScriptedMessageService boxes;
    std::unique_ptr<vdsys::ScopedMessageService> scoped;
    vdsys::ManualClock uhr { QDateTime(QDate(2024, 3, 5), QTime(10, 0)) };
    std::unique_ptr<vdsys::ScopedClock> uhrAktiv;
    Protokoll log;
    KasDienste dienste;
    TerminalDouble* terminal = nullptr;
    std::unique_ptr<ScopedKasDienste> scopedDienste;
    std::unique_ptr<core::Tfokbhau> hau;
    std::unique_ptr<core::TdmKasse> dm;
    QString lokal, netz, ordavia;

    void SetUp() override
    {
        vdsys::resetProgramEnd();
        // Any failure the scripted message service reports becomes a failure of the running test.
        boxes.setFailureHandler([](const QString& m) { ADD_FAILURE() << m.toStdString(); });
        scoped = std::make_unique<vdsys::ScopedMessageService>(boxes);
        uhrAktiv = std::make_unique<vdsys::ScopedClock>(uhr);
        QString fehler;
        // ASSERT leaves SetUp at once when the demo cannot be written, with the error text.
        ASSERT_TRUE(demo::SchreibeDemo(dir.path(), true, &fehler)) << fehler.toStdString();
        lokal = dir.path() + "/local/";
        netz = dir.path() + "/netz/";
        ordavia = dir.path() + "/ordavia/";
        // The doubles are assigned after this call so that they replace what it installed; the
        // payment service is left as installed.
        RichteKasDiensteEin(dienste);
        dienste.tse = std::make_unique<TseDouble>();
        dienste.buchung = std::make_unique<BuchungDouble>(log);
        dienste.druck = std::make_unique<DruckDouble>(log);
        dienste.display = std::make_unique<DisplayDouble>(log);
        dienste.lade = std::make_unique<LadeDouble>(log);
        auto t = std::make_unique<TerminalDouble>(log, uhr);
        // Raw pointer for tests to script the terminal; ownership stays with the service set.
        terminal = t.get();
        dienste.terminal = std::move(t);
        // The service set is only activated once every double is in place.
        scopedDienste = std::make_unique<ScopedKasDienste>(dienste);
    }
    void TearDown() override
    {
        // The program is shut down while the scoped services and clock are still active, so the
        // doubles see the shutdown.
        vdtest::ProgrammBeenden(hau, dm);
        scopedDienste.reset();
        uhrAktiv.reset();
        vdsys::resetProgramEnd();
        // Resets the language setting so the next test starts from the default.
        core::SetzSprache(QString(), nullptr);
    }

    // Changes the settings record of the demo before the start.
    void einstellung(const std::function<void(xb::Table&)>& fn)
    {
        // Edits the first record of the settings table in the local directory; it has to run
        // before starte, which reads the settings.
        xb::Table kv;
        kv.setDatabaseName(lokal);
        kv.setTableName("KVARDAT.DBF");
        kv.open();
        kv.first();
        kv.edit();
        fn(kv);
        kv.post();
        kv.close();
    }

    Tfokbkas* starte()
    {
        // Starts with the local, network and ordavia directories and the argument "1".
        hau = std::make_unique<core::Tfokbhau>(
            core::StartParameters::fromArguments({ lokal, netz, ordavia, "1" }));
        dm = std::make_unique<core::TdmKasse>();
        // The data module is registered before the menu and till are wired.
        core::SetzDmKasse(dm.get());
        hau->lAppAlreadyStarted = false;
        core::VerdrahteMenue(*hau);
        VerdrahteKasse(*hau);
        hau->show();
        hau->activateWindow();
        QApplication::processEvents();
        // May return nullptr if no till screen opened.
        return fokbkas();
    }

    static void tippe(QWidget* ziel, const QString& text)
    {
        // Selecting all first makes the typed text replace what the field holds instead of
        // appending.
        if (auto* e = qobject_cast<QLineEdit*>(ziel))
            e->selectAll();
        QTest::keyClicks(ziel, text);
    }
    // One line through the till's keys with the price typed.
    void zeile(Tfokbkas& k, const QString& preis)
    {
        // A failed ASSERT leaves only this helper, so the caller goes on unless it checks for
        // fatal failures.
        ASSERT_EQ(QApplication::focusWidget(), k.EditMenge);
        tippe(k.EditMenge, "1");
        QTest::keyClick(k.EditMenge, Qt::Key_Return);
        ASSERT_EQ(QApplication::focusWidget(), k.EditArtWg);
        // Every line uses article 10001; only the typed price differs.
        tippe(k.EditArtWg, "10001");
        QTest::keyClick(k.EditArtWg, Qt::Key_Return);
        ASSERT_EQ(QApplication::focusWidget(), k.EditVk);
        tippe(k.EditVk, preis);
        QTest::keyClick(k.EditVk, Qt::Key_Return);
        QApplication::processEvents();
    }
    // The till with one line per price; the log holds only what TOTAL does from here on.
    Tfokbkas* beleg(const QStringList& preise)
    {
        Tfokbkas* k = starte();
        // EXPECT and an early return, because ASSERT cannot be used in a function that returns a
        // pointer.
        EXPECT_NE(k, nullptr);
        if (!k)
            return nullptr;
        for (const QString& p : preise)
            zeile(*k, p);
        // Only the log lines are cleared; snapshots and counters in the log keep their values.
        log.zeilen.clear();
        return k;
    }

    // The next payment dialog runs the script (shown first); the result is the dialog's.
    void imDialog(std::function<void(Tfokbzahl&)> script)
    {
        boxes.handleDialog([script](QDialog& d) {
            auto* z = qobject_cast<Tfokbzahl*>(&d);
            EXPECT_NE(z, nullptr);
            // Anything other than the payment dialog counts as rejected.
            if (!z)
                return int(QDialog::Rejected);
            d.show();
            QApplication::processEvents();
            script(*z);
            d.hide();
            // The window system hands the activation back to the main window.
            if (QWidget* h = core::fokbhau())
                h->activateWindow();
            QApplication::processEvents();
            // The dialog's own result after the script, so a script that never accepts or rejects
            // it yields whatever result the dialog holds.
            return d.result();
        });
    }
    // The next change dialog: a click on one of its panels, or Escape.
    void rueckgabe(const char* panel)
    {
        const QString p = QString::fromLatin1(panel);
        boxes.handleDialog([p](QDialog& d) {
            auto* r = qobject_cast<TfokbRZArt*>(&d);
            EXPECT_NE(r, nullptr);
            if (!r)
                return int(QDialog::Rejected);
            EXPECT_EQ(d.windowTitle(), "Rückgabe - Zahlungsart auswählen");
            // Any panel name other than "Gutschein" or "Bar" closes the dialog with Escape.
            if (p == "Gutschein")
                r->paGut->click();
            else if (p == "Bar")
                r->paBar->click();
            else
                QTest::keyClick(&d, Qt::Key_Escape);
            return d.result();
        });
    }

    // Replaces the given amount instead of appending to it.
    static void gib(Tfokbzahl& z, const QString& text) { tippe(z.edGegeben, text); }
    static void enter(Tfokbzahl& z)
    {
        QTest::keyClick(z.edGegeben, Qt::Key_Return);
        QApplication::processEvents();
    }

    // The tender record now.
    QStringList belegt() const
    {
        // Same reading as the posting snapshot, but without voucher numbers.
        QStringList out;
        xb::Table& z = dm->tabZahl;
        z.first();
        for (int n = 1; n <= kZahlSlots; ++n) {
            const double b = z.asNumber(QString("BETRAG%1").arg(n));
            if (b != 0)
                out << z.asString(QString("ZAHLART%1").arg(n)).trimmed() + " " + betrag(b);
        }
        return out;
    }
    int zeilen() const
    {
        int n = 0;
        xb::Table& t = dm->tabKasse;
        for (t.first(); !t.isEmpty() && !t.eof(); t.next())
            ++n;
        return n;
    }
    int wertminderungen() const
    {
        int n = 0;
        xb::Table& t = dm->tabKasse;
        for (t.first(); !t.isEmpty() && !t.eof(); t.next())
            n += t.asString("ISBN").trimmed() == "** Wertminderung **";
        return n;
    }
    QStringList meldungen() const
    {
        QStringList out;
        // Dialogs are skipped; each other box becomes "caption: text".
        for (const auto& b : boxes.shown())
            if (b.kind != vdsys::BoxKind::Dialog)
                out << b.caption + ": " + b.text;
        return out;
    }
    // Writes tenders into the tender record before TOTAL (a receipt taken up again).
    void erfasst(const QList<QPair<QString, double>>& tender)
    {
        xb::Table& z = dm->tabZahl;
        // An empty tender table first gets a blank record so there is a first record to edit.
        if (z.isEmpty()) {
            z.append();
            z.post();
        }
        z.first();
        z.edit();
        // Tenders fill the slots from 1 in list order; slots after the last given tender keep
        // their values.
        int n = 1;
        for (const auto& t : tender) {
            z.setString(QString("ZAHLART%1").arg(n), t.first);
            z.setNumber(QString("BETRAG%1").arg(n), t.second);
            ++n;
        }
        z.post();
    }
};

} // namespace zahltest
