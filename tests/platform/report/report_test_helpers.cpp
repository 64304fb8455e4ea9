/*
 * Builds inputs for the report tests and measures their outputs: it writes and reads files, fills
 * a one-field table record by record with optional deletions, counts page objects in a PDF by
 * scanning its text, and counts ink bands and dark pixels in a rendered image. Each helper stands
 * alone and keeps no state between calls.
 */
#include "report_test_helpers.h"

#include "xbase/table.h"

#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <gtest/gtest.h>

namespace rpttest {

void writeText(const QString& path, const QString& text)
{
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate))
        ADD_FAILURE() << "cannot write " << path.toStdString();
    f.write(text.toUtf8());
}

QByteArray readBytes(const QString& path)
{
    QFile f(path);
    // An unreadable file gives an empty array rather than an error, which pdfPageCount turns into
    // 0.
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

void makeLineTable(const QString& path, const QStringList& lines, const QList<int>& deleted)
{
    xb::Table::createTable(path, { xb::field("TEXT", 'C', 60) });
    xb::Table t;
    const QFileInfo info(path);
    t.setDatabaseName(info.absolutePath());
    t.setTableName(info.fileName());
    t.open();
    for (int i = 0; i < lines.size(); ++i) {
        t.append();
        t.setString(QStringLiteral("TEXT"), lines[i]);
        t.post();
        // The record is marked deleted right after it is posted, so deleted holds indices into
        // lines; an index outside that range is never matched.
        if (deleted.contains(i))
            t.deleteRecord();
    }
    t.close();
}

int pdfPageCount(const QString& path)
{
    // The lookahead rejects /Pages and longer names such as /PageLabel, so '/Type /Pages' does not
    // count but '/Type/Page>>' does; Latin-1 decoding maps each byte to one character, so binary
    // streams do not upset the scan.
    static const QRegularExpression page(QStringLiteral("/Type\\s*/Page(?![s\\w])"));
    const QString text = QString::fromLatin1(readBytes(path));
    int n = 0;
    for (auto it = page.globalMatch(text); it.hasNext(); it.next())
        ++n;
    return n;
}

int inkBands(const QImage& image, int left, int right)
{
    if (right <= 0)
        right = image.width();
    int bands = 0;
    bool inBand = false;
    for (int y = 0; y < image.height(); ++y) {
        bool ink = false;
        // The row scan stops at the first pixel with gray below 128.
        for (int x = left; x < right && !ink; ++x)
            ink = qGray(image.pixel(x, y)) < 128;
        // A band starts only where a dark row follows a light row or the top edge, so dark rows 3
        // to 5 and 9 give 2 bands.
        if (ink && !inBand)
            ++bands;
        inBand = ink;
    }
    return bands;
}

int darkPixels(const QImage& image, const QRect& rect)
{
    int n = 0;
    // Clipping to the image keeps pixel() in range; a rect lying wholly outside gives no rows to
    // scan and 0.
    const QRect r = rect.intersected(image.rect());
    for (int y = r.top(); y <= r.bottom(); ++y)
        for (int x = r.left(); x <= r.right(); ++x)
            n += qGray(image.pixel(x, y)) < 128;
    return n;
}

} // namespace rpttest
