// The TSE transactions of the till: one per receipt, receipt storno or cash movement.
//
// A transaction is started when the receipt begins (state "ACTIVE", revision 1), collects
// the receipt's gross amounts per VAT rate and per payment type in memory while the receipt
// is posted, and is finished with those amounts after the sum check (state "FINISHED",
// revision 2). Receipt lines are never sent. Every step writes its protocol row and log
// line (tse_protokoll.h). A failed step returns false and never throws: selling goes on and
// the receipt prints kKeineVerbindung in place of the signature block.
//
// The amounts of up to ten receipts are kept apart in ten slots, chosen by the last decimal
// digit of the receipt number.
//
// Not thread-safe: one instance, used on the user-interface thread with the client it was
// given. The instance registers itself as the client's error protocol (Tksv::fehlerProtokoll)
// for its lifetime.
#pragma once

#include "fiscal/tse_absicht.h"
#include "fiscal/tse_protokoll.h"

#include <QJsonDocument>
#include <QString>
#include <array>

namespace fiscal {

class Tksv;

// Printed in place of the signature block when no signature came.
inline const QString kKeineVerbindung = QStringLiteral("KEINE VERBINDUNG ZUR TSE");

// The VAT rate name the service knows ("NORMAL" for 19, "REDUCED_1" for 7, "SPECIAL_RATE_1"
// for 10.7, "SPECIAL_RATE_2" for 5.5, "NULL" for 0); empty for any other rate.
QString MwstName(double nSatz);

// True for the service's id form: 8-4-4-4-12 hexadecimal digits.
bool IstUuid(const QString& id);

// What the service accepts as a transaction's metadata: at most 20 members, names of at most
// 40 characters, text values of at most 500.
inline constexpr int kMetaAnzahlMax = 20;
inline constexpr int kMetaNameMax = 40;
inline constexpr int kMetaWertMax = 500;
// The metadata members (JSON text without braces, as FinishTrans composes them) within those
// limits. Text that keeps them is given back unchanged; otherwise the members are written anew
// with the system's spacing: "BON_ID" first, then the others in name order up to the 20th,
// each name and text value cut at its limit (at a whole character), values that are no text
// written as text. Text that does not parse as members is given back unchanged.
QString MetadatenImRahmen(const QString& cMeta);

// The collected amounts of one receipt.
struct BelegSlot {
    std::array<double, 10> aVATKz {}; // rate in per cent; -1 marks a free entry
    std::array<double, 10> aVATBe {};
    std::array<QString, 10> aPayKz {}; // "CASH" / "NON_CASH"; empty marks a free entry
    std::array<double, 10> aPayBe {};
    QString aReqVAT; // list text of the amounts per VAT rate
    QString aReqPay; // list text of the amounts per payment type
};

// What a receipt prints from its protocol row.
struct TseBelegDaten {
    bool lSigniert = false; // the row holds a FINISHED answer with a signature
    QString cTransId, cStart, cEnde, cSigAlg, cSig, cPubKey, cQr;
    int nRevision = 0;
};
// The row of receipt nBelNr in an open PROT_ table (tag "beleg"); not signed when absent.
TseBelegDaten LeseBelegDaten(xb::Table& prot, qint64 nBelNr, const ProtFelder& f = ProtFelder::Standard());

class TseTransaktion {
public:
    // The texts of the sum mismatch box (caption "FinishTrans").
    static const QString kSummenFehler;
    // The protocol text of a finish that was kept for the next opening, not sent.
    static const QString kNichtGesendet;

    // The protocol's times come from the clock of umfeld (which must outlive this object; the
    // program's parts by default).
    explicit TseTransaktion(Tksv& ksv, const till::KasUmfeld& umfeld = till::ProgrammUmfeld());
    ~TseTransaktion();
    TseTransaktion(const TseTransaktion&) = delete;
    TseTransaktion& operator=(const TseTransaktion&) = delete;

