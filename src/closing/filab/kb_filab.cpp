#include "closing/filab/kb_filab.h"

#include "closing/abschluss/kb_kaabmenu.h"
#include "closing/buero/kb_kassbestand.h"
#include "core/kb_dateien.h"
#include "core/kb_dm.h"
#include "core/kb_fenster.h"
#include "core/kb_hau.h"
#include "core/kb_tabhilfen.h"
#include "core/lib2.h"
#include "system/clock.h"
#include "system/config.h"
#include "system/message_service.h"
#include "till/buchung/kas_buchung_lauf.h"
#include "till/ordavia/kas_ordavia.h"
#include "xbase/error.h"
#include "xbase/file_io.h"
#include "xbase/file_names.h"
#include "xbase/table.h"

#include <QAction>
#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QInputDialog>
#include <QLabel>
#include <QListWidget>
#include <QProgressBar>
#include <QPushButton>
#include <QRegularExpression>
#include <QVBoxLayout>

#include <stdexcept>

namespace closing {

namespace {

const QString kTitel = QStringLiteral("Kassenabschluss - Filialen");
const QString kBoxTitel = QStringLiteral("Kassenabschluss Filialen");
const QString kArtikelexport = QStringLiteral("Artikelexport");

// The tables of the article export, each with its index and memo file.
const char* const kStammdaten[]
    = { "artikel", "artpreis", "variable", "vardat", "artbc", "artkalk", "arstaff", "araktion" };

QString MitTrenner(QString s)
{
    if (!s.isEmpty() && !s.endsWith(QLatin1Char('/')))
        s += QLatin1Char('/');
    return s;
}

// An error of one branch day: the run stops there.
struct TagFehler : std::runtime_error {
    explicit TagFehler(const QString& text)
        : std::runtime_error(text.toStdString())
    {
    }
};

// A folder given the Linux way: absolute, no drive letter, no backslash.
bool LinuxOrdner(const QString& o)
{
    static const QRegularExpression laufwerk(QStringLiteral("^[A-Za-z]:"));
    return !o.isEmpty() && o.startsWith(QLatin1Char('/')) && !o.contains(QLatin1Char('\\'))
        && !laufwerk.match(o).hasMatch();
}

// The file of folder named name in any case, empty when missing.
QString Datei(const QString& ordner, const QString& name)
{
    const QString n = xb::findFileNoCase(ordner, name);
    return n.isEmpty() ? QString() : ordner + n;
}

// The companion file of a table with another extension (".NSX", ".SMT"), any case.
QString Beidatei(const QString& ordner, const QString& dbf, const char* ext)
{
    return Datei(ordner, QFileInfo(dbf).completeBaseName() + QString::fromLatin1(ext));
}

void Entfernen(const QString& pfad)
{
    if (pfad.isEmpty())
        return;
    xb::io::fileSystem().remove(pfad, QFileInfo(pfad).fileName());
}

bool GleicherInhalt(const QString& a, const QString& b)
{
    QFile fa(a), fb(b);
    if (!fa.open(QIODevice::ReadOnly) || !fb.open(QIODevice::ReadOnly))
        return false;
    return fa.size() == fb.size() && fa.readAll() == fb.readAll();
}

// The four journal components and their files.
struct Journal {
    xb::Table* t;
    const char* praefix;
};

std::vector<Journal> JournalTabellen(core::TdmKasse& dm)
{
    return { { &dm.tabTag, "POS_" }, { &dm.tabGeld, "GELDEA_" }, { &dm.tabProt, "PROT_" },
        { &dm.tabBestand, "BESTAND_" } };
}

// Ordavia's tables (alias "Auftrag") pointed to the folder and opened again, those that were
// open before and the turnover table; an engine error is thrown as TagFehler.
void OrdaviaUmbinden(core::TdmKasse& dm, const QString& ordner)
{
    if (!QFileInfo(ordner).isDir() || Datei(ordner, QStringLiteral("UMSATZ.DBF")).isEmpty())
        throw TagFehler(
            QStringLiteral("Im Ordner %1 liegt keine Ordavia-Datenbank (UMSATZ.DBF fehlt).").arg(ordner));
    std::vector<xb::Table*> wieder;
    for (xb::Table* t : dm.Tabellen())
        if (t->databaseName().compare(QLatin1String("Auftrag"), Qt::CaseInsensitive) == 0) {
            if (t->active() || t == &dm.UmsTable)
                wieder.push_back(t);
            t->close();
        }
    core::TdmKasse::SetzDatenbankOrdner(QStringLiteral("Auftrag"), ordner);
    for (xb::Table* t : wieder) {
        // Every table that was open is needed again: one the mandant's database lacks stops the day.
        if (!QFileInfo::exists(t->filePath()) && xb::resolvePathNoCase(t->filePath()).isEmpty())
            throw TagFehler(
                QStringLiteral("In der Ordavia-Datenbank %1 fehlt %2.").arg(ordner, t->tableName()));
        try {
            t->open();
        } catch (const xb::XBaseError& e) {
            throw TagFehler(e.message());
        }
    }
}

} // namespace

// What every run shares: the button off, the label and log shown; all restored however the run
// ends. The till's cash account in KVARDAT is never changed (each day's transfer is given its
// mandant's account), so no interruption can leave it at a branch's.
struct TFilAb::Lauf {
    TFilAb& w;
    core::TdmKasse& dm;
    core::Laufzeitzustand& hau;
    QString ordner; // the branch folder

