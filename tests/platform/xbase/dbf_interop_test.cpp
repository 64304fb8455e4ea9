// Our plain tables read in Debian's python3-dbf and python3-dbfread, and theirs read here.
#include "dbf_test_helpers.h"

#include "support/temp_dir.h"
#include "xbase/codepage.h"
#include "xbase/dbf_file.h"
#include "xbase/error.h"
#include "xbase/field_codec.h"

#include <gtest/gtest.h>

namespace {

using namespace dbftest;
using xb::DbfFile;
using xb::OpenMode;

// One test record as both libraries should report it; the amount is compared at two decimals.
struct Row {
    QString name;
    double amount;
    QDate date;
    bool active;
    bool deleted;
};

// The rows cover non-ASCII names, negative and fractional amounts, a leap day, an empty date and
// one deleted record, the third.
const std::vector<Row> kRows = {
    { QStringLiteral("Müller Straße"), -12.5, QDate(2024, 2, 29), true, false },
    { QStringLiteral("Öl & Äpfel"), 1234567.89, QDate(), false, false },
    { QStringLiteral("gelöscht"), 0, QDate(1999, 12, 31), true, true },
    { QStringLiteral("Zürich"), -0.01, QDate(2000, 1, 1), false, false },
};

// One line a record: name|amount|date|logical|deleted, as each library reports it.
const char* kReadWithDbf = R"(
import sys, dbf
t = dbf.Table(sys.argv[1])
t.open(dbf.READ_ONLY)
for r in t:
    d = r.datum.isoformat() if r.datum else ''
    print('%s|%.2f|%s|%s|%s' % (r.name.rstrip(), r.betrag, d, r.aktiv, dbf.is_deleted(r)))
t.close()
)";

// dbfread yields the live records first and the deleted ones from t.deleted afterwards, so those
// lines carry a literal True flag.
const char* kReadWithDbfread = R"(
import sys, dbfread
t = dbfread.DBF(sys.argv[1])
for r in t:
    d = r['DATUM'].isoformat() if r['DATUM'] else ''
    print('%s|%.2f|%s|%s|False' % (r['NAME'], r['BETRAG'], d, r['AKTIV']))
for r in t.deleted:
    d = r['DATUM'].isoformat() if r['DATUM'] else ''
    print('%s|%.2f|%s|%s|True' % (r['NAME'], r['BETRAG'], d, r['AKTIV']))
)";

// Builds the line the scripts print: the amount with two decimals, an empty field for an invalid
// date, and the booleans spelled as Python prints them.
QString expectedLine(const Row& r)
{
    return QStringLiteral("%1|%2|%3|%4|%5")
        .arg(r.name, QString::number(r.amount, 'f', 2),
            r.date.isValid() ? r.date.toString(Qt::ISODate) : QString(),
            r.active ? QStringLiteral("True") : QStringLiteral("False"),
            r.deleted ? QStringLiteral("True") : QStringLiteral("False"));
}

// Writes kRows into UNSER.DBF with the names converted to cp1252. The deletion flag is set
// directly in byte 0 of each record.
QString writeOurs(const vdtest::TempDir& dir)
{
    const QString path = dir.file("UNSER.DBF");
    DbfFile::create(path, sampleFields());
    auto f = DbfFile::open(path, OpenMode::Shared);
    for (const Row& r : kRows) {
        std::string rec(std::size_t(f->recordLength()), ' ');
        xb::blankRecord(rec.data(), f->recordLength());
        xb::encodeText(rec.data(), f->fields()[0], xb::toCp1252(r.name));
        xb::encodeNumber(rec.data(), f->fields()[1], r.amount);
        xb::encodeDate(rec.data(), f->fields()[2], r.date);
        xb::encodeLogical(rec.data(), f->fields()[3], r.active);
        rec[0] = r.deleted ? '*' : ' ';
        append(*f, rec);
    }
    return path;
}

struct Reader {
    const char* name;
    const char* script;
    bool deletedLast; // dbfread lists deleted records after the live ones
};

void PrintTo(const Reader& r, std::ostream* os)
{
    *os << r.name;
}

class TheyReadOurs : public ::testing::TestWithParam<Reader> { };