    Tksv& Client() const { return ksv_; }
    TseProtokoll& Protokoll() { return prot_; }
    // The record of the starts sent (tse_absicht.h); without its folder none is kept.
    TseAbsichten& Absichten() { return absichten_; }

    // ---- open-transaction state; both stay set after a finish, the next start replaces them.
    QString cTransTSSId;
    int nRevCount = 0;

    // Starts the transaction of receipt nBelNr ("RECEIPT", "ANNULATION" or "OTHER"). The new
    // id, revision 1 and an empty slot come first, so a start that fails at any point never
    // leaves the previous receipt's transaction to be finished. With lRetry the id held is
    // kept (a new one only when none is held) and the slot is left alone. Signs in first
    // when no token is held. True when the service answered with the state "ACTIVE"; an
    // answer with another state is a failure. A 409 on the repetition of the start (its
    // first answer was lost) is answered by asking the service for the transaction: when it
    // holds it ACTIVE for this client at revision 1, the start counts as done.
    // The transaction is entered in Absichten() (durably) before the request goes out; the
    // entry goes when the start is refused (the service holds nothing) and when the
    // transaction is known FINISHED or CANCELLED.
    bool StartTrans(const QString& cTyp, qint64 nBelNr, bool lRetry);
    // Empties the receipt's slot; always true.
    bool InitBelegArrays(qint64 nBelNr);
    // True when the client is signed in and a transaction id is held; nothing is sent.
    bool UpTransPos(const QString& cTyp, const QString& cBez, double nMenge, double nPreis, qint64 nBelNr,
        const QString& cMetaData);
    // Adds nBrutto to the rate nMwstSatz of the receipt's slot (nMwstBetrag is not used).
    // False (nothing added) when the checks fail.
    bool UpTransMwst(
        const QString& cTyp, double nMwstSatz, double nMwstBetrag, double nBrutto, qint64 nBelNr);
    // Adds nBetrag to payment type cZArt ("CASH" / "NON_CASH") of the receipt's slot.
    bool UpTransZahl(const QString& cTyp, const QString& cZArt, double nBetrag, qint64 nBelNr);
    // Finishes the transaction with the slot's amounts. Without a successful start
    // (nRevCount <= 1 or no id) it sends and writes nothing and gives false, with one
    // exception: when the start was sent and got no answer, the service is asked, and a
    // transaction it holds ACTIVE for this client is taken up and finished. When the client
    // is signed out (a service that did not answer), a finish that may be due is not sent
    // but kept, with kNichtGesendet, in the receipt's protocol row for OffeneAbschliessen. Success needs
    // the answer's state "FINISHED"; a 409 is answered by asking, as for the start. cMetaData:
    // empty, or further metadata members as JSON text without braces whose values the
    // caller has escaped (Tksv::jsonText). When the sums of the slot do not match, the box
    // kSummenFehler is shown, the finish is still sent and the program is asked to end once
    // the posting has run to its end (the box says so). "OTHER" waits one second first.
    bool FinishTrans(const QString& cTyp, qint64 nBelNr, const QString& cMetaData);
    // For a transaction taken up with revision 1 (its start got no answer): asks the service,
    // and when it holds the transaction ACTIVE for this client at revision 1, records that
    // answer for receipt nBelNr and goes on at revision 2. False (nothing changed) otherwise,
    // also when signed out.
    bool StartNachfragen(qint64 nBelNr);
    // Finishes what earlier failures left open at the service: for each protocol row of a
    // receipt below nAbNr (the receipts already posted) other than nAusser (a posting under
    // way, which its own completion finishes) whose state is not "FINISHED" and that kept a
    // finish (a finish that failed, got no answer or could not be sent), the service is asked
    // for the row's transaction. One it holds FINISHED for this client is written into the
    // protocol; one it holds ACTIVE is finished with the kept finish, sent as it was composed
    // then. Rows without a kept finish are not asked about (their start never reached the
    // service or was refused). Needs a sign-in; stops at the first time-out. The number of
    // transactions finished or recorded.
    int OffeneAbschliessen(qint64 nAbNr, qint64 nAusser);
    // Settles the starts of Absichten() that no finish is kept for (the till ended between a
    // start's request and its protocol row, or before the receipt was posted). For each
    // entry of this TSS and client the service is asked for the transaction:
    //  - unknown to the service, CANCELLED, or not this client's: the entry goes;
    //  - FINISHED: the protocol row of its receipt, when it names the transaction, learns the
    //    answer; the entry goes;
    //  - ACTIVE, and the receipt is the one under way (nAusser, not 0): when the receipt's
    //    protocol row names it, it is left to the receipt; when there is no row, it is taken
    //    up: the answer is written as the receipt's start, so the receipt goes on with it; a
    //    row naming another transaction: it is cancelled;
    //  - ACTIVE otherwise (a receipt posted, or a number no receipt is under way for): left to
    //    OffeneAbschliessen when its row keeps a finish, else cancelled (PUT with the state
    //    "CANCELLED" at the next revision); the row naming it records the cancel (so a receipt
    //    of that number starts a transaction of its own), and the entry goes.
    // nAbNr (the next receipt number) is not needed for the decision; it is taken for symmetry
    // with OffeneAbschliessen.
    // Needs a sign-in; stops at the first time-out (the rest waits for the next opening). The
    // number of transactions cancelled.
    int OffeneStartsAufloesen(qint64 nAbNr, qint64 nAusser);
    // True when the VAT amounts and the payment amounts of the slot, each rounded with
    // Runden2NK, are equal.
    bool CheckTransSum(const QString& cTyp, qint64 nBelNr) const;
    // True when a transaction id is held; otherwise the error texts and, for nBelNr != 0, an
    // error protocol entry.
    bool PruefTransId(qint64 nBelNr);
    // A new id (lower case, without braces) into cTransTSSId.
    bool CreateTransTSS();

