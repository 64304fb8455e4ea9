// The payment dialog on the demo installation with a real main window and till screen: the
// payment service is the program's own (ZahlDialogDienst), every other service one of the
// shared doubles, all writing into one log. The clock is a manual one, so the terminal's waits never sleep.
#pragma once

#include "core/kb_dm.h"
#include "core/kb_hau.h"
#include "core/kb_kvardat.h"
#include "core/kb_steuer.h"
#include "core/lib2.h"
#include "demo_installation.h"
#include "support/installation.h"
#include "support/kas_doubles.h"
#include "support/kassen_tasten.h"
#include "support/programm_ende.h"
#include "support/temp_dir.h"
#include "system/clock.h"
#include "system/message_service.h"
#include "system/program.h"
#include "till/bildschirm/kb_kas.h"
#include "till/bildschirm/kb_zahl.h"
#include "till/kas_dienste.h"
#include "till/kas_tabellen.h"
#include "till/kas_verdrahtung.h"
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

using vdtest::BuchungsStand;
using Protokoll = vdtest::KasProtokoll;
using vdtest::TerminalDouble;

inline QString betrag(double v)
{
    return QLocale(QLocale::German).toString(v, 'f', 2);
}

class Zahlung : public ::testing::Test {
protected:
    vdtest::TempDir dir;
    vdsys::ScriptedMessageService boxes;
    std::unique_ptr<vdsys::ScopedMessageService> scoped;
    vdsys::ManualClock uhr { QDateTime(QDate(2024, 3, 5), QTime(10, 0)) };
    std::unique_ptr<vdsys::ScopedClock> uhrAktiv;
    Protokoll log;
    vdtest::KasDoubles doubles { log, 3 };
    KasDienste& dienste = doubles.dienste;
    TerminalDouble* terminal = nullptr;
    vdtest::Installation inst { dir.path() };
    std::unique_ptr<core::Tfokbhau>& hau = inst.hau;
    std::unique_ptr<core::TdmKasse>& dm = inst.dm;
    const QString &lokal = inst.lokal, &netz = inst.netz, &ordavia = inst.ordavia;

    void SetUp() override
    {
        vdsys::resetProgramEnd();
        boxes.setFailureHandler([](const QString& m) { ADD_FAILURE() << m.toStdString(); });
        scoped = std::make_unique<vdsys::ScopedMessageService>(boxes);
        uhrAktiv = std::make_unique<vdsys::ScopedClock>(uhr);
        ASSERT_TRUE(inst.Demo());
        dienste.zahlung = std::make_unique<ZahlDialogDienst>();
        doubles.druck->posAuslassen = true; // the lines of the receipt are not what these tests look at
        dienste.display = std::make_unique<vdtest::DisplayDouble>(log);
        dienste.lade = std::make_unique<vdtest::LadeDouble>(log);
        auto t = std::make_unique<TerminalDouble>(log, uhr);
        terminal = t.get();
        dienste.terminal = std::move(t);
        doubles.Einsetzen();
    }
    void TearDown() override
    {
        inst.Beenden();
        doubles.Aufheben();
        uhrAktiv.reset();
        vdsys::resetProgramEnd();
        core::SetzSprache(QString(), nullptr);
    }

    // Changes the settings record of the demo before the start.
    void einstellung(const std::function<void(xb::Table&)>& fn) { inst.Einstellungen(fn); }

    Tfokbkas* starte()
    {
        inst.Programm([](core::Tfokbhau& h, core::TdmKasse&) { VerdrahteKasse(h); });
        return fokbkas();
    }

    static void tippe(QWidget* ziel, const QString& text) { vdtest::Tippe(ziel, text); }
    // One line through the till's keys with the price typed.
    void zeile(Tfokbkas& k, const QString& preis) { vdtest::KassenZeile(k, "1", "10001", preis); }
    // The till with one line per price; the log holds only what TOTAL does from here on.
    Tfokbkas* beleg(const QStringList& preise)
    {
        Tfokbkas* k = starte();
        EXPECT_NE(k, nullptr);
        if (!k)
            return nullptr;
        for (const QString& p : preise)
            zeile(*k, p);
        log.zeilen.clear();
        return k;
    }

    // The next payment dialog runs the script (shown first); the result is the dialog's.
    void imDialog(std::function<void(Tfokbzahl&)> script)
    {
        boxes.handleDialog([script](QDialog& d) {
            auto* z = qobject_cast<Tfokbzahl*>(&d);
            EXPECT_NE(z, nullptr);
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
            if (p == "Gutschein")
                r->paGut->click();
            else if (p == "Bar")
                r->paBar->click();
            else
                QTest::keyClick(&d, Qt::Key_Escape);
            return d.result();
        });
    }

    static void gib(Tfokbzahl& z, const QString& text) { vdtest::Tippe(z.edGegeben, text); }
    static void enter(Tfokbzahl& z)
    {
        QTest::keyClick(z.edGegeben, Qt::Key_Return);
        QApplication::processEvents();
    }

    // The tender record now.
    QStringList belegt() const
    {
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
    // True when the printing double wrote the print with these arguments, more of them or not.
    bool gedruckt(const QString& druck) const
    {
        for (const QString& z : log.zeilen)
            if (z == druck || z.startsWith(druck + ' '))
                return true;
        return false;
    }
    QStringList meldungen() const
    {
        QStringList out;
        for (const auto& b : boxes.shown())
            if (b.kind != vdsys::BoxKind::Dialog)
                out << b.caption + ": " + b.text;
        return out;
    }
    // Writes tenders into the tender record before TOTAL (a receipt taken up again).
    void erfasst(const QList<QPair<QString, double>>& tender)
    {
        xb::Table& z = dm->tabZahl;
        if (z.isEmpty()) {
            z.append();
            z.post();
        }
        z.first();
        z.edit();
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
