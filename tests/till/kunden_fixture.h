// Customers whose sort numbers are prefixes of each other, in a customer table whose sort
// number is 15 characters wide (the till's key) or wider (as Ordavia's may be): the cases every
// lookup of a customer by its sort number runs, and the table they need.
#pragma once

#include "xbase/field_def.h"
#include "xbase/table.h"

#include <QString>
#include <gtest/gtest.h>

#include <vector>

namespace kundentest {

struct KundenFall {
    const char* name;
    int breite; // width of SORTNR
    std::vector<const char*> kunden; // their sort numbers
    const char* gesucht;
    const char* gefunden; // sort number of the customer found; null: none
};

inline void PrintTo(const KundenFall& f, std::ostream* o)
{
    *o << f.name;
}

inline const std::vector<KundenFall>& Faelle()
{
    static const std::vector<KundenFall> f {
        { "the number itself beside a longer one", 20, { "123", "12" }, "12", "12" },
        { "customer 12 does not find customer 123", 20, { "123", "120" }, "12", nullptr },
        { "a number of the key's 15 characters does not find a longer one", 20, { "1234567890123456" },
            "123456789012345", nullptr },
        { "a number of 15 characters finds itself beside a longer one", 20,
            { "1234567890123456", "123456789012345" }, "123456789012345", "123456789012345" },
        { "a number longer than a 15-character key is not cut to another", 15, { "123456789012345" },
            "1234567890123456", nullptr },
        { "case and blanks around the number do not count", 20, { "K100" }, " k100 ", "K100" },
    };
    return f;
}

// Makes the customer table of t anew at its place: its fields, with SORTNR breite wide, and its
// tags, holding the customers nummern, each with NAME1 "Kunde " and its number. t is left as
// open or closed as it was; the other tables of that file (andere) are closed meanwhile and
// opened again when they were open.
inline void KundenNeu(xb::Table& t, int breite, const std::vector<const char*>& nummern,
    const std::vector<xb::Table*>& andere = {})
{
    std::vector<xb::Table*> wiederOeffnen;
    for (xb::Table* a : andere)
        if (a->active()) {
            a->close();
            wiederOeffnen.push_back(a);
        }
    const bool offen = t.active();
    if (!offen)
        t.open();
    xb::FieldList felder = t.fields();
    for (xb::FieldDef& f : felder) {
        f.offset = 0;
        if (f.name.compare("SORTNR", Qt::CaseInsensitive) == 0)
            f.width = breite;
    }
    const QString pfad = t.filePath();
    t.close();
    xb::Table::createTable(pfad, felder, t.tagDefs());
    t.open();
    for (const char* n : nummern) {
        t.append();
        t.setString("SORTNR", n);
        t.setString("NAME1", QStringLiteral("Kunde ") + n);
        t.post();
    }
    t.commit();
    if (!offen)
        t.close();
    for (xb::Table* a : wiederOeffnen)
        a->open();
}

} // namespace kundentest