    Lauf(TFilAb& fenster, core::TdmKasse& d, core::Laufzeitzustand& h)
        : w(fenster)
        , dm(d)
        , hau(h)
    {
        w.Button1->setEnabled(false);
    }
    ~Lauf()
    {
        for (const Journal& j : JournalTabellen(dm))
            if (QFileInfo(j.t->filePath()).absolutePath() + QLatin1Char('/') == ordner)
                j.t->close();
        w.labInfo->hide();
        w.pb->setValue(w.pb->maximum());
        w.PBar->setValue(w.PBar->maximum());
        w.Button1->setEnabled(true);
    }

    // The common start: false after the box when the folder is wrong or nothing could be posted.
    bool Beginnen()
    {
        ordner = MitTrenner(w.Parameter(8));
        if (!ordner.contains(QLatin1Char('/')) || !LinuxOrdner(ordner) || !QFileInfo(ordner).isDir()) {
            core::Meldung(
                kBoxTitel, core::Uebersetze(QStringLiteral("Falsche Pfadangabe! Vorgang wird abgebrochen.")));
            ordner.clear();
            return false;
        }
        if (!(hau.VAR_AUFTRAG && hau.VAR_NETZ)) {
            core::Meldung(kBoxTitel,
                core::Uebersetze(
                    QStringLiteral("Ohne Auftragsanbindung im Netzwerkbetrieb werden keine Filialdaten "
                                   "gebucht. Vorgang wird abgebrochen.")));
            ordner.clear();
            return false;
        }
        if (!dm.tabVardat.active() && !core::OeffneTabellen({ &dm.tabVardat }, true))
            return false;
        dm.tabVardat.first();
        return true;
    }

    // The day files of the folder, in name order.
    QStringList Dateien() const { return xb::listFilesNoCase(ordner, QStringLiteral("POS_*.DBF")); }

    // Binds the four journal components to the day's files; false (with its log line) when one
    // is missing or cannot be read as a table: the day stays.
    bool Binden()
    {
        for (const Journal& j : JournalTabellen(dm))
            j.t->close();
        for (const QString& name : { w.cDbPos, w.cDbGeld, w.cDbBest, w.cDbProt })
            if (Datei(ordner, name).isEmpty()) {
                w.Log(QStringLiteral(" -> Unvollständige Filialdaten (%1 fehlt)").arg(name));
                return false;
            }
        const QString namen[] = { w.cDbPos, w.cDbGeld, w.cDbProt, w.cDbBest };
        const std::vector<Journal> tabellen = JournalTabellen(dm);
        for (std::size_t i = 0; i < tabellen.size(); ++i) {
            xb::Table& t = *tabellen[i].t;
            t.setDatabaseName(ordner);
            t.setTableName(xb::findFileNoCase(ordner, namen[i]));
            try {
                t.open();
                t.first();
            } catch (const xb::XBaseError& e) {
                for (const Journal& j : tabellen)
                    j.t->close();
                w.Log(QStringLiteral(" -> Unvollständige Filialdaten (%1: %2)").arg(namen[i], e.message()));
                return false;
            }
        }
        return true;
    }

