// The report window over the posting engine's installation (buchung_fixture.h) with the
// till's real printing: the receipt printer is an in-memory port handed out by the printer
// port factory, the A4 report is written as a PDF by the report layer. Journal records are
// written by hand, so that every figure of the report can be computed by hand.
#pragma once

#include "closing/berichte/kb_bericht_rahmen.h"
#include "core/kb_bericht.h"
#include "core/kb_text.h"
#include "devices/memory_port.h"
#include "report/report.h"
#include "support/buchung_fixture.h"
#include "support/port_verweis.h"
#include "till/druck/kas_druck.h"
#include "till/kas_umfeld.h"
#include "xbase/codepage.h"

#include <QFile>
#include <map>

namespace berichttest {

using vdtest::PortVerweis;

// The A4 report: its preview writes the PDF file and keeps the layout.
class PdfBericht : public core::Bericht {
public:
    PdfBericht(QString datei, std::optional<rpt::Layout>& layout)
        : datei_(std::move(datei))
        , layout_(layout)
    {
    }
    void preview() override
    {
        // The variables as the program's preview sets them.
        core::Bericht::report().setVariable("TEMP", core::fokbhau()->VAR_TEMPPFAD);
        core::Bericht::report().setVariable("LOCAL", core::fokbhau()->VAR_LOKALPFAD);
        layout_ = report().printToPdf(datei_);
    }

private:
    QString datei_;
    std::optional<rpt::Layout>& layout_;
};

struct Bericht : buchtest::BuchungsUmgebung {
    dev::MemoryPort drucker;
    std::optional<rpt::Layout> layout;
    int portsGeoeffnet = 0;
    // The reports the world makes, by template (any other: the program's).
    std::map<QString, std::function<std::unique_ptr<core::Bericht>()>> berichte;
    // The reports' world: the program's tables, state and services, the main window's command
    // line, the reports above.
    const core::StartParameters parameter = hau->Parameter();
    closing::FestesAbschlussUmfeld welt { till::ProgrammUmfeld(), parameter };

    Bericht()
    {
        dienste.druck = std::make_unique<till::BonDruck>();
        hau->lKasseOpen = false;
        hau->ausgabeziel = core::Ausgabeziel { .normal = true, .bildschirm = false, .drucker = false };
        hau->VAR_GUTVW = false;
        Einstellung([](xb::Table& t) { t.setNumber("COMDRUCKER", 1); });
        till::SetzDruckerPortFabrik([this](int, qint32) {
            ++portsGeoeffnet;
            return std::make_unique<PortVerweis>(drucker);
        });
        berichte["Finanzbericht.rtm"]
            = [this] { return std::make_unique<PdfBericht>(dir.path() + "/finanz.pdf", layout); };
        welt.bericht = [this](const QString& vorlage) -> std::unique_ptr<core::Bericht> {
            const auto b = berichte.find(vorlage);
            return b != berichte.end() ? b->second() : std::make_unique<core::Bericht>();
        };
    }
    ~Bericht() { till::SetzDruckerPortFabrik({}); }

    till::BonDruck& Druck() { return static_cast<till::BonDruck&>(*dienste.druck); }

    void Einstellung(const std::function<void(xb::Table&)>& fn)
    {
        xb::Table& t = dm->tabVardat;
        t.first();
        t.edit();
        fn(t);
        t.post();
    }

    // The template of the program in the local folder, as the installation puts it there.
    void Vorlage()
    {
        QFile::remove(lokal + "Finanzbericht.rtm");
        ASSERT_TRUE(QFile::copy(":/demo/Finanzbericht.rtm", lokal + "Finanzbericht.rtm"));
    }

    // Runs the report window as the modal call does: activated, it runs and closes itself.
    // warnungen: the boxes the report is expected to show meanwhile.
    bool Starten(const QString& auswahl, int warnungen = 0)
    {
        boxen.handleDialog([](QDialog& d) {
            auto& w = dynamic_cast<closing::TBerichtDrucken&>(d);
            w.FormActivate();
            EXPECT_FALSE(w.isVisible());
            return w.result();
        });
        for (int i = 0; i < warnungen; ++i)
            boxen.expectWarning();
        return closing::BerichtStartenMitErgebnis(auswahl, welt);
    }

