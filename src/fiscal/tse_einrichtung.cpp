/*
 * Runs the TSE set-up when the till is opened. btKasseClick checks the till number, binds this PC
 * to the TSE through a marker file, and runs the set-up dialogs in Einrichten when no client id is
 * stored or the PC is being bound anew. It then reads the credentials back from KVAR2 and judges
 * them with PruefeEinrichtung. Only when every check passes does it bind the protocol, create the
 * till screen, sign in and settle transactions that are still open. The rule functions take plain
 * values and open no window, so they run without the main window; the dialogs all go through
 * vdsys::messages().
 */
#include "fiscal/tse_einrichtung.h"

#include "core/kb_dm.h"
#include "core/kb_hau.h"
#include "core/kb_kvardat.h"
#include "core/lib2.h"
#include "fiscal/tksv.h"
#include "fiscal/tse_protokoll.h"
#include "fiscal/tse_transaktion.h"
#include "system/clock.h"
#include "system/message_service.h"
#include "system/paths.h"
#include "system/program.h"
#include "xbase/edit_guard.h"
#include "xbase/error.h"
#include "xbase/table.h"

#include <QApplication>
#include <QCoreApplication>
#include <QDialog>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QStandardPaths>

namespace fiscal {

namespace {

const QString kVendaro = QStringLiteral("Vendaro");
const QString kEinrichten = QStringLiteral("TSE einrichten");
const QString kEinrichtFehler
    = QStringLiteral("TSE-Einrichtung fehlgeschlagen. Bitte versuchen Sie es erneut.");

// Escape empties the edit and rejects; Enter accepts.
class EingabeDialog : public QDialog {
public:
    // A fixed-size dialog with a label and one line edit. When maskiert is set, the edit echoes in
    // password mode.
    EingabeDialog(const QString& caption, const QString& text, bool maskiert, QWidget* owner)
        : QDialog(owner)
    {
        setWindowTitle(caption);
        setFixedSize(470, 100);
        QFont f = font();
        f.setPointSize(10);
        setFont(f);
        auto* label = new QLabel(text, this);
        label->move(5, 5);
        edit = new QLineEdit(this);
        edit->setObjectName(QStringLiteral("edPassword"));
        edit->setGeometry(5, 26, 450, 24);
        if (maskiert)
            edit->setEchoMode(QLineEdit::Password);
    }
    // Owned by the dialog as its Qt child; callers read its text after the dialog closes.
    QLineEdit* edit = nullptr;

protected:
    // Escape clears the edit before rejecting, so no typed text is left behind after a cancel.
    // Return and Enter accept, and every other key takes the default QDialog path.
    void keyPressEvent(QKeyEvent* e) override
    {
        if (e->key() == Qt::Key_Escape) {
            edit->clear();
            reject();
            return;
        }
        if (e->key() == Qt::Key_Return || e->key() == Qt::Key_Enter) {
            accept();
            return;
        }
        QDialog::keyPressEvent(e);
    }
};

// Handles pending events so that an info text or a closed box is painted before a long step
// starts. Does nothing when no application object exists.
void zeichne()
{
    if (QCoreApplication::instance())
        QCoreApplication::processEvents();
}

QString kurz(const QString& id)
{
    // Takes 10 characters from index 9. For "12345678-abcd-ef01-2345-6789abcdef01" it gives
    // "abcd-ef01-". A shorter id gives fewer characters, and one of 9 characters or fewer gives an
    // empty string.
    return id.mid(9, 10);
}

} // namespace

// Empty when Qt reports no writable data location; btKasseClick then ends the program.
QString TseEinrichtungEinstellungen::StandardBindungsOrdner()
{
    const QString basis = QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation);
    return basis.isEmpty()
        ? QString()
        : vdsys::joinPath(vdsys::joinPath(basis, QStringLiteral("vendaro")), QStringLiteral("VCheck"));
}

