/*
 * Wraps engine table calls: setting the active tag with retries, soft seek and skip that do
 * nothing on a closed table, reopening a table exclusively, setting and clearing master/detail
 * links, and copying a record field by field by name. Before a tag change or a reopening, a
 * pending edit is ended: it is posted, unless it is an appended record still entirely blank, which
 * is cancelled. Closing and opening go through OeffneTabellen, with false to close and true to
 * open. The overloads without a form name or flag pointer read the main window or data module and
 * forward to the full versions.
 */
#include "core/kb_tabellen.h"

#include "core/kb_dm.h"
#include "core/kb_hau.h"
#include "core/lib2.h"
#include "xbase/codepage.h"
#include "xbase/edit_guard.h"
#include "xbase/error.h"
#include "xbase/table.h"

namespace core {
namespace {

// Number of attempts SetzIndex makes before it gives up and leaves the previous tag active.
constexpr int kIndexVersuche = 5;

bool bearbeitet(const xb::Table& t)
{
    return t.state() == xb::Table::State::Edit || t.state() == xb::Table::State::Insert;
}

// An appended record that nobody has filled yet: every byte blank.
bool leererNeuerSatz(const xb::Table& t)
{
    // Only an appended record counts; a blank record in Edit state is posted like any other.
    if (t.state() != xb::Table::State::Insert)
        return false;
    const QByteArray b = t.recordBytes();
    for (char c : b)
        if (c != ' ')
            return false;
    return true;
}

// Ends a pending edit. The engine keeps no changed flag, so an edit is posted (an unchanged
// record is written with the same bytes); only an appended record still blank is cancelled.
void beendeBearbeitung(xb::Table& t)
{
    if (!t.active() || !bearbeitet(t))
        return;
    if (leererNeuerSatz(t))
        t.cancel();
    else
        t.post();
}

QString rechtsGetrimmt(QString s)
{
    qsizetype n = s.size();
    // Only trailing spaces are removed, so "AB  " becomes "AB" while leading spaces and other
    // whitespace stay.
    while (n > 0 && s.at(n - 1) == QLatin1Char(' '))
        --n;
    s.truncate(n);
    return s;
}

bool gleicherName(const QString& a, const QString& b)
{
    return a.compare(b, Qt::CaseInsensitive) == 0;
}

// Copies field q of quelle into field z of ziel (both in edit or insert state as needed).
void kopiereFeld(const xb::Table& quelle, int q, xb::Table& ziel, int z)
{
    const xb::FieldDef& qf = quelle.fields()[std::size_t(q)];
    const xb::FieldDef& zf = ziel.fields()[std::size_t(z)];
    const QString& name = zf.name;
    // A blob target is filled only from a blob source, and a blob source feeds no other type; in
    // both cases the target field keeps its value.
    if (zf.type == 'B') {
        if (qf.type == 'B')
            ziel.setBlob(name, quelle.blob(qf.name));
        return;
    }
    if (qf.type == 'B')
        return;
    // A memo target takes the source memo text, or the right-trimmed text of any other field type.
    if (zf.type == 'M') {
        ziel.setMemoText(
            name, qf.type == 'M' ? quelle.memoText(qf.name) : rechtsGetrimmt(quelle.asString(q)));
        return;
    }
    // Memo text goes only into a character field; other target types keep their value.
    if (qf.type == 'M') {
        if (zf.type == 'C')
            ziel.setString(name, quelle.memoText(qf.name));
        return;
    }
    // Numeric fields are matched by kind, so a number crosses between two numeric field types; the
    // same type copies the raw value; any other target parses the text trimmed on both sides and
    // converted to cp1252.
    if (zf.isNumeric() && qf.isNumeric())
        ziel.setNumber(name, quelle.asNumber(q));
    else if (zf.type == qf.type)
        ziel.setValue(name, quelle.value(q));
    else if (zf.type == 'C')
        ziel.setString(name, rechtsGetrimmt(quelle.asString(q)));
    else
        ziel.setValue(name, xb::Value::fromText(xb::toCp1252(quelle.asString(q).trimmed())));
}

} // namespace

bool SetzIndex(xb::Table& tabelle, const QString& tag, const QString& aktiveForm)
{
    const bool artFormular = aktiveForm.startsWith(QLatin1String("Art"));
    const QString name = tag.trimmed();
    for (int versuch = 0; versuch < kIndexVersuche; ++versuch) {
        if (!tabelle.active()) {
            tabelle.setIndexName(name);
            return true;
        }
        // Under an "Art" form the edit must stay pending, so a tag change is only possible when no
        // edit is open.
        const bool darfBeenden = !artFormular;
        try {
            if (darfBeenden)
                beendeBearbeitung(tabelle);
            // The engine would post a pending edit to change the tag; one that may not be
            // ended here makes the attempt fail instead.
            if (!bearbeitet(tabelle)) {
                tabelle.setTag(name);
                // The kept index name is taken from the engine's tag rather than the trimmed
                // argument, so it matches what the engine reports.
                tabelle.setIndexName(tabelle.tag());
                return true;
            }
        } catch (const xb::XBaseError&) {
            // the attempt failed; the previous tag is still active
        }
        // Retrying is pointless once the table has closed or the edit is not allowed to end.
        if (!tabelle.active() || !darfBeenden)
            return false;
    }
    return false;
}

bool WeichSuchen(xb::Table& tabelle, const QString& schluessel)
{
    if (!tabelle.active())
        return false;
    return tabelle.seek(schluessel, true);
}

bool WeichSuchen(xb::Table& tabelle, double schluessel)
{
    if (!tabelle.active())
        return false;
    return tabelle.seek(schluessel, true);
}

int TabelleSkip(xb::Table& tabelle, int n)
{
    if (!tabelle.active())
        return 0;
    return tabelle.skip(n);
}

bool TabelleExklusiv(xb::Table& tabelle, bool exklusiv)
{
    OeffneTabellen({ &tabelle }, false);
    tabelle.setExclusive(exklusiv);
    try {
        tabelle.open();
        tabelle.refresh();
        return true;
    } catch (const xb::XBaseError& e) {
        tabelle.close();
        // Only an exclusive open refused as in use gets the quiet shared reopen; every other error
        // falls through to the opener's message.
        if (e.kind() == xb::ErrorKind::InUse && exklusiv) {
            tabelle.setExclusive(false);
            OeffneTabellen({ &tabelle }, true);
            return false;
        }
    }
    // Any other failure: the opener shows its message and asks the program to end.
    OeffneTabellen({ &tabelle }, true);
    return false;
}

void SetzMasterLink(
    xb::Table& detail, xb::Table* master, const QString& indexName, const QString& masterFelder, bool reopen)
{
    // A closed detail has no active tag, so the tag it will open with is compared instead.
    const QString tagJetzt = detail.active() ? detail.tag() : detail.indexName();
    const bool unveraendert = detail.master() == master && gleicherName(detail.masterFields(), masterFelder)
        && gleicherName(tagJetzt, indexName.trimmed());
    if (!unveraendert) {
        if (detail.active() && reopen) {
            beendeBearbeitung(detail);
            OeffneTabellen({ &detail }, false);
        }
        // The link is cleared before the tag changes and is set again only after the new tag is in
        // place.
        detail.setMaster(nullptr, QString());
        detail.setIndexName(indexName.trimmed());
        if (detail.active())
            detail.setTag(indexName.trimmed());
        detail.setMaster(master, masterFelder);
    }
    if (reopen && !detail.active())
        OeffneTabellen({ &detail }, true);
    if (detail.active())
        detail.refresh();
}

bool LoeseMasterLinks(const std::vector<xb::Table*>& tabellen)
{
    bool alleGut = true;
    for (xb::Table* t : tabellen) {
        if (!t)
            continue;
        try {
            t->setMaster(nullptr, QString());
            if (!t->active())
                alleGut = OeffneTabellen({ t }, true) && alleGut;
            else
                t->refresh();
        } catch (const xb::XBaseError&) {
            alleGut = false;
        }
    }
    return alleGut;
}

bool LoeseMasterLinks(std::initializer_list<xb::Table*> tabellen)
{
    return LoeseMasterLinks(std::vector<xb::Table*>(tabellen));
}

void SatzKopieren(xb::Table& quelle, xb::Table& ziel, bool anhaengen, bool* lDatUeber)
{
    if (anhaengen) {
        // Flagge is declared before the guard, so the guard is destroyed and posts while lDatUeber
        // is still set; the old value returns when this block ends.
        struct Flagge {
            bool* flagge;
            bool vorher;
            ~Flagge()
            {
                if (flagge)
                    *flagge = vorher;
            }
        } flagge { lDatUeber, lDatUeber ? *lDatUeber : false };
        if (lDatUeber)
            *lDatUeber = true;
        xb::EditGuard g(ziel, xb::EditGuard::Mode::Append);
        g.fertig(); // when OnNewRecord has not posted the record already
    }
    try {
        const xb::FieldList& zielFelder = ziel.fields();
        const xb::FieldList& quellFelder = quelle.fields();
        for (std::size_t i = 0; i < zielFelder.size(); ++i) {
            const QString& name = zielFelder[i].name;
            if (gleicherName(name, QLatin1String("NUMMER")) || gleicherName(name, QLatin1String("POS")))
                continue;
            int q = -1;
            // Same position first, name lookup otherwise: target field 3 "PREIS" uses source field
            // 3 if it is also named "PREIS".
            if (i < quellFelder.size() && gleicherName(quellFelder[i].name, name))
                q = int(i);
            else
                q = quelle.fieldIndex(name);
            if (q < 0)
                continue;
            // Edit starts only at the first copied field, so a target with no namesakes is never
            // put into edit state.
            if (!bearbeitet(ziel))
                ziel.edit();
            kopiereFeld(quelle, q, ziel, int(i));
        }
        if (bearbeitet(ziel))
            ziel.post();
    } catch (...) {
        // The partial edit is discarded before the error is passed on, so ziel is never left in
        // edit state.
        ziel.cancel();
        throw;
    }
}

bool SetzIndex(xb::Table& tabelle, const QString& tag)
{
    // Without a main window the form name is empty, so SetzIndex may end pending edits.
    const Tfokbhau* h = fokbhau();
    return SetzIndex(tabelle, tag, h ? h->cFormActive : QString());
}

void SatzKopieren(xb::Table& quelle, xb::Table& ziel, bool anhaengen)
{
    TdmKasse* dm = dmKasse();
    SatzKopieren(quelle, ziel, anhaengen, dm ? &dm->lDatUeber : nullptr);
}

} // namespace core
