// The cash point closing of one journal day (TSollIst.ErstelleAbschluss): reads the day
// (abschluss_tag.h), builds the texts (abschluss_text.h), has them checked
// (fiscal::CPClosingOK), sends them to the DSFinV-K service, reads the closing's state,
// records it in DSFV_AB.DBF and advances the closing number.
//
// Contract for the callers (the daily closing for the open day; the archive selection in
// correction mode for an archived day whose stored closing is sent again):
//  - Before the call the day's journal tables (tabTag, tabGeld, tabBestand, tabProt) are open
//    on the day to close, KVARDAT and KVAR2 can be opened, and the main window's state is set
//    (VAR_ABLPFAD, VAR_TEMPPFAD, VAR_KASSNR, VAR_BEDNUMMER, VAR_KEY, VAR_SECRET).
//  - Normal mode: DSFV_AB.DBF (tabAb) is reopened in VAR_ABLPFAD + "DSFV_AB"; a new record is
//    appended for the closing.
//  - Correction mode (lKorr): the access code is asked unless lKennwortGeprueft (the caller
//    asked it already; it is asked once per correction); tabAb must be open with record
//    nKorrRec the closing to correct, which is edited in place and sent again under its stored
//    ABSCHLNR. The old closing at the service (cKorrLoeschId, when not empty) is deleted only
//    after the new closing was built and passed the check, just before it is sent.
//  - Result: true when the service accepted the closing ("COMPLETED", "PENDING", "WORKING"),
//    also when recording it failed afterwards (that is reported in a box). False when nothing
//    was sent, the upload failed or the state was another one; then dsfError.log (owner-only)
//    holds the service's last error text and a box names the state.
//  - Whenever the service accepted a closing in normal mode the closing number of KVAR2
//    advances by one, also when the DSFV_AB record cannot be written.
//  - The state is read up to three times, five seconds apart on the active clock, while the
//    service gives no state; "ERROR" (or any other state) fails at once.
//
// User-interface thread only. Waits do not process window messages.
#pragma once

#include "closing/abschluss/abschluss_text.h"
#include "closing/abschluss/abschluss_umfeld.h"

#include <QHash>
#include <QList>
#include <QString>
#include <cstdint>
#include <functional>
#include <memory>

class QProgressBar;

namespace closing {

// A finished transaction of the day whose signing client is asked for: its tx id (lower case)
// and the TSS's number of it (0: unknown).
struct SignierteTransaktion {
    QString id;
    std::int64_t nummer = 0;
};

// The DSFinV-K service as the closing uses it. The real one (TksvAbschlussDienst,
// abschluss_dienst.h) goes to fiscal::Tksv; tests put a double in its place. A caller runs:
//   closing::TksvAbschlussDienst dienst(fiscal::ksv());
//   closing::Kassenabschluss abschluss(dienst);
//   const bool ok = abschluss.ErstelleAbschluss(cKenn);
class AbschlussDienst {
public:
    virtual ~AbschlussDienst() = default;
    virtual bool Anmelden(const QString& cKey, const QString& cSecret) = 0;
    // The new export id; empty on failure (LetzterFehler then says why).
    virtual QString Senden(const AbschlussTexte& t, const QString& cClosingID) = 0;
    // "PENDING", "WORKING", "COMPLETED", "ERROR", "DELETED"; empty when it could not be read.
    virtual QString Status(const QString& cExportId) = 0;
    // The stored closing's answer text (for the error log).
    virtual QString Inhalt(const QString& cExportId) = 0;
    virtual void Loeschen(const QString& cExportId) = 0;
    // Enters the closing into the pending closings of the folder.
    virtual void Vormerken(const QString& cOrdner, const QString& cExportId) = 0;
    virtual QString LetzterFehler() const = 0;
    virtual void SetzLetzterFehler(const QString& t) = 0;
    virtual QString ClientId() const = 0;
    // The TSE clients that signed the transactions asked for, by tx id (lower case), as the
    // signing service lists them; a transaction the service does not list is left out. False
    // when the service could not be read to the end (LetzterFehler then says why): what was
    // found then is incomplete and must not be sent. Asked only in a central till's closing,
    // whose transactions come from every till.
    virtual bool SignierendeClients(const QList<SignierteTransaktion>& tx, QHash<QString, QString>& von)
    {
        (void)tx;
        (void)von;
        return true;
    }
};

class Kassenabschluss {
public:
    // dienst and u must outlive the object; the program's world by default.
    explicit Kassenabschluss(AbschlussDienst& dienst, const AbschlussUmfeld& u = ProgrammAbschlussUmfeld());

    bool lKorr = false; // correction mode
    std::uint32_t nKorrRec = 0; // record of DSFV_AB.DBF to correct
    bool lKennwortGeprueft = false; // correction: the caller asked for the access code already
    QString cKorrLoeschId; // correction: export id to delete at the service before sending
    QProgressBar* PBar = nullptr; // progress of the current step; may be null
    QDate dV2StDat; // start of the current TSE period; invalid: read from KVAR2 V2STDAT/V2STZEIT
    QString cV2StZeit;
    // Called after the closing number was advanced ("Nummer") and after the closing was
    // recorded ("Erfasst"), normal mode only: the daily closing notes its progress there
    // (and its crash test ends the process there). May be empty.
    std::function<void(const QString& schritt)> nachSchritt;

    // Closes the day whose journal tables are open; cKenn is its stamp yyyymmdd_hhmmss.
    bool ErstelleAbschluss(const QString& cKenn);

    // For the caller and for tests: the texts of the last run, its export id and state.
    const AbschlussTexte& Texte() const { return texte_; }
    const QString& ExportId() const { return exportId_; }
    const QString& Zustand() const { return zustand_; }

private:
    bool KennwortPruefen();
    bool Erfassen(const QString& cKenn, double nAbschlNr);
    // dsfError.log and the box; grund (when not empty) replaces the box's text after "ACHTUNG! ...".
    void UploadFehler(const QString& grund = QString());
    AbschlussDienst& d_;
    const AbschlussUmfeld& u_;
    AbschlussTexte texte_;
    QString exportId_, zustand_;
};

// The layout of dsfError.log for a text (fiscal::dsf::Eingerueckt, then a line break).
QString DsfFehlerLogText(const QString& cLastError);

} // namespace closing
