// Folders and file names.
//
// Folders are written with '/' on this system. The tables and the settings of an
// installation that came from Windows name folders the Windows way ("c:\temp\",
// "..\daten\"); fromWindowsPath() turns such a name into a folder below a configured
// base. Every file operation on a folder that comes from the command line, a
// setting or a table goes through requireFolder() or fileInFolder() first, so that
// a missing or empty folder is refused before anything is read or written (an
// empty folder must never turn into the root folder or the working folder).
//
// All functions are pure text work except requireFolder() and fileInFolder(), which
// look at the file system. They may be called from any thread.
#pragma once

#include <QString>

namespace vdsys {

// A path or the reason why there is none. Error texts are German and can be shown.
struct PathResult {
    QString path;
    QString error;
    bool ok() const { return error.isEmpty(); }
};

// base and name joined by exactly one '/'. An empty base gives name, an empty name
// gives base; nothing else is changed (no cleaning, no check).
QString joinPath(const QString& base, const QString& name);

// folder with one trailing '/'; an empty folder stays empty.
QString withTrailingSlash(const QString& folder);

// The folder itself when it is given and exists as a folder; otherwise an error.
PathResult requireFolder(const QString& folder);

// name inside folder, when folder passes requireFolder() and name is a relative name
// that stays inside it (not empty, not absolute, no ".." part, no backslash, no
// control character).
PathResult fileInFolder(const QString& folder, const QString& name);

// True for a single file or folder name: not empty, not "." or "..", without '/',
// '\\', ':' or control characters.
bool isPlainName(const QString& name);

// A folder named the Windows way, as a folder of this system:
//  - a drive path ("c:\temp\", "D:ablage") loses its drive and lies below base;
//  - a rooted path without drive ("\temp") lies below base;
//  - a relative path ("..\daten\", "daten") is taken relative to base;
//  - a path without backslash and drive that starts with '/' is already a path of
//    this system and is kept.
// Backslashes become '/', the result is cleaned ("a/./b/../c" gives "a/c") and keeps
// a trailing '/' when the input had a trailing separator. Refused: an empty path,
// a network path ("\\server\share"), and every form that needs base when base is empty.
PathResult fromWindowsPath(const QString& path, const QString& base);

} // namespace vdsys
