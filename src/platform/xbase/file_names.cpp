#include "xbase/file_names.h"

#include <QFile>
#include <QFileInfo>
#include <algorithm>
#include <cstring>

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>

namespace xb {

namespace {

// Iterative wildcard match on case-folded text; backtracks only to the last '*'.
bool wildcard(const QString& s, const QString& p)
{
    qsizetype si = 0, pi = 0, star = -1, mark = 0;
    while (si < s.size()) {
        if (pi < p.size() && (p[pi] == QLatin1Char('?') || p[pi] == s[si])) {
            ++si;
            ++pi;
        } else if (pi < p.size() && p[pi] == QLatin1Char('*')) {
            star = pi++;
            mark = si;
        } else if (star >= 0) {
            pi = star + 1;
            si = ++mark;
        } else {
            return false;
        }
    }
    while (pi < p.size() && p[pi] == QLatin1Char('*'))
        ++pi;
    return pi == p.size();
}

// Every entry of folder that is not a folder (hidden files, special files and broken links
// included), unsorted. The entry's type from the listing decides; only a link or an entry of
// unknown type is asked about, so a folder of many tables costs no call per file.
QStringList filesIn(const QString& folder)
{
    const QByteArray ordner = QFile::encodeName(folder.isEmpty() ? QStringLiteral(".") : folder);
    DIR* d = ::opendir(ordner.constData());
    if (!d)
        return {};
    QStringList out;
    const int fd = ::dirfd(d);
    while (const dirent* e = ::readdir(d)) {
        const char* n = e->d_name;
        if (n[0] == '.' && (n[1] == 0 || (n[1] == '.' && n[2] == 0)))
            continue;
        if (e->d_type == DT_DIR)
            continue;
        if (e->d_type == DT_LNK || e->d_type == DT_UNKNOWN) {
            struct stat st;
            if (::fstatat(fd, n, &st, 0) == 0) {
                if (S_ISDIR(st.st_mode))
                    continue;
            } else if (::fstatat(fd, n, &st, AT_SYMLINK_NOFOLLOW) != 0) {
                continue; // gone since the listing
            }
        }
        // A name of plain ASCII decodes as Latin-1 to the same text, without the locale's
        // decoder (most of a listing's cost).
        const std::size_t len = std::strlen(n);
        const bool ascii
            = std::all_of(n, n + len, [](char c) { return static_cast<unsigned char>(c) < 0x80; });
        out.append(ascii ? QString::fromLatin1(n, qsizetype(len)) : QFile::decodeName(n));
    }
    ::closedir(d);
    return out;
}

bool isAscii(const QString& s)
{
    return std::all_of(s.cbegin(), s.cend(), [](QChar c) { return c.unicode() < 0x80; });
}

} // namespace

bool matchesNoCase(const QString& name, const QString& pattern)
{
    return wildcard(name.toCaseFolded(), pattern.toCaseFolded());
}

bool lessNoCase(const QString& a, const QString& b)
{
    const int c = QString::compare(a.toCaseFolded(), b.toCaseFolded(), Qt::CaseSensitive);
    if (c != 0)
        return c < 0;
    return a.toUtf8() < b.toUtf8();
}

QStringList listFilesNoCase(const QString& folder, const QString& pattern)
{
    QStringList out;
    for (const QString& name : filesIn(folder))
        if (matchesNoCase(name, pattern))
            out.append(name);
    std::sort(out.begin(), out.end(), lessNoCase);
    return out;
}

QString findFileNoCase(const QString& folder, const QString& name)
{
    if (name.isEmpty())
        return {};
    const QString dir = folder.isEmpty() ? QStringLiteral(".") : folder;
    const QFileInfo exact(dir + QLatin1Char('/') + name);
    if (exact.exists() && !exact.isDir())
        return name;
    QString best;
    const QString folded = name.toCaseFolded();
    // Two names of plain ASCII are equal without case exactly when they are equal letter for
    // letter with A-Z taken as a-z; only a name with other characters (some fold to ASCII
    // letters) is folded whole.
    const bool nameAscii = isAscii(name);
    for (const QString& candidate : filesIn(dir)) {
        const bool same = nameAscii && isAscii(candidate)
            ? candidate.size() == name.size() && QString::compare(candidate, name, Qt::CaseInsensitive) == 0
            : candidate.toCaseFolded() == folded;
        if (same && (best.isEmpty() || lessNoCase(candidate, best)))
            best = candidate;
    }
    return best;
}

QString resolvePathNoCase(const QString& path)
{
    const QFileInfo fi(path);
    const QString found = findFileNoCase(fi.path(), fi.fileName());
    if (found.isEmpty())
        return {};
    const qsizetype slash = path.lastIndexOf(QLatin1Char('/'));
    return slash < 0 ? found : path.left(slash + 1) + found;
}

QString replaceExtension(const QString& path, const QString& ext)
{
    const qsizetype slash = path.lastIndexOf(QLatin1Char('/'));
    const qsizetype dot = path.lastIndexOf(QLatin1Char('.'));
    const QString stem = dot > slash ? path.left(dot) : path;
    return stem + QLatin1Char('.') + ext;
}

} // namespace xb