    // The request bodies, as sent.
    QString StartBody() const;
    QString CancelBody() const;
    QString FinishBody(const QString& cTyp, qint64 nBelNr, const QString& cMetaData) const;

    // ---- protocol
    void SetProtTableAndFields(xb::Table* prTab, const ProtFelder& felder = ProtFelder::Standard());
    // One step: the answer jo (null for a failure) and the request body of a failure.
    void UpdateProt(qint64 nBelNr, const QJsonDocument* jo, const QString& cReq);

    // ---- client metadata (set-up)
    // PATCH of "firma" and "kasse"; true when the answer holds both non-empty.
    bool UpdateClientMeta(const QString& cFirma, const QString& cKasse);
    // GET of the client's metadata; the answer text, empty on failure.
    QString GetClientMeta();

    static int GibSlot(qint64 nBelNr);
    const BelegSlot& Slot(qint64 nBelNr) const { return slots_[GibSlot(nBelNr)]; }

private:
    bool pruefeBeides(qint64 nBelNr);
    // One step (start or finish) at revision nRevCount: true with the answer in *jo when the
    // service holds the transaction in cZustand. A 409 is answered by frageNach.
    bool schritt(const QString& cBody, const QString& cZustand, QJsonDocument* jo);
    // False, with a clear text, when the answer's "state" is not cZustand.
    bool zustandPasst(const QJsonDocument& jo, const QString& cZustand);
    // Asks the service for the transaction: true with its answer when it is in cZustand, of
    // this client and (when the answer names one) at revision nRevision. Otherwise false, and
    // the error texts are those from before the question.
    bool frageNach(const QString& cZustand, int nRevision, QJsonDocument* jo);
    bool pruefeIds(qint64 nBelNr);
    QString transPfad() const;
    void baueVat(BelegSlot& s) const;
    void bauePay(BelegSlot& s) const;

    Tksv& ksv_;
    TseProtokoll prot_;
    TseAbsichten absichten_;
    std::array<BelegSlot, 10> slots_;
    bool lStartUngewiss_ = false; // the last start was sent and got no answer
};

} // namespace fiscal