    // The files of the day: table and index of the four, the memo file of PROT_.
    QStringList Tagesdateien() const
    {
        QStringList out;
        // An index or memo file is listed also without its table (a removal cut off between them).
        for (const QString& name : { w.cDbPos, w.cDbGeld, w.cDbBest, w.cDbProt }) {
            if (const QString dbf = Datei(ordner, name); !dbf.isEmpty())
                out << dbf;
            if (const QString nsx = Beidatei(ordner, name, ".NSX"); !nsx.isEmpty())
                out << nsx;
            if (name == w.cDbProt)
                if (const QString smt = Beidatei(ordner, name, ".SMT"); !smt.isEmpty())
                    out << smt;
        }
        return out;
    }

    // The record that a day is posted and its files are being removed: <POS_ name>.erledigt in
    // the branch folder, written before the first file goes and removed after the last. A run
    // cut off meanwhile finishes the removal at its next start (Aufraeumen), so that no file
    // of a posted day stays behind and no day is posted twice.
    QString Marke() const
    {
        return ordner + QFileInfo(w.cDbPos).completeBaseName() + QStringLiteral(".erledigt");
    }

    // The day's files in the order they are removed: POS_ last, its index before its table,
    // so that a day is listed by later runs until its last file is gone.
    QStringList ZumEntfernen() const
    {
        QStringList dateien = Tagesdateien(), pos;
        for (const QString& p : dateien)
            if (QFileInfo(p).fileName().startsWith(QLatin1String("POS_"), Qt::CaseInsensitive))
                pos.prepend(p);
        for (const QString& p : pos)
            dateien.removeAll(p);
        return dateien + pos;
    }

    // Removes the posted day's files, POS_ last (while it is there the day is still listed),
    // then its marks in the mandant's Ordavia folder aufOrdner (none when empty).
    void TagEntfernen(const QString& aufOrdner)
    {
        till::LaufSchreiben(Marke(), w.cDbPos.toUtf8());
        w.Umfeld().Punkt(w.cDbPos + QStringLiteral(": erledigt"));
        for (const QString& p : ZumEntfernen()) {
            Entfernen(p);
            w.Umfeld().Punkt(w.cDbPos + QStringLiteral(": entfernt ") + QFileInfo(p).fileName());
        }
        if (!aufOrdner.isEmpty())
            till::FilialMarkenEntfernen(hau, aufOrdner, w.cDbPos);
        till::LaufEntfernen(Marke());
    }

    // Finishes the removals that an earlier run left unfinished (its .erledigt records).
    void Aufraeumen(const std::function<QString(const QString& mandant)>& aufOrdner)
    {
        Markierte([&](const FilialDatei& teile) {
            TagEntfernen(aufOrdner(teile.mandant));
            w.Log(w.cDbPos + QStringLiteral(": gebucht, die restlichen Dateien wurden entfernt"));
        });
    }

    // Each day an earlier run marked as posted (its .erledigt record), with the window's names
    // set to that day.
    void Markierte(const std::function<void(const FilialDatei&)>& tun)
    {
        for (const QString& m : xb::listFilesNoCase(ordner, QStringLiteral("POS_*.erledigt"))) {
            const QString pos = QFileInfo(m).completeBaseName().toUpper() + QStringLiteral(".DBF");
            const std::optional<FilialDatei> teile = ZerlegeFilialDatei(pos);
            if (!teile)
                continue;
            w.cDbPos = pos;
            w.cDbGeld = Begleitdatei(pos, QStringLiteral("GELDEA_"));
            w.cDbBest = Begleitdatei(pos, QStringLiteral("BESTAND_"));
            w.cDbProt = Begleitdatei(pos, QStringLiteral("PROT_"));
            tun(*teile);
        }
    }

    // Moves the posted day's files into the FILAB archive (variant 7), each copied, read back
    // and only then deleted here, POS_ last, behind the day's .erledigt record; the record and
    // the day's marks in the Ordavia folder aufOrdner go when every file has gone. A file that
    // could not be moved stays, and so does the record: the next run moves the rest.
    bool TagVerschieben(const QString& aufOrdner)
    {
        till::LaufSchreiben(Marke(), w.cDbPos.toUtf8());
        const QString archiv = ArchivOrdner();
        bool alle = true;
        for (const QString& p : ZumEntfernen()) {
            const QString name = QFileInfo(p).fileName();
            if (core::DateiKopieren(ordner, archiv, name, name, true, false)
                && GleicherInhalt(p, archiv + name)) {
                // The copy's name on the disk before the original goes: a power cut must not
                // take both.
                xb::io::fileSystem().syncFolder(archiv, name);
                Entfernen(p);
            } else {
                alle = false;
                w.Log(
                    QStringLiteral(" -> %1 konnte nicht ins Archiv kopiert werden und bleibt im Filialordner")
                        .arg(name));
            }
        }
        if (!alle)
            return false;
        till::FilialMarkenEntfernen(hau, aufOrdner, w.cDbPos);
        till::LaufEntfernen(Marke());
        return true;
    }

