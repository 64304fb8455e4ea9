#include "xbase/file_names.h"

#include <QDir>
#include <QFileInfo>
#include <algorithm>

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

QStringList filesIn(const QString& folder)
{
    return QDir(folder.isEmpty() ? QStringLiteral(".") : folder)
        .entryList(QDir::Files | QDir::Hidden | QDir::System, QDir::Unsorted);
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
    for (const QString& candidate : filesIn(dir))
        if (candidate.toCaseFolded() == folded && (best.isEmpty() || lessNoCase(candidate, best)))
            best = candidate;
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
