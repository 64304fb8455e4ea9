// Receipt printing: the dispatcher, the line writer with its flow control, the printer port of
// the till, the line table of "L" mode with its template print, and the settings.
#include "till/druck/kas_druck.h"

#include "core/kb_bericht.h"
#include "core/kb_berichtausgabe.h"
#include "core/kb_dm.h"
#include "core/kb_kvardat.h"
#include "core/kb_tabhilfen.h"
#include "core/kb_text.h"
#include "core/kb_zeit.h"
#include "core/kb_zustand.h"
#include "core/lib2.h"
#include "devices/serial_port.h"
#include "system/clock.h"
#include "system/config.h"
#include "system/paths.h"
#include "till/druck/kas_druck_format.h"
#include "till/druck/kas_druck_intern.h"
#include "till/kas_register.h"
#include "till/kas_schirm.h"
#include "till/regeln/kas_regeln.h"
#include "xbase/codepage.h"
#include "xbase/edit_guard.h"
#include "xbase/error.h"
#include "xbase/table.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QSet>

namespace till {

using namespace drucktext;

namespace {

DruckerPortFabrik& portFabrik()
{
    static DruckerPortFabrik f;
    return f;
}

std::unique_ptr<dev::BytePort> StandardPort(int nummer, qint32 baud)
{
    dev::SerialSettings s;
    s.baudRate = baud;
    return std::make_unique<dev::SerialPort>(
        dev::comPortDeviceName(nummer, vdsys::activeConfig().text(vdsys::Setting::DevicesComFolder)), s);
}

QString S(const char* text)
{
    return core::Uebersetze(QString::fromUtf8(text));
}

const QString kFinanzDatei = QStringLiteral("_finanz.dbf");

// Appends the printer's bytes of a line to out: the umlauts replaced by core::UmlauteNachOem
// when umlaute, then code page 1252. A line of ASCII characters alone (nearly every line of a
// report) is its own bytes; any other line goes the whole way.
void DruckBytes(const QString& zeile, bool umlaute, QByteArray& out)
{
    const qsizetype von = out.size();
    out.resize(von + zeile.size());
    char* d = out.data() + von;
    for (const QChar c : zeile) {
        if (c.unicode() >= 0x80) {
            out.truncate(von);
            out += xb::toCp1252(umlaute ? core::UmlauteNachOem(zeile) : zeile);
            return;
        }
        *d++ = char(c.unicode());
    }
}

} // namespace

// ---------------------------------------------------------------- the till's port

void SetzDruckerPortFabrik(DruckerPortFabrik fabrik)
{
    portFabrik() = std::move(fabrik);
}

std::unique_ptr<dev::BytePort> OeffneDruckerPort(const KasUmfeld& umfeld)
{
    core::TdmKasse* dm = umfeld.Dm();
    if (!dm || !dm->tabVardat.active())
        return nullptr;
    core::Kvardat kv(dm->tabVardat);
    const int nummer = int(kv.COMDRUCKER());
    if (nummer <= 0)
        return nullptr;
    const qint32 baud = kv.DRUTYP().trimmed() == QLatin1String("6") ? 115200 : 9600;
    std::unique_ptr<dev::BytePort> port
        = portFabrik() ? portFabrik()(nummer, baud) : StandardPort(nummer, baud);
    if (!port || !port->open()) {
        if (!core::IstVersion(dm->VardatTable, 4))
            core::Meldung(S("Schnittstelle"), S("Fehler beim öffnen von ") + QStringLiteral("comdrucker"));
        return nullptr;
    }
    return port;
}

// ---------------------------------------------------------------- line entry

bool ZehntesMwstKz(xb::Table& kasse)
{
    if (!kasse.active() || kasse.isEmpty())
        return false;
    const std::uint32_t aktuell = kasse.recNo();
    const QString neu = kasse.asString(QStringLiteral("MWST")).trimmed();
    if (neu.isEmpty())
        return false;
    QSet<QString> andere;
    bool schonDa = false;
    for (kasse.first(); !kasse.eof(); kasse.next()) {
        if (kasse.recNo() == aktuell)
            continue;
        const QString kz = kasse.asString(QStringLiteral("MWST")).trimmed();
        if (kz.isEmpty())
            continue;
        if (kz == neu)
            schonDa = true;
        andere.insert(kz);
    }
    kasse.goTo(aktuell);
    return !schonDa && andere.size() >= kMwstSlots;
}

// ---------------------------------------------------------------- settings

BonDruck::Einstellungen BonDruck::Einstellungen::Lesen(core::TdmKasse* dm)
{
    Einstellungen e;
    if (!dm)
        return e;
    if (dm->tabVardat.active()) {
        if (dm->tabVardat.state() == xb::Table::State::Browse)
            dm->tabVardat.refresh();
        core::Kvardat kv(dm->tabVardat);
        e.druckoncl = kv.DRUCKONCL().trimmed();
        e.drutyp = kv.DRUTYP().trimmed();
        e.disptyp = kv.DISPTYP().trimmed();
        e.drublf = kv.DRUBLF();
        e.druspalten = int(kv.DRUSPALTEN());
        e.drublfanz = int(kv.DRUBLFANZ());
        e.drulfanz = int(kv.DRULFANZ());
        e.im300 = kv.IM300();
        e.koz = { kv.KOZ1(), kv.KOZ2(), kv.KOZ3(), kv.KOZ4(), kv.KOZ5(), kv.KOZ6(), kv.KOZ7() };
        e.fuz = { kv.FUZ1(), kv.FUZ2(), kv.FUZ3() };
        e.grabtext = kv.GRABTEXT();
        e.wkz1 = kv.WKZ1().trimmed();
        e.filiale = kv.FILIALE().trimmed();
        e.bankname = kv.BANKNAME();
        e.blz = kv.BLZ().trimmed();
        e.kto = kv.KTO().trimmed();
        e.bartext = kv.BARTEXT().trimmed();
        e.schecktext = kv.SCHECKTEXT().trimmed();
        e.kartetext = kv.KARTETEXT().trimmed();
        e.guttext = kv.GUTTEXT().trimmed();
        e.belegnr = kv.BELEGNR();
        e.inprogress = kv.INPROGRESS();
    }
    e.cModus = e.druckoncl == QLatin1String("C");
    e.lModus = e.druckoncl.toUpper() == QLatin1String("L");
    e.filialeGross = e.filiale.toUpper();
    xb::Table& v = dm->VardatTable;
    if (v.active() && !v.isEmpty()) {
        if (v.hasField(QStringLiteral("VERSION")))
            e.version = int(v.asNumber(QStringLiteral("VERSION")));
        if (v.hasField(QStringLiteral("MNKOMMA")))
            e.mnkomma = BegrenzeMengenNachkomma(v.asNumber(QStringLiteral("MNKOMMA")));
    }
    return e;
}

// ---------------------------------------------------------------- object

BonDruck::BonDruck(const KasUmfeld& umfeld)
    : u_(umfeld)
    , z_(std::make_unique<Zustand>())
    , berichtFabrik_([](const QHash<QString, QString>& parameter) -> std::unique_ptr<core::BerichtAusgabe> {
        auto b = std::make_unique<core::Bericht>();
        for (auto it = parameter.begin(); it != parameter.end(); ++it)
            b->setParameter(it.key(), it.value());
        return b;
    })
{
}

BonDruck::~BonDruck() = default;

const BonDruck::Einstellungen& BonDruck::E() const
{
    // Within a document the settings are read once; outside each call reads them.
    if (!laeuft_ || !z_->geladen) {
        z_->e = Einstellungen::Lesen(u_.Dm());
        z_->geladen = laeuft_;
    }
    return z_->e;
}

int BonDruck::Breite() const
{
    // A width of 0 (the setting never made) would print every aligned line empty.
    const int w = E().druspalten;
    return w > 0 ? w : 40;
}

BelegZustand& BonDruck::Beleg() const
{
    if (BelegZustand* b = u_.Beleg())
        return *b;
    return z_->beleg;
}

core::Ausgabeziel& BonDruck::Ziel()
{
    if (laufZiel_)
        return *laufZiel_;
    return u_.Zustand()->ausgabeziel;
}

dev::BytePort* BonDruck::Port() const
{
    core::Laufzeitzustand* h = u_.Zustand();
    KasSchirm* k = u_.Kasse();
    if (h && h->lKasseOpen && k)
        return k->DruckerPort();
    return berichtPort_;
}

QString BonDruck::Datum() const
{
    return u_.Uhr().now().date().toString(QStringLiteral("dd.MM.yyyy"));
}

void BonDruck::Fehler(const QString& text)
{
    if (z_->fehler)
        return;
    z_->fehler = true;
    VorschauNachziehen();
    core::Meldung(S(kDruckfehlerTitel), text);
}

// ---------------------------------------------------------------- simple helpers

int BonDruck::DruckBefehl(const QString& cFeldBez) const
{
    if (cFeldBez == QLatin1String("SPALTEN"))
        return E().druspalten;
    if (cFeldBez == QLatin1String("BLFANZ"))
        return E().drublfanz;
    if (cFeldBez == QLatin1String("LFANZ"))
        return E().drulfanz;
    return 0;
}

QString BonDruck::DruckBefehlS(const QString& cFeldBez) const
{
    if (cFeldBez == QLatin1String("BLF"))
        return QChar(0x1b) + E().drublf;
    return QString();
}

QString BonDruck::CrLf(int nAnz) const
{
    return till::CrLf(nAnz);
}

QString BonDruck::GibQRInfo(const QString& cKz) const
{
    xb::Table* p = ProtZeileDesBelegs();
    return p ? QrFeld(p->memoText(QStringLiteral("QR")).trimmed(), cKz) : QString();
}

xb::Table* BonDruck::ProtZeileDesBelegs() const
{
    core::TdmKasse* dm = u_.Dm();
    if (!dm || !dm->tabProt.active() || dm->tabProt.isEmpty())
        return nullptr;
    const QString nd = Beleg().cNDBon.trimmed();
    bool ok = false;
    qint64 n = nd.toLongLong(&ok);
    if (nd.isEmpty() || !ok)
        n = qint64(E().belegnr) - 1;
    if (n <= 0)
        return nullptr;
    xb::Table& t = dm->tabProt;
    try {
        if (!t.eof() && qint64(t.asNumber(QStringLiteral("BELEGNR"))) == n)
            return &t;
        if (!t.hasTag(QStringLiteral("beleg")))
            return nullptr;
        const QString tag = t.tag();
        t.setTag(QStringLiteral("beleg"));
        const bool gefunden = t.seek(QString::number(n).rightJustified(10, QLatin1Char(' ')));
        if (tag.compare(QLatin1String("beleg"), Qt::CaseInsensitive) != 0) {
            const std::uint32_t satz = t.recNo();
            t.setTag(tag);
            if (gefunden)
                t.goTo(satz);
        }
        return gefunden ? &t : nullptr;
    } catch (const xb::XBaseError&) {
        return nullptr;
    }
}

// ---------------------------------------------------------------- the line writer

void BonDruck::Echo(const QString& zeile, bool lLF)
{
    core::Laufzeitzustand* h = u_.Zustand();
    KasSchirm* k = u_.Kasse();
    if (h && h->lKasseOpen && k) {
        // Within a document the list is brought to its last line once, when the document is
        // done or the writer waits for the printer: moving it at every line lays the list out
        // and scrolls it once a line.
        k->VorschauZeile(zeile, lLF, !laeuft_);
        if (laeuft_)
            vorschauNachziehen_ = true;
        return;
    }
    if (vorschauOffen_ && !vorschau_.isEmpty())
        vorschau_.last() = zeile;
    else
        vorschau_ << zeile;
    vorschauOffen_ = !lLF;
}

void BonDruck::VorschauNachziehen()
{
    if (!vorschauNachziehen_)
        return;
    vorschauNachziehen_ = false;
    core::Laufzeitzustand* h = u_.Zustand();
    KasSchirm* k = u_.Kasse();
    if (h && h->lKasseOpen && k)
        k->VorschauNachziehen();
}

void BonDruck::VorschauLeeren()
{
    core::Laufzeitzustand* h = u_.Zustand();
    KasSchirm* k = u_.Kasse();
    if (h && h->lKasseOpen && k) {
        k->VorschauLeeren();
        return;
    }
    vorschau_.clear();
    vorschauOffen_ = false;
}

void BonDruck::PrintData(const QString& cZeile, bool lLF)
{
    core::Laufzeitzustand* h = u_.Zustand();
    if (!h)
        return;
    const Einstellungen& e = E();
    // A template printer ("L") prints the document at its end; outside a template document
    // (normal) its lines go to the preview only.
    const core::Ausgabeziel::Weg weg = Ziel().Zeile(e.LModus());
    if (weg.vorschau)
        Echo(cZeile, lLF);
    if (weg.tabelle)
        FinanzZeile(cZeile);
    if (laeuft_ && weg.belegdrucker)
        z_->zumDrucker = true;
    if (!weg.port)
        return;
    const bool umlaute = !(e.version == 100 || e.version == 114) || e.CModus();
    // The buffer of the last line, taken out while this line is on its way (a line printed
    // meanwhile, from a message handled during the flow-control wait, makes its own).
    QByteArray bytes = std::move(z_->zeile);
    bytes.resize(0);
    DruckBytes(cZeile, umlaute, bytes);
    if (lLF)
        bytes.append("\r\n", 2);
    if (AnPort(bytes))
        z_->amDrucker = true;
    z_->zeile = std::move(bytes);
}

void BonDruck::DruckeSteuerzeichen(const QByteArray& bytes)
{
    core::Laufzeitzustand* h = u_.Zustand();
    // A template printer gets no control bytes; the document's end has its own way.
    if (!h || bytes.isEmpty() || !Ziel().Steuerzeichen(E().LModus()))
        return;
    AnPort(bytes);
}

bool BonDruck::AnPort(const QByteArray& bytes)
{
    dev::BytePort* port = Port();
    if (!port || !port->isOpen())
        return false;
    const Einstellungen& e = E();
    const bool kombi = e.Kombi();
    const bool display2 = e.disptyp == QLatin1String("2");
    if (kombi && !display2)
        port->write(DruckerWaehlen());
    if (kombi && display2) {
        // The display writer: the frame goes on the shared line once it has room for it.
        const QByteArray rahmen = DisplayRahmenDrucker();
        while (port->isOpen() && port->freeTransmitSpace() < rahmen.size()) {
            VorschauNachziehen();
            QCoreApplication::processEvents();
            u_.Uhr().wait(kWarteSchrittMs);
        }
        port->write(rahmen);
    }
    // Flow control: a nearly full transmit buffer is waited for, the user asked every 10 s.
    // The clock is asked only when there is something to wait for (a report sends a line
    // at a time, more than a million for a long period).
    if (port->isOpen() && port->freeTransmitSpace() < kMindestFreiraum) {
        vdsys::Clock& uhr = u_.Uhr();
        QDateTime seit = uhr.now();
        while (port->isOpen() && port->freeTransmitSpace() < kMindestFreiraum) {
            VorschauNachziehen();
            QCoreApplication::processEvents();
            uhr.wait(kWarteSchrittMs);
            if (seit.msecsTo(uhr.now()) >= kDruckfehlerNachMs) {
                core::Meldung(S(kDruckfehlerTitel), S(kDruckfehlerText));
                seit = uhr.now();
            }
        }
    }
    if (!port->isOpen())
        return false;
    // The bytes as they are, or with the switch back to the display behind them.
    QByteArray mitAbwahl;
    if (kombi && !display2)
        mitAbwahl = bytes + DruckerAbwaehlen();
    const QByteArray& b = kombi && !display2 ? mitAbwahl : bytes;
    if (port->write(b) != b.size()) {
        Fehler(S("Der Ausdruck konnte nicht an den Drucker gesendet werden.") + QStringLiteral("\r\n")
            + port->errorText());
        return false;
    }
    return true;
}

void BonDruck::PrintDataAutoCrLF(const QString& cBez, const QString& cDaten)
{
    for (const QString& z : UmbrochenZeilen(cBez, cDaten, Breite()))
        PrintData(z, true);
}

// ---------------------------------------------------------------- the dispatcher

bool BonDruck::MantelDruck(const QString& cKzIn, const DruckArgs& args)
{
    core::Laufzeitzustand* h = u_.Zustand();
    core::TdmKasse* dm = u_.Dm();
    if (laeuft_ || !h || !dm)
        return false;
    struct Lauf {
        BonDruck& d;
        Lauf(BonDruck& b, const std::optional<core::Ausgabeziel>& ziel)
            : d(b)
        {
            d.laeuft_ = true;
            d.z_->geladen = false;
            d.z_->fehler = false;
            d.laufZiel_ = ziel;
        }
        ~Lauf()
        {
            d.laeuft_ = false;
            d.VorschauNachziehen();
            d.z_->geladen = false;
            d.laufZiel_.reset();
        }
    } lauf(*this, args.ziel);

    const QString cKz = cKzIn == QLatin1String("BONSTORNO_VORSCHAU") ? QStringLiteral("BONSTORNO") : cKzIn;
    z_->code = cKz;
    z_->vorschau = cKzIn == QLatin1String("BONSTORNO_VORSCHAU");
    const Einstellungen& e = E();
    Ziel().normal = true;
    const bool merkPrinter = Ziel().drucker;

    if (e.LModus()) {
        Ziel().normal = false;
        const bool fussTeil = cKz == QLatin1String("FUSS") || cKz == QLatin1String("FUSSTSE");
        const bool neuesDokument = !fussTeil && (cKz != QLatin1String("POS") || Beleg().lKassKopf);
        if (neuesDokument) {
            z_->qr.clear();
            FinanzNeu();
        }
    }

    if (args.lWeiter && !u_.Dienste().tse->HatOffeneTransaktion())
        u_.Dienste().tse->TransaktionAufnehmen(e.inprogress);

    bool bekannt = true;
    if (cKz == QLatin1String("POS"))
        KassPosition(cKz, args);
    else if (cKz == QLatin1String("FUSS"))
        KassFuss(cKz);
    else if (cKz == QLatin1String("FUSSTSE"))
        KassFussTSE();
    else if (cKz == QLatin1String("BARAUSGABE"))
        DruckBarAusgabe(args);
    else if (cKz == QLatin1String("NACHDRUCK"))
        DruckNachdruck();
    else if (cKz == QLatin1String("NDNDRUCK") || cKz == QLatin1String("BONSTORNO"))
        DruckGespeichert(cKz, args);
    else if (cKz == QLatin1String("KORREKTUR"))
        DruckKorrektur(args);
    else if (cKz.startsWith(QLatin1String("BELEGE")))
        DruckBelege(cKz);
    else if (cKz == QLatin1String("SORTEN"))
        DruckSorten(args);
    else if (cKz == QLatin1String("SOLLIST"))
        DruckSollIst(args);
    else if (cKz == QLatin1String("LADE"))
        DruckLade(args);
    else
        bekannt = false;
    Ziel().drucker = merkPrinter;

    bool ok = bekannt && !z_->fehler;
    if (bekannt && args.lFF)
        ok = DokumentEnde(cKz) && ok;
    return ok;
}

void BonDruck::BerichtBeginnen()
{
    laeuft_ = true;
    z_->geladen = false;
    z_->fehler = false;
    z_->zumDrucker = z_->amDrucker = false;
}

bool BonDruck::BerichtBeenden()
{
    // A report for the receipt printer on a printer with a driver ("L", which prints only
    // documents through a template) reaches no printer: that is no report printed, and the
    // user is told (once; a failure already shown is not repeated). A port that could not be
    // opened has said so when it was opened; without a port (COM 0) the lines are meant for
    // the preview only.
    if (!z_->fehler && z_->zumDrucker && !z_->amDrucker && E().LModus())
        Fehler(S("Der Bericht wurde auf keinem Drucker ausgegeben.") + QStringLiteral("\r\n")
            + S("Der Belegdrucker ist als Drucker mit Treiber eingestellt (Ausgabe \"L\"): ein Bericht "
                "für den Belegdrucker wird dort nicht gedruckt. Drucken Sie den Bericht auf DinA4."));
    const bool ok = !z_->fehler;
    laeuft_ = false;
    VorschauNachziehen();
    z_->geladen = false;
    z_->fehler = false;
    z_->zumDrucker = z_->amDrucker = false;
    return ok;
}

void BonDruck::DokumentStartWennC()
{
    const Einstellungen& e = E();
    if (e.CModus())
        DruckeSteuerzeichen(DokumentStart(e.drublf, e.drublfanz));
}

bool BonDruck::DokumentEnde(const QString& cKz)
{
    core::Laufzeitzustand* h = u_.Zustand();
    const Einstellungen& e = E();
    Ziel().bildschirm = false;
    if (e.CModus()) {
        if (e.drutyp == QLatin1String("6") || (e.Kombi() && e.disptyp != QLatin1String("2")))
            DruckeSteuerzeichen(VollSchnitt(e.drulfanz));
        else
            DruckeSteuerzeichen(Seitenvorschub(e.drulfanz));
    } else if (Ziel().drucker && (e.druckoncl != QLatin1String("L") || e.drulfanz > 0)) {
        // Feeds and cut go to a printer port that is open, never into the line table.
        AnPort(TeilSchnitt(e.drulfanz));
    }
    Ziel().bildschirm = true;
    if (!e.LModus())
        return true;

    // The template prints the line table of the document.
    core::TdmKasse* dm = u_.Dm();
    const bool kassenbon = cKz == QLatin1String("FUSS") || cKz == QLatin1String("FUSSTSE");
    const QString vorlage
        = h->VAR_LOKALPFAD + (kassenbon ? QStringLiteral("Kassenbon.rtm") : QStringLiteral("BonStorno.rtm"));
    bool ok = false;
    try {
        if (dm->Temp2Table.active())
            dm->Temp2Table.commit();
    } catch (const xb::XBaseError&) {
    }
    QHash<QString, QString> parameter;
    parameter.insert(QStringLiteral("tse_qr"), kassenbon ? z_->qr : QString());
    std::unique_ptr<core::BerichtAusgabe> bericht = berichtFabrik_ ? berichtFabrik_(parameter) : nullptr;
    if (!bericht)
        core::Warnung(S("Bericht"),
            S("Der Bericht konnte nicht gedruckt werden:") + QStringLiteral("\r\n") + vorlage
                + QStringLiteral("\r\n") + S("Keine Berichtsausgabe eingerichtet."));
    else
        ok = core::BerichtAusdrucken(
            vorlage, *bericht, core::BerichtMitDruckDialog(vorlage, e.druckoncl, e.drutyp, h->VAR_LOKALPFAD));
    bericht.reset();
    z_->qr.clear();
    FinanzLoeschen();
    return ok;
}

// ---------------------------------------------------------------- line table of "L" mode

bool BonDruck::FinanzNeu()
{
    core::TdmKasse* dm = u_.Dm();
    core::Laufzeitzustand* h = u_.Zustand();
    if (!dm || !h)
        return false;
    if (TempTableErzeugen(*dm, *h, QStringLiteral("Finanz"), dm->Temp2Table) != TempErgebnis::Erzeugt) {
        z_->fehler = true; // the routine has shown its message
        return false;
    }
    return true;
}

void BonDruck::FinanzZeile(const QString& zeile)
{
    core::TdmKasse* dm = u_.Dm();
    core::Laufzeitzustand* h = u_.Zustand();
    if (!dm || !h)
        return;
    xb::Table& t = dm->Temp2Table;
    const bool gebunden = t.active() && t.tableName().compare(kFinanzDatei, Qt::CaseInsensitive) == 0
        && QDir::cleanPath(t.databaseName()) == QDir::cleanPath(h->VAR_TEMPPFAD);
    if (!gebunden) {
        // The table of another list (or none) is bound: the line table is opened again in the
        // temporary folder, created when it is not there.
        const QString datei = vdsys::fileInFolder(h->VAR_TEMPPFAD, kFinanzDatei).path;
        if (!datei.isEmpty() && QFile::exists(datei)) {
            t.close();
            t.setIndexName(QString());
            t.setTagDefs({});
            t.setDatabaseName(h->VAR_TEMPPFAD);
            t.setTableName(kFinanzDatei);
            t.setExclusive(false);
            if (!core::OeffneTabellen({ &t }, true)) {
                z_->fehler = true;
                return;
            }
        } else if (!FinanzNeu()) {
            return;
        }
    }
    try {
        xb::EditGuard g(t, xb::EditGuard::Mode::Append);
        t.setString(QStringLiteral("TEXT"), zeile);
        g.fertig();
    } catch (const xb::XBaseError& f) {
        Fehler(S("Die Druckzeile konnte nicht gespeichert werden:") + QStringLiteral("\r\n")
            + QString::fromUtf8(f.what()));
    }
}

void BonDruck::FinanzLoeschen()
{
    core::TdmKasse* dm = u_.Dm();
    core::Laufzeitzustand* h = u_.Zustand();
    if (!dm || !h)
        return;
    if (dm->Temp2Table.tableName().compare(kFinanzDatei, Qt::CaseInsensitive) == 0)
        dm->Temp2Table.close();
    if (h->VAR_TEMPPFAD.isEmpty() || !vdsys::requireFolder(h->VAR_TEMPPFAD).ok())
        return;
    QStringList ordner { h->VAR_TEMPPFAD };
    for (const QString& u : vdsys::activeConfig().tempSubfolders())
        if (vdsys::isPlainName(u))
            ordner << vdsys::joinPath(h->VAR_TEMPPFAD, u);
    for (const QString& o : ordner) {
        const QDir dir(o);
        for (const QString& e : dir.entryList(QDir::Files))
            if (e.compare(kFinanzDatei, Qt::CaseInsensitive) == 0
                || e.compare(QStringLiteral("_finanz.nsx"), Qt::CaseInsensitive) == 0)
                QFile::remove(dir.filePath(e));
    }
}

} // namespace till