    // The progress over the day files and the log, shown when a run begins.
    void Anzeigen(int anzahl)
    {
        w.pb->setRange(0, std::max(1, anzahl));
        w.pb->setValue(0);
        w.labInfo->show();
        w.lbInfo->show();
    }

    // The next day file: its four names set, the label and the log line; nothing (with the log
    // line "Ungültiger Dateiname") when the name has another form.
    std::optional<FilialDatei> TagBeginnen(const QString& datei)
    {
        w.pb->setValue(w.pb->value() + 1);
        w.cDbPos = datei.toUpper();
        w.cDbGeld = Begleitdatei(w.cDbPos, QStringLiteral("GELDEA_"));
        w.cDbBest = Begleitdatei(w.cDbPos, QStringLiteral("BESTAND_"));
        w.cDbProt = Begleitdatei(w.cDbPos, QStringLiteral("PROT_"));
        const std::optional<FilialDatei> teile = ZerlegeFilialDatei(datei);
        if (!teile) {
            w.Log(datei + QStringLiteral(": Ungültiger Dateiname"));
            QApplication::processEvents();
            return std::nullopt;
        }
        w.labInfo->setText(teile->mandant + QStringLiteral(", erstellt am: ")
            + teile->datum.toString(QStringLiteral("dd.MM.yyyy")));
        w.Log(w.labInfo->text() + QLatin1Char(':'));
        QApplication::processEvents();
        return teile;
    }

    // The FILAB archive of the current year (the archive of the till number "FILAB").
    QString ArchivOrdner()
    {
        hau.VAR_ABLPFAD = core::GibAblPfad(w.Umfeld().Parameter(), hau);
        hau.VAR_ABLPFADZS = QStringLiteral("/") + QString::number(vdsys::activeClock().now().date().year());
        const QString archiv = MitTrenner(QDir::cleanPath(hau.VAR_ABLPFAD + hau.VAR_ABLPFADZS));
        QDir().mkpath(archiv);
        return archiv;
    }

    // Copies every file of the day into the FILAB archive and reads each copy back; false (with
    // its log line) when one could not be copied: the day is then not posted and stays.
    bool Archivieren()
    {
        const QString archiv = ArchivOrdner();
        for (const QString& p : Tagesdateien()) {
            const QString name = QFileInfo(p).fileName();
            if (!core::DateiKopieren(ordner, archiv, name, name, true, false)
                || !GleicherInhalt(p, archiv + name)) {
                w.Log(QStringLiteral(
                    " -> %1 konnte nicht ins Archiv kopiert werden; der Tag wird nicht gebucht")
                          .arg(name));
                return false;
            }
        }
        // The copies' names on the disk before the day's files are posted and removed.
        xb::io::fileSystem().syncFolder(archiv, QStringLiteral("FILAB"));
        return true;
    }

    void Fortschritt(int position, int anzahl)
    {
        w.PBar->setMaximum(std::max(anzahl, 1));
        w.PBar->setValue(position);
    }

