/*
 * Completes or discards an article the till appended, through two cursors of its own over the
 * article and price files. Oeffnen binds them, finds both records, remembers the price row's
 * record number and holds the article record in edit state. Speichern and Verwerfen both return to
 * the price row by that number and end in Schliessen, which cancels any open edit and closes both
 * cursors. The destructor discards an article that is still held.
 */
#include "core/kb_artneu.h"

#include "core/kb_dm.h"
#include "core/kb_geld.h"
#include "core/kb_mwst.h"
#include "core/kb_tabhilfen.h"
#include "xbase/edit_guard.h"
#include "xbase/error.h"

namespace core {
namespace {

// A cursor of its own over the file of a data-module table.
void Binde(xb::Table& eigen, const xb::Table& vorbild)
{
    // Closed before the settings change, so a second bind starts over. The cursor gets its own
    // record pointer and edit state over the same file, and moving it leaves the data module's
    // table where it was.
    eigen.close();
    eigen.setDatabaseName(vorbild.databaseName());
    eigen.setTableName(vorbild.tableName());
    eigen.setPassword(vorbild.password());
    eigen.setTagDefs(vorbild.tagDefs());
    eigen.setIndexName(vorbild.indexName());
    eigen.open();
}

QString schluessel(const QString& arnr)
{
    // The key form for tag ARNR: trimmed, upper-cased, and padded or cut to 20 characters; " ab12"
    // becomes "AB12" followed by 16 blanks.
    return arnr.trimmed().toUpper().leftJustified(20, QLatin1Char(' '), true);
}

} // namespace

double ArtNettoPreis(double bvk, const QString& mwkz, const QDate& datum, xb::Table& variable)
{
    const double satz = GibMwstSatz(mwkz, datum, variable);
    // Example: bvk 11.90 and a rate of 19 gives 11.90 / 1.19 = 10.00; a rate of 0 leaves the gross
    // price unchanged.
    return RundeBetrag(bvk / (1 + satz / 100));
}

NeuerArtikel::~NeuerArtikel()
{
    // Only an article still held is discarded. Errors are swallowed because a destructor must not
    // throw.
    if (offen_) {
        try {
            Verwerfen();
        } catch (const std::exception&) {
            // The form is gone; the article stays as the till appended it.
        }
    }
    Schliessen();
}

bool NeuerArtikel::Oeffnen(TdmKasse& dm, const QString& arnr)
{
    // Drops the cursors and any edit of an earlier Oeffnen on the same object.
    Schliessen();
    arnr_ = arnr.trimmed();
    bc_ = &dm.ArtBCTable;
    Binde(art_, dm.tabArtikel);
    Binde(preis_, dm.tabArtVK);
    art_.setTag(QStringLiteral("ARNR"));
    // An empty number or a missing article row fails before anything is locked.
    if (arnr_.isEmpty() || !art_.seek(schluessel(arnr_))) {
        Schliessen();
        return false;
    }
    preis_.setTag(QStringLiteral("ARNRPLI"));
    preis_.seek(schluessel(arnr_), true);
    // The seek can land on a following row or at the end of the file, so the row is accepted only
    // when its own ARNR gives the same key.
    if (preis_.eof() || preis_.isEmpty()
        || schluessel(preis_.asString(QStringLiteral("ARNR"))) != schluessel(arnr_)) {
        Schliessen();
        return false;
    }
    // Kept so that Werte, Speichern and Verwerfen find the price row again wherever the cursor has
    // moved meanwhile.
    preisSatz_ = preis_.recNo();
    try {
        art_.edit();
    } catch (const xb::XBaseError& e) {
        Schliessen();
        // A lock held by another user means false. Every other engine error is rethrown after the
        // cursors are closed.
        if (e.kind() == xb::ErrorKind::RecordLocked)
            return false;
        throw;
    }
    offen_ = true;
    return true;
}

ArtWerte NeuerArtikel::Werte()
{
    ArtWerte w;
    // Without an open cursor the result is the defaults: empty strings and 0.
    if (!art_.active())
        return w;
    w.SORT = art_.asString(QStringLiteral("SORT")).trimmed();
    w.BEZ = art_.asString(QStringLiteral("BEZ")).trimmed();
    w.ME = art_.asString(QStringLiteral("ME")).trimmed();
    w.MWKZ = art_.asString(QStringLiteral("MWKZ")).trimmed();
    w.GRU = art_.asString(QStringLiteral("GRU")).trimmed();
    w.PP = int(art_.asNumber(QStringLiteral("PP")));
    // BVK stays 0 when the price row cannot be reached.
    if (preis_.active() && preis_.goTo(preisSatz_))
        w.BVK = preis_.asNumber(QStringLiteral("BVK"));
    return w;
}

void NeuerArtikel::Speichern(const ArtWerte& w, const QDate& datum, xb::Table& variable)
{
    Q_ASSERT(offen_);
    // Edit state is entered again if the article has fallen back to browse, so the set calls below
    // act on an edited record.
    if (art_.state() == xb::Table::State::Browse)
        art_.edit();
    art_.setString(QStringLiteral("SORT"), w.SORT);
    art_.setString(QStringLiteral("BEZ"), w.BEZ);
    art_.setNumber(QStringLiteral("PP"), w.PP);
    art_.setString(QStringLiteral("ME"), w.ME);
    art_.setString(QStringLiteral("MWKZ"), w.MWKZ);
    art_.setString(QStringLiteral("GRU"), w.GRU);
    art_.setString(QStringLiteral("LAGERJN"), QStringLiteral("J"));
    // The price is written while the article is still held, so that no other till takes the
    // article before its price is there.
    const double vk = ArtNettoPreis(w.BVK, w.MWKZ, datum, variable);
    // Thrown with offen_ still set, so the article stays held and can still be discarded.
    if (!preis_.goTo(preisSatz_))
        throw xb::XBaseError(
            xb::ErrorKind::InvalidArgument, preis_.tableName(), QStringLiteral("price record of ") + arnr_);
    SatzSperren(preis_);
    {
        xb::EditGuard g(preis_, xb::EditGuard::Mode::Edit); // the edit SatzSperren took
        preis_.setNumber(QStringLiteral("BVK"), w.BVK);
        preis_.setNumber(QStringLiteral("VK"), vk);
        g.fertig();
    }
    // Posted only after the price, so the article's lock lasts until its price is written.
    art_.post();
    // Cleared before Schliessen, so the destructor does not discard an article that was stored.
    offen_ = false;
    Schliessen();
}

void NeuerArtikel::Verwerfen()
{
    if (!offen_)
        return;
    // Under the barcode table's append lock: another till looking at the barcode sees the
    // article either held or gone, never free and about to go.
    AnhaengSperre sperre;
    // The append lock is taken only when the barcode table is open.
    if (bc_ && bc_->active())
        sperre.Nehmen(*bc_);
    // The price row is deleted only when it is still there and not already deleted.
    if (preis_.goTo(preisSatz_) && !preis_.isDeleted())
        preis_.deleteRecord();
    // Drops the pending edit before the record is deleted.
    art_.cancel();
    art_.deleteRecord();
    offen_ = false;
    sperre.Freigeben();
    Schliessen();
}

void NeuerArtikel::Schliessen() noexcept
{
    // Each cursor is handled on its own, so an error on the first does not leave the second open.
    // Nothing escapes, which lets the destructor call this.
    for (xb::Table* t : { &art_, &preis_ }) {
        try {
            if (t->active() && t->state() != xb::Table::State::Browse)
                t->cancel();
            t->close();
        } catch (const std::exception&) {
        }
    }
}

} // namespace core