    // ---- journal records
    struct Pos {
        double beleg;
        QString art;
        double menge, vk, mwst;
        QString zeit;
        QString gru = "HW";
        double krab = 0, grab = 0, sbeleg = 0, rechnr = 0, lifnr = 0, gutnr = 0;
        QString kdnr = {};
        QString ahz = {};
        // Further fields of a line (the summary and journal reports): an empty isbn stands
        // for the goods group, an invalid dat for 05.03.2024.
        QString isbn = {};
        QString bez = {};
        QString persnr = {};
        QString mwstKz = {};
        QDate dat = {};
        double pp = 0;
        double erechnr = 0;
    };
    void Zeile(const Pos& p)
    {
        xb::Table& t = dm->tabTag;
        t.append();
        t.setNumber("BELEGNR", p.beleg);
        t.setString("ART", p.art);
        t.setString("GRU", p.gru);
        t.setString("ISBN", p.isbn.isEmpty() ? p.gru : p.isbn);
        t.setString("BEZ", p.bez);
        t.setString("PERSNR", p.persnr);
        t.setString("MWST", p.mwstKz);
        t.setNumber("PP", p.pp);
        t.setNumber("ERECHNR", p.erechnr);
        t.setNumber("MENGE", p.menge);
        t.setNumber("VK", p.vk);
        t.setNumber("MWSTSATZ", p.mwst);
        t.setNumber("KRAB", p.krab);
        t.setNumber("GRAB", p.grab);
        t.setNumber("SBELEGNR", p.sbeleg);
        t.setNumber("RECHNR", p.rechnr);
        t.setNumber("LIFNR", p.lifnr);
        t.setNumber("GUTNR", p.gutnr);
        t.setString("KDNR", p.kdnr);
        t.setString("AHZLFDNR", p.ahz);
        t.setDate("DAT", p.dat.isValid() ? p.dat : QDate(2024, 3, 5));
        t.setString("ZEIT", p.zeit);
        t.post();
    }
    void Geld(double beleg, const QString& art, const QString& kennz, double betrag, const QString& zeit,
        const QString& kst = {}, const QString& grund = {})
    {
        xb::Table& g = dm->tabGeld;
        g.append();
        g.setNumber("BELEGNR", beleg);
        g.setString("ART", art);
        g.setString("KENNZ", kennz);
        g.setNumber("BETRAG", betrag);
        g.setString("KST", kst);
        g.setString("GRUND", grund);
        g.setString("WKZ", "EUR");
        g.setDate("DAT", QDate(2024, 3, 5));
        g.setString("ZEIT", zeit);
        g.post();
    }
    void Anfang(double bar)
    {
        xb::Table& b = dm->tabBestand;
        b.first();
        if (b.isEmpty())
            b.append();
        else
            b.edit();
        b.setNumber("ABBAR", bar);
        b.post();
    }

    // The receipt header as the till prints it (header texts centred, an empty line).
    static QStringList Kopf()
    {
        return { "           Demo-Laden Vendaro", "             Marktstraße 1",
            "           12345 Musterstadt", "" };
    }
    // The bytes the printer gets for lines (code page of the printer, CR LF each).
    static QByteArray Bytes(const QStringList& zeilen)
    {
        QByteArray b;
        for (const QString& z : zeilen)
            b += xb::toCp1252(core::UmlauteNachOem(z)) + "\r\n";
        return b;
    }
    QStringList Meldungen() const
    {
        QStringList out;
        for (const auto& b : boxen.shown())
            if (b.kind != vdsys::BoxKind::Dialog)
                out << b.caption + ": " + b.text;
        return out;
    }
};

// A day with every section: two sales at 19 % and 7 %, a receipt cancelled by a storno, a
// voucher sold, an invoice written and one paid at the till, a payout, a deposit, a transfer
// of cash to the card balance, a cheque withdrawal and a counted difference.
inline void FinanzTag(Bericht& u)
{
    u.Anfang(100);
    u.Zeile({ 1, "Bon", 2, 9.99, 19, "09:00:00" });
    u.Zeile({ .beleg = 1, .art = "Bon", .menge = 1, .vk = 4.50, .mwst = 7, .zeit = "09:00:00", .krab = 10 });
    u.Zeile({ .beleg = 2,
        .art = "Bon",
        .menge = 1,
        .vk = 10,
        .mwst = 19,
        .zeit = "09:10:00",
        .grab = 10,
        .sbeleg = 3 });
    u.Zeile({ .beleg = 3,
        .art = "Bon",
        .menge = -1,
        .vk = 10,
        .mwst = 19,
        .zeit = "09:20:00",
        .grab = 10,
        .sbeleg = 2 });
    u.Zeile({ .beleg = 4,
        .art = "Bon",
        .menge = 1,
        .vk = 25,
        .mwst = 0,
        .zeit = "09:30:00",
        .gru = "GS",
        .gutnr = 4711 });
    for (double vk : { 50.0, 20.0 })
        u.Zeile({ .beleg = 5,
            .art = "Rechnung",
            .menge = 1,
            .vk = vk,
            .mwst = 19,
            .zeit = "09:40:00",
            .rechnr = 1001,
            .kdnr = "K100" });
    u.Zeile({ .beleg = 6,
        .art = "Rechbez",
        .menge = 1,
        .vk = 30,
        .mwst = 0,
        .zeit = "09:50:00",
        .rechnr = 900,
        .kdnr = "K7" });

    u.Geld(1, "Einnahme", "Bar", 30, "09:00:00");
    u.Geld(1, "Rueckgeld", "Bar", -5.97, "09:00:00");
    u.Geld(2, "Einnahme", "Karte", 9, "09:10:00");
    u.Geld(3, "Einnahme", "Karte", -9, "09:20:00");
    u.Geld(4, "Einnahme", "Bar", 25, "09:30:00");
    u.Geld(6, "Einnahme", "Bar", 30, "09:50:00");
    u.Geld(7, "Barausgabe", "Bar", -12.50, "10:00:00", {}, "Porto");
    u.Geld(8, "Einlage", "Bar", 50, "10:10:00");
    u.Geld(9, "Entnahme", "Bar", -20, "10:20:00", "UMBENT");
    u.Geld(10, "Einlage", "Karte", 20, "10:20:00", "UMBEIN");
    u.Geld(11, "Entnahme", "Scheck", -15, "10:30:00");
    u.Geld(12, "Differenz", "Bar", -0.50, "11:00:00");
}

} // namespace berichttest
