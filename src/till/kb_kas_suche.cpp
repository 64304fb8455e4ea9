// The till screen: leaving the article field. A plain lookup by article number or barcode
// with the price of the default price list, until the article entry takes its place.
#include "till/kb_kas.h"

#include "core/kb_dm.h"
#include "core/kb_kvardat.h"
#include "core/kb_routinen.h"
#include "core/kb_tabhilfen.h"
#include "xbase/table.h"

#include <QLineEdit>

namespace till {
namespace {

// A fixed-width index key: trimmed, upper-cased and padded with spaces. For example, " ab12" with
// width 20 becomes "AB12" and 16 spaces. Longer input is not cut.
QString Schluessel(const QString& s, int breite) { return s.trimmed().toUpper().leftJustified(breite, QLatin1Char(' ')); }

} // namespace

void Tfokbkas::EditArtWgExit()
{
    core::TdmKasse* dm = core::dmKasse();
    if (!dm || !dm->tabKasse.active() || dm->tabKasse.isEmpty() || !dm->tabArtikel.active())
        return;
    xb::Table& k = dm->tabKasse;
    xb::Table& art = dm->tabArtikel;
    // The last record of kasse.dbf is the line being entered, and its ISBN field holds what was
    // typed.
    k.last();
    const QString eingabe = k.asString(QStringLiteral("ISBN")).trimmed();
    if (eingabe.isEmpty())
        return;
    core::SetzIndex(art, QStringLiteral("ARNR"), QStringLiteral("Kasse"));
    bool gefunden = art.seek(Schluessel(eingabe, 20));
    double packMenge = 0;
    // Barcode fallback: it walks the barcode records while BARCODE still matches the input. The
    // first one whose ARNR is found in the article table wins, and its MENGE becomes the pack
    // quantity.
    if (!gefunden && dm->ArtBCTable.active()) {
        xb::Table& bc = dm->ArtBCTable;
        core::SetzIndex(bc, QStringLiteral("BCODE"), QStringLiteral("Kasse"));
        for (bool da = bc.seek(Schluessel(eingabe, 30)); da && !bc.eof()
             && bc.asString(QStringLiteral("BARCODE")).trimmed().toUpper() == eingabe.toUpper();
             bc.next()) {
            if (art.seek(Schluessel(bc.asString(QStringLiteral("ARNR")), 20))) {
                gefunden = true;
                packMenge = bc.asNumber(QStringLiteral("MENGE"));
                break;
            }
        }
    }
    if (!gefunden)
        return;
    // The article already on the line keeps the price the cashier may have typed.
    const bool schonDa = k.asString(QStringLiteral("BEZ")).trimmed().size() > 0
        && k.asString(QStringLiteral("ISBN")).trimmed() == art.asString(QStringLiteral("ARNR")).trimmed();
    if (schonDa && k.asNumber(QStringLiteral("VK")) != 0)
        return;
    // This starts from the line's own price, which stays when no price record is found.
    double vk = k.asNumber(QStringLiteral("VK"));
    if (dm->tabArtVK.active() && dm->tabVardat.active()) {
        const QString pli = core::Kvardat(dm->tabVardat).PLI();
        xb::Table& preis = dm->tabArtVK;
        core::SetzIndex(preis, QStringLiteral("ARNRPLI"), QStringLiteral("Kasse"));
        const QString arnr = Schluessel(art.asString(QStringLiteral("ARNR")), 20);
        // The first seek needs article plus price list. The second seek uses the article number
        // alone and is accepted only when the record found carries that article number.
        if (preis.seek(arnr + Schluessel(pli, 3)))
            vk = core::RundeBetrag(preis.asNumber(QStringLiteral("BVK")));
        else if (preis.seek(arnr.trimmed(), true) && preis.asString(QStringLiteral("ARNR")).trimmed().toUpper() == arnr.trimmed())
            vk = core::RundeBetrag(preis.asNumber(QStringLiteral("BVK")));
    }
    k.edit();
    k.setString(QStringLiteral("ISBN"), art.asString(QStringLiteral("ARNR")).trimmed());
    k.setString(QStringLiteral("BEZ"), art.asString(QStringLiteral("BEZ")).trimmed());
    k.setString(QStringLiteral("ORGIBEZ"), art.asString(QStringLiteral("BEZ")).trimmed());
    k.setString(QStringLiteral("GRU"), art.asString(QStringLiteral("GRU")).trimmed());
    k.setString(QStringLiteral("ME"), art.asString(QStringLiteral("ME")).trimmed());
    k.setString(QStringLiteral("MWST"), art.asString(QStringLiteral("MWKZ")).trimmed());
    k.setString(QStringLiteral("LAGBES"), art.asString(QStringLiteral("LAGERJN")).trimmed().toUpper());
    // The typed quantity is multiplied by the pack quantity. For example, 2 scanned with a pack of
    // 6 gives MENGE 12 and PP 6. PP drops any fraction.
    if (packMenge > 0) {
        k.setNumber(QStringLiteral("MENGE"), k.asNumber(QStringLiteral("MENGE")) * packMenge);
        k.setNumber(QStringLiteral("PP"), int(packMenge));
    }
    k.setNumber(QStringLiteral("VK"), vk);
    k.setNumber(QStringLiteral("BASVK"), vk);
    k.post();
    // The line is shown again only after it is posted, so the display reflects the stored values.
    ZeileAnzeigen();
}

} // namespace till
