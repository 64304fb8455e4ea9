// Fixtures of the report tests: small line tables, template files, PDF and image checks.
#pragma once

#include <QImage>
#include <QString>
#include <QStringList>
#include <ostream>

namespace rpttest {

// Writes text (UTF-8) to path, replacing it.
void writeText(const QString& path, const QString& text);
QByteArray readBytes(const QString& path);

// Creates a table with one character field TEXT of width 60 and one record per line.
// Records whose index is in deleted are marked deleted.
void makeLineTable(const QString& path, const QStringList& lines, const QList<int>& deleted = {});

// Number of page objects in a PDF file (0 when it cannot be read).
int pdfPageCount(const QString& path);

// Horizontal bands of ink: runs of pixel rows holding a dark pixel, counted within the
// columns from left to right (all columns when right is 0).
int inkBands(const QImage& image, int left = 0, int right = 0);
// Dark pixels inside rect.
int darkPixels(const QImage& image, const QRect& rect);

} // namespace rpttest

#define RPT_NAMED_CASE(T)                                                                                    \
    [[maybe_unused]] inline void PrintTo(const T& c, std::ostream* os)                                       \
    {                                                                                                        \
        *os << c.name;                                                                                       \
    }
