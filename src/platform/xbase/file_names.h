// File names found regardless of their case on disk: tables written on Windows come as
// "KVARDAT.DBF", the program asks for "kvardat.dbf".
#pragma once

#include <QString>
#include <QStringList>

namespace xb {

// The name of the file in folder that equals name without regard to case; name itself when it
// exists as given; empty when there is none. When several names differ only in case, the
// exact one wins, otherwise the first in the order of listFilesNoCase.
QString findFileNoCase(const QString& folder, const QString& name);

// path with its file name replaced by the name found on disk (findFileNoCase); empty when
// there is no such file.
QString resolvePathNoCase(const QString& path);

// Names of the files (not folders) in folder that match pattern without regard to case;
// '*' matches any run of characters, '?' one character. Sorted case-insensitively, names
// equal without case in byte order of their UTF-8 form, so the order is the same everywhere.
QStringList listFilesNoCase(const QString& folder, const QString& pattern);

// true when name matches the wildcard pattern without regard to case.
bool matchesNoCase(const QString& name, const QString& pattern);

// The order of listFilesNoCase: true when a sorts before b.
bool lessNoCase(const QString& a, const QString& b);

// path with its extension (after the last '.' of the file name) replaced by ext (given
// without the dot); ext is appended when the name has none.
QString replaceExtension(const QString& path, const QString& ext);

} // namespace xb