TEST_P(TheyReadOurs, EveryFieldAsWritten)
{
    vdtest::TempDir dir;
    const QString path = writeOurs(dir);
    QString out, err;
    ASSERT_EQ(vdtest::runPython(QString::fromUtf8(GetParam().script), { path }, &out, &err), 0)
        << err.toStdString();
    QStringList expected;
    for (const Row& r : kRows)
        if (!(GetParam().deletedLast && r.deleted))
            expected << expectedLine(r);
    if (GetParam().deletedLast)
        for (const Row& r : kRows)
            if (r.deleted)
                expected << expectedLine(r);
    // Empty parts are dropped, so the final newline adds no entry.
    EXPECT_EQ(out.split(QLatin1Char('\n'), Qt::SkipEmptyParts), expected) << err.toStdString();
}

INSTANTIATE_TEST_SUITE_P(Libraries, TheyReadOurs,
    ::testing::Values(
        Reader { "python3_dbf", kReadWithDbf, false }, Reader { "python3_dbfread", kReadWithDbfread, true }),
    [](const auto& info) { return std::string(info.param.name); });

void expectRows(DbfFile& f, const std::vector<Row>& rows)
{
    // ASSERT here returns from this void helper on a count mismatch, so the loop never indexes
    // rows out of range.
    ASSERT_EQ(f.recordCount(), rows.size());
    for (std::uint32_t i = 1; i <= f.recordCount(); ++i) {
        const auto rec = readRec(f, i);
        const Row& r = rows[i - 1];
        const auto& fl = f.fields();
        EXPECT_EQ(xb::fromCp1252(rec.data() + fl[0].offset, fl[0].width).trimmed(), r.name);
        // EXPECT_DOUBLE_EQ allows a few units of last-place difference after decoding the text
        // number.
        EXPECT_DOUBLE_EQ(xb::decodeNumber(rec.data() + fl[1].offset, fl[1].width), r.amount);
        EXPECT_EQ(xb::decodeDate(rec.data() + fl[2].offset), r.date);
        EXPECT_EQ(xb::decodeLogical(rec[std::size_t(fl[3].offset)]), r.active);
        EXPECT_EQ(rec[0] == '*', r.deleted);
    }
}

// python3-dbf builds the same four rows; t[2] is the third record, "gelöscht", matching the
// deleted row of kRows.
TEST(WeReadTheirs, TableWrittenByPython3Dbf)
{
    vdtest::TempDir dir;
    const QString path = dir.file("fremd.dbf");
    const char* script = R"(
import sys, dbf, datetime
t = dbf.Table(sys.argv[1], 'NAME C(20); BETRAG N(10,2); DATUM D; AKTIV L', dbf_type='db3', codepage='cp1252')
t.open(dbf.READ_WRITE)
t.append(('Müller Straße', -12.5, datetime.date(2024, 2, 29), True))
t.append(('Öl & Äpfel', 1234567.89, None, False))
t.append(('gelöscht', 0, datetime.date(1999, 12, 31), True))
dbf.delete(t[2])
t.append(('Zürich', -0.01, datetime.date(2000, 1, 1), False))
t.close()
)";
    QString err;
    ASSERT_EQ(vdtest::runPython(QString::fromUtf8(script), { path }, nullptr, &err), 0) << err.toStdString();
    // The file was written as "fremd.dbf" and is opened as FREMD.DBF, so the case-free lookup must
    // find it.
    auto f = DbfFile::open(dir.file("FREMD.DBF"), OpenMode::Shared);
    EXPECT_EQ(f->version(), 0x03);
    EXPECT_EQ(f->fields()[1].decimals, 2);
    expectRows(*f, kRows);
}

// python3-dbf adds a fifth record to our table. We read all five back and append a copy of it as
// record 6, and the file must come out at header plus 6 records plus the trailing byte.
TEST(WeReadTheirs, OurTableAfterPython3DbfAppendedToIt)
{
    vdtest::TempDir dir;
    const QString path = writeOurs(dir);
    const char* script = R"(
import sys, dbf, datetime
t = dbf.Table(sys.argv[1])
t.open(dbf.READ_WRITE)
t.append(('Weiß', 7.5, datetime.date(2025, 6, 30), True))
t.close()
)";
    QString err;
    ASSERT_EQ(vdtest::runPython(QString::fromUtf8(script), { path }, nullptr, &err), 0) << err.toStdString();
    auto rows = kRows;
    rows.push_back({ QStringLiteral("Weiß"), 7.5, QDate(2025, 6, 30), true, false });
    auto f = DbfFile::open(path, OpenMode::Exclusive);
    expectRows(*f, rows);
    // and we go on appending after their record
    std::string rec = readRec(*f, 5);
    EXPECT_EQ(f->appendRecord(rec.data()), 6u);
    EXPECT_EQ(readFile(path).size(), f->headerLength() + 6 * f->recordLength() + 1);
}

} // namespace
