// The texts of a cash point closing built from one journal day (abschluss_tag.h): the
// transactions (one per TSE transaction of the day, with lines, payments and VAT amounts),
// the cash statement's business cases and its payment, as the DSFinV-K client sends them
// (fiscal::Tksv::InsertCashPointClosing) and the closing check reads them
// (fiscal::CPClosingOK). Fragments come from fiscal/dsf_bausteine.h, the spacing from
// fiscal/dsf_json.h.
//
// The texts are consistent by construction for a correct day: every line amount (vouchers and
// discounts included) is the one rounded amount of the model, the statement sums are taken
// per business case from the same lines and money records, and every amount is added in
// whole cents.
//
// Pure functions over the model; any thread.
#pragma once

#include "closing/abschluss/abschluss_tag.h"

#include <QDate>
#include <QHash>
#include <QString>
#include <QStringList>

namespace closing {

// What the texts need besides the day.
struct AbschlussKontext {
    QString cClientId; // TSE client of the till (closing_client_id)
    QDate dV2StDat; // start of the current TSE period: transactions before it are "V1 Transaction"
    QString cV2StZeit; // its time, "hh:mm:ss"
};

struct AbschlussTexte {
    QString cFirstTrans, cLastTrans; // receipt numbers of the first and last transaction
    QString cTrans; // content of "transactions"
    QString cBC; // content of the cash statement's "business_cases"
    QString cPay; // content of its "payment"
    // One text per receipt that has a TSE transaction but neither lines nor money records of
    // a known kind: "Bonnummer <n> kein gültiger Belegtyp. Bitte Hotline anrufen!". Such a
    // receipt is left out of the transactions.
    QStringList fehler;
    int transaktionen = 0; // transactions written
};

// Builds the texts. clientVon: the client that signed a transaction, by its tx id in lower
// case, where it is another than k.cClientId (a central till's closing holds the transactions
// of every till); a transaction not listed counts as signed by k.cClientId.
AbschlussTexte BaueAbschlussTexte(
    const AbschlussTag& tag, const AbschlussKontext& k, const QHash<QString, QString>& clientVon = {});

// DSFinV-K business case of a line and of a money record ("Umsatz", "Rabatt",
// "MehrzweckgutscheinKauf", "Geldtransit", ...); empty for kinds without one.
QString GibGeschaeftsvorfall(const TagZeile& z, const QString& gschgru);
QString GibGeschaeftsvorfall(const TagGeld& g);
// Transaction type of a receipt by the kind of its first line, else of its first money
// record ("Beleg", "AVRechnung", "AVSonstige"); empty when neither gives one.
QString GibVorgangsTyp(const TagZeile* ersteZeile, const TagGeld* ersterGeldsatz);

// The VAT rate a line counts under: an invoice paid at the till ("Rechbez") of rate 0
// counts as 99 (no VAT, VAT id 5); any other line its MWSTSATZ.
double ZeilenSatz(const TagZeile& z);

} // namespace closing
