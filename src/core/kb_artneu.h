// The records of a new article while the new-article entry completes it: the ARTIKEL and
// ARTPREIS records the till appended for an unknown barcode, held through cursors of their
// own over the data module's files.
//
// From Oeffnen to Speichern or Verwerfen the article record is locked (held in edit state),
// so that another till that meets the same barcode sees the article as being created and does
// not take it half-filled (kas_artikel.cpp). Speichern writes what the entry holds and posts;
// Verwerfen deletes article and price record (the barcode row stays) under the barcode table's
// append lock, the lock another till looks at the barcode under. An object destroyed before
// either ran discards, so that nothing half-filled stays in the master data.
//
// User-interface thread only.
#pragma once

#include "xbase/table.h"

#include <QDate>
#include <QString>

namespace core {

class TdmKasse;

// The net price of a gross price under a VAT code on datum: BVK / (1 + rate / 100) with the
// rate of GibMwstSatz (the code mapped for the reduction period of 2020; 0 for an unknown
// code), rounded by RundeBetrag. Moves variable's record pointer.
double ArtNettoPreis(double bvk, const QString& mwkz, const QDate& datum, xb::Table& variable);

// What the entry writes into the article and its price.
struct ArtWerte {
    QString SORT, BEZ, ME, MWKZ, GRU;
    int PP = 0;
    double BVK = 0;
};

class NeuerArtikel {
public:
    NeuerArtikel() = default;
    ~NeuerArtikel();
    NeuerArtikel(const NeuerArtikel&) = delete;
    NeuerArtikel& operator=(const NeuerArtikel&) = delete;

    // Opens cursors over the files of dm's tabArtikel and tabArtVK, finds the records of
    // arnr (ARTIKEL on tag ARNR, the first ARTPREIS row of the article) and locks the article
    // record. False when either record is missing or the article is locked by another user;
    // other engine errors are passed on. The barcode table (dm's ArtBCTable) is used by
    // Verwerfen.
    bool Oeffnen(TdmKasse& dm, const QString& arnr);
    bool Offen() const { return offen_; }
    const QString& Arnr() const { return arnr_; }
    // The article's values as the till appended them.
    ArtWerte Werte();

    // Writes the values, LAGERJN "J", posts the article, then the price record's BVK and its
    // net price VK (ArtNettoPreis on datum with variable) and posts it. Engine errors are
    // passed on with the records still held (the entry may try again or discard).
    void Speichern(const ArtWerte& w, const QDate& datum, xb::Table& variable);
    // Deletes the price record and the article record. Engine errors are passed on.
    void Verwerfen();

private:
    xb::Table art_ { "ArtErfassungArtikel" };
    xb::Table preis_ { "ArtErfassungPreis" };
    xb::Table* bc_ = nullptr;
    QString arnr_;
    std::uint32_t preisSatz_ = 0;
    bool offen_ = false;
    void Schliessen() noexcept;
};

} // namespace core