    // The turnover and stock of the bound day into the bound Ordavia tables.
    void Buchen()
    {
        w.PBar->setValue(0);
        till::BuchUmsatzFiliale(
            dm, hau, [this](int p, int n) { Fortschritt(p, n); }, w.Parameter);
        w.Log(QStringLiteral(" -> Umsätze gebucht"));
        w.Log(QStringLiteral(" -> Bestände gebucht"));
    }
};

TFilAb::TFilAb(QWidget* parent, const AbschlussUmfeld& u)
    : QDialog(parent)
    , u_(u)
{
    setObjectName(QStringLiteral("FilAb"));
    setWindowTitle(kTitel);
    auto* spalte = new QVBoxLayout(this);
    auto* knoepfe = new QHBoxLayout;
    Button1 = new QPushButton(QStringLiteral("Alle Filialen abschliessen"), this);
    Button1->setObjectName(QStringLiteral("Button1"));
    Button2 = new QPushButton(kArtikelexport, this);
    Button2->setObjectName(QStringLiteral("Button2"));
    knoepfe->addWidget(Button1);
    knoepfe->addWidget(Button2);
    knoepfe->addStretch();
    spalte->addLayout(knoepfe);
    labInfo = new QLabel(this);
    labInfo->setObjectName(QStringLiteral("labInfo"));
    labInfo->hide();
    spalte->addWidget(labInfo);
    pb = new QProgressBar(this);
    pb->setObjectName(QStringLiteral("pb"));
    spalte->addWidget(pb);
    PBar = new QProgressBar(this);
    PBar->setObjectName(QStringLiteral("PBar"));
    spalte->addWidget(PBar);
    lbInfo = new QListWidget(this);
    lbInfo->setObjectName(QStringLiteral("lbInfo"));
    lbInfo->setMinimumHeight(260);
    lbInfo->hide();
    spalte->addWidget(lbInfo, 1);
    bergabeparameterTEST1 = new QAction(QStringLiteral("Übergabeparameter TEST"), this);
    bergabeparameterTEST1->setObjectName(QStringLiteral("bergabeparameterTEST1"));
    addAction(bergabeparameterTEST1);
    setContextMenuPolicy(Qt::ActionsContextMenu);
    // Room for the log from the start: it is shown when a run begins.
    setMinimumSize(600, 420);

    connect(Button1, &QPushButton::clicked, this, [this] { Button1Click(); });
    connect(Button2, &QPushButton::clicked, this, [this] { Button2Click(); });
    connect(bergabeparameterTEST1, &QAction::triggered, this, [this] { bergabeparameterTEST1Click(); });

    mandanten = MandantenLesen(vdsys::activeConfig(), &mandantenFehler);
    Button2->setVisible(u_.Dm() && core::IstVersion(7));
    Kassenbuch = [this](const QString& ordner) { return KaAbMenu().Akt2Kb(true, ordner, nKasKonto); };
    Parameter = [this](int n) { return u_.Parameter().at(n); };
    FensterSkalieren(this);
}

void TFilAb::showEvent(QShowEvent* e)
{
    QDialog::showEvent(e);
    if (!gezeigt_) {
        gezeigt_ = true;
        core::FormUebersetzen(this);
    }
}

void TFilAb::Log(const QString& text)
{
    lbInfo->addItem(text);
    lbInfo->scrollToBottom();
}

QString TFilAb::GibAufMandVz(const QString& cMandName) const
{
    const FilAbMandant* m = SucheMandant(mandanten, cMandName);
    // Ordavia's root folder: parameter 3, else the one the start-up took from the settings.
    QString wurzel = Parameter(3);
    if (wurzel.trimmed().isEmpty())
        if (core::Laufzeitzustand* h = u_.Zustand())
            wurzel = h->VAR_AUFPFAD;
    if (!m || wurzel.trimmed().isEmpty())
        return {};
    return MitTrenner(MitTrenner(wurzel) + m->aufOrdner) + QStringLiteral("daten/");
}

QString TFilAb::GibKbMandVz(const QString& cMandName) const
{
    const FilAbMandant* m = SucheMandant(mandanten, cMandName);
    return m ? MitTrenner(m->kbOrdner) : QString();
}

void TFilAb::SetzKasKonto(const QString& cMandName)
{
    const FilAbMandant* m = SucheMandant(mandanten, cMandName);
    if (m)
        nKasKonto = m->kasKonto;
    else
        nKasKonto.reset();
}

void TFilAb::Button1Click()
{
    if (core::IstVersion(7))
        FilialenUebernehmen();
    else
        FilialenAbschliessen();
}

void TFilAb::FilialenAbschliessen()
{
    core::TdmKasse* dm = u_.Dm();
    core::Laufzeitzustand* h = u_.Zustand();
    if (!dm || !h)
        return;
    Lauf lauf(*this, *dm, *h);
    if (!lauf.Beginnen())
        return;
    for (const QString& f : mandantenFehler)
        Log(QStringLiteral("Mandantentabelle: ") + f);
    try {
        lauf.Aufraeumen([this](const QString& mandant) { return GibAufMandVz(mandant); });
    } catch (const std::exception& e) {
        const QString text = QString::fromUtf8(e.what());
        Log(QStringLiteral(" -> Fehler: ") + text);
        core::Meldung(kBoxTitel,
            cDbPos + QStringLiteral(": ") + text
                + QStringLiteral(
                    "\nDer Vorgang wird abgebrochen; die Dateien dieses Tages bleiben im Filialordner."));
        return;
    }
    const QStringList dateien = lauf.Dateien();
    lauf.Anzeigen(int(dateien.size()));
    for (const QString& datei : dateien) {
        const std::optional<FilialDatei> teile = lauf.TagBeginnen(datei);
        if (!teile)
            continue;
        const QString aufOrdner = GibAufMandVz(teile->mandant);
        const QString kbOrdner = GibKbMandVz(teile->mandant);
        if (aufOrdner.isEmpty() || kbOrdner.isEmpty()) {
            Log(QStringLiteral("Ungültiger oder Unbekannter Mandant"));
            continue;
        }
        // A copy of the day in the FILAB archive first: the branch files are deleted after the
        // posting, and the day must stay on record.
        if (!lauf.Archivieren())
            continue;
        u_.Punkt(cDbPos + QStringLiteral(": archiviert"));
        if (!lauf.Binden())
            continue;
        try {
            SetzKasKonto(teile->mandant);
            OrdaviaUmbinden(*dm, aufOrdner);
            lauf.Buchen();
            u_.Punkt(cDbPos + QStringLiteral(": gebucht"));
            dm->tabVardat.first();
            const QString fibu = dm->tabVardat.asString(QStringLiteral("FIBUPFAD")).trimmed();
            if (fibu.isEmpty() || !Kassenbuch(KassenbuchOrdnerFiliale(fibu, kbOrdner)))
                throw TagFehler(QStringLiteral("Die Kassenbucheinträge konnten nicht gebucht werden."));
            Log(QStringLiteral(" -> Kassenbucheinträge gebucht"));
            u_.Punkt(cDbPos + QStringLiteral(": Kassenbuch"));
            // The transfer bound the current day again; the branch day's files are free.
            for (const Journal& j : JournalTabellen(*dm))
                if (QFileInfo(j.t->filePath()).absolutePath() + QLatin1Char('/') == lauf.ordner)
                    j.t->close();
            lauf.TagEntfernen(aufOrdner);
        } catch (const std::exception& e) {
            const QString text = QString::fromUtf8(e.what());
            Log(QStringLiteral(" -> Fehler: ") + text);
            core::Meldung(kBoxTitel,
                labInfo->text() + QStringLiteral(": ") + text
                    + QStringLiteral(
                        "\nDer Vorgang wird abgebrochen; die Dateien dieses Tages bleiben im Filialordner."));
            return;
        }
        QApplication::processEvents();
    }
    core::Meldung(windowTitle(), core::Uebersetze(QStringLiteral("Alle Filialdaten wurde verarbeitet")));
}

void TFilAb::FilialenUebernehmen()
{
    core::TdmKasse* dm = u_.Dm();
    core::Laufzeitzustand* h = u_.Zustand();
    if (!dm || !h)
        return;
    Lauf lauf(*this, *dm, *h);
    if (!lauf.Beginnen())
        return;
    // Days an earlier run posted but did not move completely: the rest of their files first.
    try {
        lauf.Markierte([&](const FilialDatei&) {
            if (lauf.TagVerschieben(MitTrenner(h->VAR_AUFPFAD) + QStringLiteral("daten/")))
                Log(cDbPos
                    + QStringLiteral(": gebucht, die restlichen Dateien wurden ins Archiv verschoben"));
        });
    } catch (const std::exception& e) {
        const QString text = QString::fromUtf8(e.what());
        Log(QStringLiteral(" -> Fehler: ") + text);
        core::Meldung(kBoxTitel,
            cDbPos + QStringLiteral(": ") + text
                + QStringLiteral(
                    "\nDer Vorgang wird abgebrochen; die Dateien dieses Tages bleiben im Filialordner."));
        return;
    }
    const QStringList dateien = lauf.Dateien();
    lauf.Anzeigen(int(dateien.size()));
    for (const QString& datei : dateien) {
        const std::optional<FilialDatei> teile = lauf.TagBeginnen(datei);
        if (!teile)
            continue;
        if (QFileInfo::exists(lauf.Marke())) {
            Log(QStringLiteral(" -> gebucht; die restlichen Dateien bleiben im Filialordner"));
            continue;
        }
        if (!lauf.Binden())
            continue;
        try {
            try {
                OrdaviaUmbinden(*dm, MitTrenner(h->VAR_AUFPFAD) + QStringLiteral("daten/"));
            } catch (const TagFehler& e) {
                // The day is not posted: its files stay for a later run.
                core::Meldung(QStringLiteral("FEHLER"),
                    QStringLiteral("Die Datenbanken konnten nicht geöffnet werden:\n")
                        + QString::fromUtf8(e.what()));
                Log(QStringLiteral(" -> nicht gebucht, die Dateien bleiben im Filialordner"));
                for (const Journal& j : JournalTabellen(*dm))
                    j.t->close();
                continue;
            }
            lauf.Buchen();
            for (const Journal& j : JournalTabellen(*dm))
                j.t->close();
            lauf.TagVerschieben(MitTrenner(h->VAR_AUFPFAD) + QStringLiteral("daten/"));
        } catch (const std::exception& e) {
            const QString text = QString::fromUtf8(e.what());
            Log(QStringLiteral(" -> Fehler: ") + text);
            core::Meldung(kBoxTitel,
                labInfo->text() + QStringLiteral(": ") + text
                    + QStringLiteral(
                        "\nDer Vorgang wird abgebrochen; die Dateien dieses Tages bleiben im Filialordner."));
            return;
        }
        QApplication::processEvents();
    }
    core::Meldung(windowTitle(), core::Uebersetze(QStringLiteral("Alle Filialdaten wurde verarbeitet")));
}

void TFilAb::Button2Click()
{
    core::Laufzeitzustand* h = u_.Zustand();
    if (!h)
        return;
    QInputDialog box(this);
    box.setWindowTitle(kArtikelexport);
    box.setLabelText(core::Uebersetze(QStringLiteral("Wohin sollen Die Artikeldatenbanken kopiert werden?")));
    box.setInputMode(QInputDialog::TextInput);
    box.setTextValue(vdsys::activeConfig().text(vdsys::Setting::FilabArticleExportFolder));
    if (vdsys::messages().runDialog(box, kArtikelexport) != QDialog::Accepted)
        return;
    const QString ziel = MitTrenner(box.textValue().trimmed());
    if (!LinuxOrdner(ziel) || !QDir().mkpath(ziel)) {
        core::Meldung(kArtikelexport,
            core::Uebersetze(QStringLiteral("Falsche Pfadangabe! Vorgang wird abgebrochen.")));
        return;
    }
    const QString quelle = MitTrenner(h->VAR_AUFPFAD) + QStringLiteral("daten/");
    pb->setRange(0, 8);
    pb->setValue(0);
    QStringList fehlt;
    for (const char* tabelle : kStammdaten) {
        // CopyAll: table, index and memo file, overwriting, without messages.
        for (const char* ext : { ".dbf", ".nsx", ".smt" }) {
            const QString name
                = xb::findFileNoCase(quelle, QString::fromLatin1(tabelle) + QString::fromLatin1(ext));
            if (name.isEmpty())
                continue;
            if (!core::DateiKopieren(quelle, ziel, name, name, true, false)
                || !GleicherInhalt(quelle + name, ziel + name))
                fehlt << name;
        }
        pb->setValue(pb->value() + 1);
        QApplication::processEvents();
    }
    if (fehlt.isEmpty())
        core::Meldung(kArtikelexport, core::Uebersetze(QStringLiteral("Die Stammdaten wurden exportiert")));
    else
        core::Meldung(kArtikelexport,
            QStringLiteral("Diese Dateien konnten nicht exportiert werden:\n")
                + fehlt.join(QLatin1Char('\n')));
    pb->setValue(0);
}

void TFilAb::bergabeparameterTEST1Click()
{
    QString text;
    for (int n = 1; n <= 8; ++n)
        text += QStringLiteral("(%1) ").arg(n) + Parameter(n) + QLatin1Char('\n');
    core::Meldung(QStringLiteral("Übergabeparameter"), text);
}

void FilAbZeigen(const AbschlussUmfeld& u)
{
    TFilAb fenster(core::fokbhau(), u);
    vdsys::messages().runDialog(fenster, kTitel);
}

} // namespace closing