// The tests are case-sensitive. "Lnew" gives binding, local and new; "R1" gives binding and
// remote. "new" alone gives nothing, because lNeu requires lBindung.
BindungsModus GibBindungsModus(const QString& p)
{
    BindungsModus m;
    m.lBindung = p.startsWith(QLatin1Char('L')) || p.startsWith(QLatin1Char('R'));
    m.lFern = p.startsWith(QLatin1Char('R'));
    m.lNeu = m.lBindung && p.contains(QLatin1String("new"));
    return m;
}

QString MarkerZeile(const QString& cClientId, const QString& cTSSId)
{
    return kurz(cClientId) + QStringLiteral("/\\") + kurz(cTSSId);
}

bool IstKassenPc(const QString& cMarkerDatei, const QString& cEntwicklungsMarker, const QString& cClientId,
    const QString& cTSSId)
{
    // The development marker takes precedence, so a development machine passes without a marker
    // line.
    if (!cEntwicklungsMarker.isEmpty() && QFileInfo::exists(cEntwicklungsMarker))
        return true;
    if (cMarkerDatei.isEmpty() || !QFileInfo::exists(cMarkerDatei))
        return false;
    try {
        // The whole text read from the file must equal the expected line exactly. A read failure
        // counts as not a till PC.
        return core::GetTxtFileData(cMarkerDatei) == MarkerZeile(cClientId, cTSSId);
    } catch (const std::exception&) {
        return false;
    }
}

bool CheckKey4Test(const QString& cExeFile, const QString& cPruefKey, const QString& cTestPrefix)
{
    // Without the development marker every key passes. With the marker, an empty prefix lets no
    // key pass.
    if (cExeFile.isEmpty() || !QFileInfo::exists(cExeFile))
        return true;
    return !cTestPrefix.isEmpty() && cPruefKey.startsWith(cTestPrefix);
}

Pruefung PruefeEinrichtung(const PruefDaten& d)
{
    using E = EinrichtungsErgebnis;
    // The checks run in a fixed order and the first that fails decides. A missing start date ends
    // the program even when the credentials are also missing.
    if (!d.lStartDatum)
        return { E::ProgrammEnde, kVendaro,
            QStringLiteral(
                "Die Umstellung auf die zertifizierte TSE ist felgeschlagen! Bitte melden Sie sich "
                "bei Ihrer Hotline") };
    if (d.lBindung && !d.lKassenPc)
        return { E::ProgrammEnde, kVendaro,
            QStringLiteral("Kein Kassen-PC. Sie können die Kasse nur an dem dafür vorgesehen Kassen-PC "
                           "starten.") };
    // Missing credentials only keep the till closed; the program stays running.
    if (d.cKey.isEmpty() || d.cSecret.isEmpty() || d.cClientId.isEmpty() || d.cTSSId.isEmpty())
        return { E::KasseZu, kVendaro, QStringLiteral("Sie müssen erst die TSE vollständig einrichten!") };
    if (!d.lKeyErlaubt)
        return { E::ProgrammEnde, QStringLiteral("Kasse"),
            QStringLiteral("TESTUMGEBUNG! Echte TSE NICHT erlaubt!") };
    // The default Pruefung is Oeffnen with an empty caption and text.
    return {};
}

bool GetPassword(const QString& cCaption, const QString& cText, QWidget* Owner, QString& cPassword)
{
    EingabeDialog dlg(cCaption, cText, true, Owner);
    const int r = vdsys::messages().runDialog(dlg, QStringLiteral("GetPassword"));
    // A rejected dialog always gives an empty result. An accepted dialog with an empty edit also
    // returns false.
    cPassword = r == QDialog::Accepted ? dlg.edit->text() : QString();
    return !cPassword.isEmpty();
}

