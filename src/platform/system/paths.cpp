/*
 * Checks and converts folder and file paths. joinPath joins two parts with one '/'. requireFolder
 * and fileInFolder refuse empty, missing or escaping names before any file access. fromWindowsPath
 * puts drive, rooted and relative Windows names below a base folder, cleaned by QDir::cleanPath.
 * Each failure is a PathResult with an error text and an empty path.
 */
#include "system/paths.h"

#include <QDir>
#include <QFileInfo>

namespace vdsys {

QString joinPath(const QString& base, const QString& name)
{
    if (base.isEmpty())
        return name;
    if (name.isEmpty())
        return base;
    QString b = base;
    // Trailing slashes are stripped, but one character is always kept, so a base of "/" stays "/"
    // while "/data//" becomes "/data".
    while (b.size() > 1 && b.endsWith(QLatin1Char('/')))
        b.chop(1);
    qsizetype start = 0;
    while (start < name.size() && name.at(start) == QLatin1Char('/'))
        ++start;
    // A root base already ends in the separator: joinPath("/", "/x") gives "/x", while
    // joinPath("/data//", "/x") gives "/data/x".
    if (b == QLatin1String("/"))
        return b + name.mid(start);
    return b + QLatin1Char('/') + name.mid(start);
}

QString withTrailingSlash(const QString& folder)
{
    if (folder.isEmpty() || folder.endsWith(QLatin1Char('/')))
        return folder;
    return folder + QLatin1Char('/');
}

PathResult requireFolder(const QString& folder)
{
    if (folder.trimmed().isEmpty())
        return { QString(), QStringLiteral("Es ist kein Ordner angegeben.") };
    if (!QFileInfo(folder).isDir())
        return { QString(), QStringLiteral("Der Ordner \"%1\" ist nicht vorhanden.").arg(folder) };
    return { folder, QString() };
}

PathResult fileInFolder(const QString& folder, const QString& name)
{
    PathResult f = requireFolder(folder);
    if (!f.ok())
        return f;
    const QString bad = QStringLiteral("Der Dateiname \"%1\" ist nicht zulässig.").arg(name);
    // A leading '/' would make the name absolute, and a backslash is refused as a character rather
    // than read as a separator.
    if (name.isEmpty() || name.startsWith(QLatin1Char('/')) || name.contains(QLatin1Char('\\')))
        return { QString(), bad };
    for (QChar c : name) {
        if (c.unicode() < 0x20 || c.unicode() == 0x7F)
            return { QString(), bad };
    }
    // Empty parts are skipped, so "a//b" passes, while "a/../b" splits into "a", "..", "b" and is
    // refused.
    for (const QString& part : name.split(QLatin1Char('/'), Qt::SkipEmptyParts)) {
        if (part == QLatin1String(".."))
            return { QString(), bad };
    }
    return { joinPath(folder, name), QString() };
}

bool isPlainName(const QString& name)
{
    if (name.isEmpty() || name == QLatin1String(".") || name == QLatin1String(".."))
        return false;
    for (QChar c : name) {
        if (c == QLatin1Char('/') || c == QLatin1Char('\\') || c == QLatin1Char(':') || c.unicode() < 0x20
            || c.unicode() == 0x7F)
            return false;
    }
    return true;
}

namespace {

bool hasDrive(const QString& p)
{
    return p.size() >= 2 && p.at(1) == QLatin1Char(':') && p.at(0).isLetter() && p.at(0).unicode() < 0x80;
}

} // namespace

PathResult fromWindowsPath(const QString& path, const QString& base)
{
    const QString p = path.trimmed();
    if (p.isEmpty())
        return { QString(), QStringLiteral("Es ist kein Ordner angegeben.") };
    const bool windowsStyle = p.contains(QLatin1Char('\\')) || hasDrive(p);
    // A name with no backslash or drive that starts with '/' ignores base: "/a/./b/" becomes
    // "/a/b/". "/" stays "/" because the slash is only added back to paths longer than one
    // character.
    if (!windowsStyle && p.startsWith(QLatin1Char('/')))
        return { QDir::cleanPath(p)
                + (p.endsWith(QLatin1Char('/')) && p.size() > 1 ? QStringLiteral("/") : QString()),
            QString() };

    QString rest = p;
    rest.replace(QLatin1Char('\\'), QLatin1Char('/'));
    // This is tested after backslashes become '/', so "\\server\share" is seen as "//server/share"
    // before the drive and the leading slashes are removed.
    if (rest.startsWith(QLatin1String("//")))
        return { QString(),
            QStringLiteral("Der Netzwerkpfad \"%1\" kann nicht umgesetzt werden.").arg(path) };
    if (hasDrive(rest))
        rest = rest.mid(2);
    while (rest.startsWith(QLatin1Char('/')))
        rest.remove(0, 1);
    if (base.trimmed().isEmpty())
        return { QString(),
            QStringLiteral("Für den Ordner \"%1\" ist kein Basisordner eingestellt.").arg(path) };

    const bool trailing = rest.isEmpty() || rest.endsWith(QLatin1Char('/'));
    // Example with base "/srv/vd": "c:\temp\" is reduced to "temp/", cleaned to "/srv/vd/temp" and
    // gets its trailing '/' back. "..\daten" gives "/srv/daten".
    QString out = QDir::cleanPath(rest.isEmpty() ? base : base + QLatin1Char('/') + rest);
    if (trailing && !out.endsWith(QLatin1Char('/')))
        out += QLatin1Char('/');
    return { out, QString() };
}

} // namespace vdsys
