// The fields the program binds by name in Ordavia's and the shipped tables.
#pragma once

#include "xbase/field_def.h"

#include <QString>

namespace core {

struct KatalogFeld {
    const char* name;
    char typ;
    int breite;
    int dezimalen;
};

// Field list of ARTIKEL.DBF, ARTPREIS.DBF, VARIABLE.DBF, VARDAT.DBF, RECHBUCH.DBF,
// INVSTRU.DBF, ARTKALK.DBF, BMP.DBF and HILFE.DBF (file name without case); empty for
// any other file.
xb::FieldList KatalogFelder(const QString& datei);

} // namespace core