bool EingabeBox(const QString& cCaption, const QString& cPrompt, const QString& cVorgabe, QString& cErgebnis)
{
    EingabeDialog dlg(cCaption, cPrompt, false, nullptr);
    dlg.edit->setObjectName(QStringLiteral("edEingabe"));
    dlg.edit->setText(cVorgabe);
    // On a cancel cErgebnis keeps its old value. An accepted empty edit returns true with an empty
    // result.
    if (vdsys::messages().runDialog(dlg, QStringLiteral("InputBox")) != QDialog::Accepted)
        return false;
    cErgebnis = dlg.edit->text();
    return true;
}

namespace {

using E = EinrichtungsErgebnis;

// Shows the text, paints it, then asks the program to end. Callers return the ProgrammEnde it
// gives.
E ende(KassenOeffnung& k, const QString& text)
{
    if (k.info)
        k.info(text);
    zeichne();
    vdsys::requestProgramEnd();
    return E::ProgrammEnde;
}

// Steps 4.1 to 4.8: the set-up dialogs and storing what they gave. Leaves the main
// window's fields filled only when all was stored.
void Einrichten(KassenOeffnung& k, const BindungsModus& m, const QString& marker)
{
    // The four fields are cleared first, so a set-up broken off at any step leaves them empty.
    // Step 5 of btKasseClick then refills them from what KVAR2 holds.
    core::Tfokbhau& hau = k.hau;
    xb::Table& kv2 = k.dm.KVar2;
    hau.VAR_KEY.clear();
    hau.VAR_SECRET.clear();
    hau.VAR_CL.clear();
    hau.VAR_TSE.clear();
    hau.showMinimized();
    // The return values are ignored: an input that was cancelled or left empty is caught by the
    // emptiness test below.
    GetPassword(kEinrichten, QStringLiteral("API-KEY:"), &hau, hau.VAR_KEY);
    GetPassword(kEinrichten, QStringLiteral("API-Secret:"), &hau, hau.VAR_SECRET);
    GetPassword(kEinrichten, QStringLiteral("Client ID:"), &hau, hau.VAR_CL);
    GetPassword(kEinrichten, QStringLiteral("TSE ID:"), &hau, hau.VAR_TSE);
    hau.VAR_CL = hau.VAR_CL.trimmed();
    hau.VAR_TSE = hau.VAR_TSE.trimmed();
    double nErsteNr = 0;
    if (!m.lNeu) {
        QString t;
        if (EingabeBox(kEinrichten, QStringLiteral("Erste Bon-Nummer:"), QString(), t)) {
            bool ok = false;
            // "  250 " gives 250. Text that is not a number, or a value of zero or less, gives 0,
            // and the set-up then stops at the next test.
            const qlonglong n = t.trimmed().toLongLong(&ok);
            nErsteNr = ok && n > 0 ? double(n) : 0;
        }
    }
    auto leeren = [&] {
        hau.VAR_KEY.clear();
        hau.VAR_SECRET.clear();
        hau.VAR_CL.clear();
        hau.VAR_TSE.clear();
    };
    if (hau.VAR_KEY.isEmpty() || hau.VAR_SECRET.isEmpty() || hau.VAR_CL.isEmpty() || hau.VAR_TSE.isEmpty()
        || (!m.lNeu && nErsteNr == 0)) {
        leeren();
        return;
    }
    // The ids become part of the service's addresses and of the marker.
    if (!IstUuid(hau.VAR_CL) || !IstUuid(hau.VAR_TSE)) {
        leeren();
        core::Meldung(kEinrichten,
            QStringLiteral("Client ID und TSE ID müssen die Form einer UUID haben "
                           "(8-4-4-4-12 Hexadezimalziffern)."));
        return;
    }
    k.ksv.cClientId = hau.VAR_CL;
    k.ksv.cTSSId = hau.VAR_TSE;
    // The credentials are tried against the service before anything is stored, so KVAR2 never
    // receives credentials that failed to sign in.
    if (!k.ksv.SendAuth(hau.VAR_KEY, hau.VAR_SECRET)) {
        leeren();
        core::Meldung(kEinrichten, kEinrichtFehler);
        return;
    }
    // The till id offered by default is parameter 4 of the main window.
    QString firma, kasse = hau.Parameter().at(4);
    // A cancel of either box ends the set-up. Blank entries ask again until both hold text.
    for (;;) {
        if (!EingabeBox(kEinrichten, QStringLiteral("Firmenname:"), firma, firma)
            || !EingabeBox(kEinrichten, QStringLiteral("Kassen-ID :"), kasse, kasse)) {
            leeren();
            core::Meldung(kEinrichten, kEinrichtFehler);
            return;
        }
        if (!firma.trimmed().isEmpty() && !kasse.trimmed().isEmpty())
            break;
        core::Meldung(
            kEinrichten, QStringLiteral("Bitte geben Sie Ihre Firma und eine eindeutige Kassen-ID an"));
    }
    k.tx.UpdateClientMeta(firma.trimmed(), kasse.trimmed());
    if (k.tx.GetClientMeta().isEmpty()) {
        leeren();
        core::Meldung(kEinrichten, kEinrichtFehler);
        return;
    }
    const QDateTime jetzt = vdsys::activeClock().now();
    xb::EditGuard zugang(kv2, xb::EditGuard::Mode::Edit);
    kv2.setString(QStringLiteral("APIKEY"), hau.VAR_KEY);
    kv2.setString(QStringLiteral("APISECRET"), hau.VAR_SECRET);
    kv2.setString(QStringLiteral("CLIENT"), hau.VAR_CL);
    kv2.setString(QStringLiteral("TSE"), hau.VAR_TSE);
    // A closing number of 0 becomes 1; an existing number is kept.
    if (kv2.asNumber(QStringLiteral("ABSCHLNR")) == 0)
        kv2.setNumber(QStringLiteral("ABSCHLNR"), 1);
    kv2.setDate(QStringLiteral("V2STDAT"), jetzt.date());
    kv2.setString(QStringLiteral("V2STZEIT"), jetzt.time().toString(QStringLiteral("hh:mm:ss")));
    zugang.fertig();
    // The marker is written only after the credentials are stored, and it carries the new ids. A
    // write failure is left for IstKassenPc to find.
    if (m.lBindung) {
        try {
            core::SetTxtFileData(marker, MarkerZeile(hau.VAR_CL, hau.VAR_TSE));
        } catch (const std::exception&) {
            // The check of step 7 reports the missing marker.
        }
    }
    // The counter is set to the number before the first receipt only when the PC is not bound
    // anew; INPROGRESS is reset so that no posting is taken as under way.
    if (!m.lNeu) {
        core::Kvardat kv(k.dm.tabVardat);
        xb::EditGuard zaehler(k.dm.tabVardat, xb::EditGuard::Mode::Edit);
        kv.setzBELEGNR(nErsteNr);
        kv.setzINPROGRESS(0);
        zaehler.fertig();
    }
}

} // namespace

EinrichtungsErgebnis btKasseClick(KassenOeffnung& k)
{
    core::Tfokbhau& hau = k.hau;
    core::TdmKasse& dm = k.dm;

    // 1. The till number becomes part of folder and file names.
    const QString kassnr = core::Kvardat(dm.tabVardat).KASSNR().trimmed();
    if (kassnr.isEmpty()) {
        core::Meldung(QStringLiteral("Fehlende Einstellung"),
            QStringLiteral("Sie können erst mit einer gültigen Kassen-ID arbeiten!\r\n\r\nTragen Sie diese "
                           "unter \"Diverse/Einstellungen\" ein."));
        return E::KasseZu;
    }
    // Besides the format check, the names ZENTRAL and FILAB are refused.
    if (!core::GueltigeKassenIdentifikation(kassnr) || kassnr == QLatin1String("ZENTRAL")
        || kassnr == QLatin1String("FILAB")) {
        core::Meldung(QStringLiteral("Fehlende Einstellung"),
            QStringLiteral("Die Kassen-ID \"%1\" ist ungültig: erlaubt sind 1 bis 10 Buchstaben, Ziffern, "
                           "'-' und '_'. Tragen Sie eine gültige unter \"Diverse/Einstellungen\" ein.")
                .arg(kassnr));
        return E::KasseZu;
    }

    // 2. Binding of this PC.
    const BindungsModus m = GibBindungsModus(hau.Parameter().at(12));
    QString marker;
    bool lNeuBinden = false;
    if (m.lBindung) {
        QString ordner = m.lFern ? k.e.cBindungsOrdnerFern : k.e.cBindungsOrdnerLokal;
        if (!m.lFern && ordner.isEmpty())
            ordner = TseEinrichtungEinstellungen::StandardBindungsOrdner();
        if (ordner.isEmpty() || !QDir().mkpath(ordner)) {
            core::Meldung(kVendaro,
                QStringLiteral("Der Ordner der Kassen-PC-Markierung ist nicht eingestellt oder "
                               "kann nicht angelegt werden. Das Programm wird beendet!"));
            return ende(k, QStringLiteral("Programm wird beendet..."));
        }
        // The folder is limited to its owner.
        QFile::setPermissions(
            ordner, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
        marker = vdsys::joinPath(ordner, QStringLiteral("tx.cfg"));
        // A missing marker, or the mode "new", requires a confirmation and the set-up password.
        // The old marker is then removed so that it cannot pass the check before Einrichten writes
        // the new one.
        if (!QFileInfo::exists(marker) || m.lNeu) {
            if (core::FrageJaNein(kVendaro,
                    QStringLiteral("Kein Kassen-PC. Wollen Sie diesen PC nun an Ihre TSE "
                                   "anbinden?"))
                != core::IDYES)
                return ende(k, QStringLiteral("Programm wird beendet..."));
            QString pw;
            if (!GetPassword(kVendaro, QStringLiteral("Kennwort TSE-Einrichtung:"), &hau, pw)
                || pw != k.e.cEinrichtungsPasswort)
                return ende(k, QStringLiteral("Programm wird beendet..."));
            QFile::remove(marker);
            lNeuBinden = true;
        }
    }

    // 3. The credentials record.
    xb::Table& kv2 = dm.KVar2;
    if (!core::OeffneTabellen({ &kv2 }, true))
        return E::ProgrammEnde;
    PruefDaten d;
    try {
        kv2.first();
        if (kv2.isEmpty()) {
            // An empty table gets one empty record, so that the reads below and the edit in
            // Einrichten have a row.
            kv2.append();
            kv2.post();
        }
        // 4. The set-up dialogs.
        if (kv2.asString(QStringLiteral("CLIENT")).trimmed().isEmpty() || lNeuBinden)
            Einrichten(k, m, marker);
        // 5. Into the main window and the client.
        hau.VAR_KEY = kv2.asString(QStringLiteral("APIKEY")).trimmed();
        // The values come back from the table and not from the dialogs, so only what was stored is
        // used.
        hau.VAR_SECRET = kv2.asString(QStringLiteral("APISECRET")).trimmed();
        k.ksv.cClientId = kv2.asString(QStringLiteral("CLIENT")).trimmed();
        k.ksv.cTSSId = kv2.asString(QStringLiteral("TSE")).trimmed();
        d.lStartDatum = kv2.asDate(QStringLiteral("V2STDAT")).isValid();
    } catch (const xb::XBaseError& err) {
        // The table is closed again and the window restored before the box is shown.
        core::OeffneTabellen({ &kv2 }, false);
        hau.ZeigeMaximiert();
        core::Meldung(
            kVendaro, QStringLiteral("Die TSE-Zugangsdaten können nicht gelesen werden: %1").arg(err.what()));
        return E::KasseZu;
    }
    hau.ZeigeMaximiert();
    core::OeffneTabellen({ &kv2 }, false);

    // 6. to 9.
    d.lBindung = m.lBindung;
    // Without binding every PC counts as the till PC.
    d.lKassenPc = !m.lBindung || IstKassenPc(marker, k.e.cEntwicklungsMarker, k.ksv.cClientId, k.ksv.cTSSId);
    d.cKey = hau.VAR_KEY;
    d.cSecret = hau.VAR_SECRET;
    d.cClientId = k.ksv.cClientId;
    d.cTSSId = k.ksv.cTSSId;
    // The development marker serves as the file whose presence allows only test keys.
    d.lKeyErlaubt = CheckKey4Test(k.e.cEntwicklungsMarker, hau.VAR_KEY, k.e.cTestKeyPrefix);
    const Pruefung p = PruefeEinrichtung(d);
    // Only ProgrammEnde asks the program to end; KasseZu leaves it running with the till closed.
    if (p.ergebnis != E::Oeffnen) {
        core::Meldung(p.cCaption, p.cText);
        if (p.ergebnis == E::ProgrammEnde)
            vdsys::requestProgramEnd();
        return p.ergebnis;
    }

    // 10. Open the till.
    if (k.menueLeeren)
        k.menueLeeren();
    if (k.info)
        k.info(QStringLiteral("Anmeldung an die TSE. Bitte warten..."));
    zeichne();
    k.tx.SetProtTableAndFields(&dm.tabProt, ProtFelder::Standard());
    // With no log folder set and a local path present, logs go to "klog" below the local path. An
    // empty folder leaves TseProtokoll::LogDatei with no file, so no log lines are written.
    k.tx.Protokoll().SetzLogOrdner(k.e.cLogOrdner.isEmpty() && !hau.VAR_LOKALPFAD.isEmpty()
            ? vdsys::joinPath(hau.VAR_LOKALPFAD, QStringLiteral("klog"))
            : k.e.cLogOrdner);
    k.tx.Absichten().SetzOrdner(hau.VAR_LOKALPFAD);
    // Without a kasseErzeugen callback the till counts as created.
    const bool erzeugt = !k.kasseErzeugen || k.kasseErzeugen();
    zeichne();
    // The open transactions are settled only after a successful sign-in. A failed sign-in skips
    // that settling but still lets the till open.
    if (erzeugt && !vdsys::programEndRequested() && k.ksv.SendAuth(hau.VAR_KEY, hau.VAR_SECRET)) {
        // Transactions that earlier failures left open at the service are finished now; the
        // receipt being entered and a posting under way finish their own.
        const core::Kvardat kv(dm.tabVardat);
        if (dm.tabVardat.active()) {
            k.tx.OffeneAbschliessen(qint64(kv.BELEGNR()), qint64(kv.INPROGRESS()));
            // Then the starts that nothing finishes: taken up by the receipt they belong to, or
            // cancelled. A receipt of which nothing is left keeps no transaction: the receipt
            // typed anew under its number starts one of its own.
            const qint64 unterwegs = !k.belegUnterwegs || k.belegUnterwegs() ? qint64(kv.INPROGRESS()) : 0;
            k.tx.OffeneStartsAufloesen(qint64(kv.BELEGNR()), unterwegs);
        }
    }
    if (k.kasseFreigeben)
        k.kasseFreigeben();
    if (k.info)
        k.info(QString());
    if (!erzeugt)
        return E::KasseZu;
    bool variante64 = false;
    // Variant 64 is read from the VERSION field of VardatTable only when that table is open and
    // has the field.
    if (dm.VardatTable.active() && dm.VardatTable.hasField(QStringLiteral("VERSION")))
        variante64 = int(dm.VardatTable.asNumber(QStringLiteral("VERSION"))) == 64;
    // Invoices are offered for payment only when no posting is under way.
    if (variante64 && core::Kvardat(dm.tabVardat).INPROGRESS() == 0 && k.rechnungenBezahlen)
        k.rechnungenBezahlen();
    return E::Oeffnen;
}

} // namespace fiscal
