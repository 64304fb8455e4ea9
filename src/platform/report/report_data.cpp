/*
 * Performs the first pass of a report. fillContent() resolves the data source path from the
 * template and the variables. A Filler then turns each band's elements into Blocks in the order
 * header, title, one detail band per record, summary and footer. Text elements resolve parameter
 * references but leave PAGE and PAGES for the layout. Field elements evaluate expressions compiled
 * once against the table, and each QR element is encoded once and shared by all its blocks. Table,
 * expression and encoding failures are rethrown as std::runtime_error with a German text naming
 * the template.
 */
#include "report/report_data.h"

#include "xbase/codepage.h"
#include "xbase/error.h"
#include "xbase/expression.h"
#include "xbase/table.h"

#include <QDir>
#include <QFileInfo>
#include <stdexcept>

namespace rpt {

namespace {

[[noreturn]] void fail(const QString& text)
{
    throw std::runtime_error(text.toStdString());
}

// Ten decimals, trailing zeros and a bare point dropped, point turned into a comma: 2.5 gives
// "2,5", 3.0 gives "3", and -0.00000000001 gives "-0.0000000000", cut to "-0" and then "0".
QString formatNumber(double v)
{
    QString s = QString::number(v, 'f', 10);
    while (s.endsWith(QLatin1Char('0')))
        s.chop(1);
    if (s.endsWith(QLatin1Char('.')))
        s.chop(1);
    if (s == QLatin1String("-0"))
        s = QStringLiteral("0");
    return s.replace(QLatin1Char('.'), QLatin1Char(','));
}

QString formatValue(const xb::Value& v)
{
    switch (v.type) {
    case xb::Value::Type::Char: {
        // Character fields are decoded from Windows-1252 and lose only trailing blanks; leading
        // blanks stay.
        QString s = xb::fromCp1252(v.text);
        qsizetype end = s.size();
        while (end > 0 && s[end - 1] == QLatin1Char(' '))
            --end;
        s.truncate(end);
        return s;
    }
    case xb::Value::Type::Number:
        return formatNumber(v.number);
    case xb::Value::Type::Date:
        // An invalid date gives an empty text.
        return v.date.isValid() ? v.date.toString(QStringLiteral("dd.MM.yyyy")) : QString();
    case xb::Value::Type::Logical:
        return v.logical ? QStringLiteral("Ja") : QStringLiteral("Nein");
    }
    return QString();
}

// Fills the bands of one pass over the template.
class Filler {
public:
    Filler(const Template& t, const Values& parameters, Content& out)
        : t_(t)
        , parameters_(parameters)
        , out_(out)
    {
    }

    void band(BandKind b, const xb::Table* table, int record)
    {
        // One block per element in the template's order; the other bands pass a record of -1.
        for (const Element& e : t_.band(b).elements)
            element(b, e, table, record);
    }

    // Compiles the detail band's field expressions against the source's fields.
    void compileFields(const xb::Table& table)
    {
        for (const Element& e : t_.band(BandKind::Detail).elements) {
            if (e.kind != ElementKind::Field)
                continue;
            try {
                // Keyed by the element's address, valid as long as the template; a compile error
                // names the expression, its template line, the template and the source file.
                fields_.insert(&e, xb::Expression::compile(e.expression, table.fields()));
            } catch (const xb::XBaseError& err) {
                fail(QStringLiteral(
                    "Der Ausdruck \"%1\" (Zeile %2 der Vorlage %3) passt nicht zur Tabelle %4: %5")
                         .arg(e.expression)
                         .arg(e.line)
                         .arg(t_.name, out_.sourceFile, err.detail()));
            }
        }
    }

private:
    void element(BandKind b, const Element& e, const xb::Table* table, int record)
    {
        Block blk;
        blk.band = b;
        blk.kind = e.kind;
        blk.align = e.align;
        blk.line = e.line;
        blk.record = record;
        blk.sizeMm = e.sizeMm;
        switch (e.kind) {
        case ElementKind::Text:
            blk.text = e.text.resolved([this](const QString& name) -> std::optional<QString> {
                // PAGE and PAGES stay unresolved for the layout pass, which knows the page count;
                // any other unknown name resolves to an empty text.
                if (isPageReference(name))
                    return std::nullopt;
                return parameters_.value(valueKey(name));
            });
            break;
        case ElementKind::Field: {
            Q_ASSERT(table);
            // The current record's bytes are read through the table's field list and the
            // expression compiled by compileFields is evaluated on them.
            const QByteArray rec = table->recordBytes();
            const xb::RecordView view { &table->fields(), rec.constData(), int(rec.size()) };
            blk.text = TextPattern::literal(formatValue(fields_.value(&e).evaluate(view, table->recNo())));
            break;
        }
        case ElementKind::Qr: {
            const QString value = parameters_.value(valueKey(e.parameter));
            // An empty or unset parameter skips the element: no block is added.
            if (value.isEmpty())
                return;
            // The reference adds an empty pointer on first use; the symbol is then encoded once
            // and shared by every block of this element.
            std::shared_ptr<const QrCode>& code = codes_[&e];
            if (!code) {
                try {
                    code = std::make_shared<const QrCode>(QrCode::encode(value.toUtf8()));
                } catch (const std::runtime_error& err) {
                    fail(QStringLiteral("Zeile %1 der Vorlage %2: %3")
                             .arg(e.line)
                             .arg(t_.name, QString::fromUtf8(err.what())));
                }
            }
            blk.qr = code;
            break;
        }
        case ElementKind::Rule:
        case ElementKind::Space:
            break;
        }
        out_.bands[std::size_t(b)].push_back(std::move(blk));
    }

    const Template& t_;
    const Values& parameters_;
    Content& out_;
    QHash<const Element*, xb::Expression> fields_;
    QHash<const Element*, std::shared_ptr<const QrCode>> codes_;
};

void readDetail(const Template& t, Filler& filler, Content& out)
{
    const QFileInfo info(out.sourceFile);
    xb::Table table;
    // The table is opened by the folder and the file name split from the resolved path.
    table.setDatabaseName(info.absolutePath());
    table.setTableName(info.fileName());
    try {
        table.open();
    } catch (const xb::XBaseError& err) {
        // A missing file gets its own text; every other open error passes on the table's message.
        if (err.kind() == xb::ErrorKind::NotFound)
            fail(QStringLiteral("Die Datenquelle %1 der Vorlage %2 wurde nicht gefunden.")
                     .arg(out.sourceFile, t.name));
        fail(QStringLiteral("Die Datenquelle %1 der Vorlage %2 kann nicht geöffnet werden: %3")
                 .arg(out.sourceFile, t.name, err.message()));
    }
    // Compiled after opening because the expressions need the table's fields; a mismatch throws
    // before any record is read.
    filler.compileFields(table);
    try {
        if (!table.isEmpty()) {
            table.first();
            while (!table.eof()) {
                // out.records counts the records read and numbers the detail blocks from 0.
                filler.band(BandKind::Detail, &table, out.records++);
                table.next();
            }
        }
    } catch (const xb::XBaseError& err) {
        fail(QStringLiteral("Die Datenquelle %1 der Vorlage %2 kann nicht gelesen werden: %3")
                 .arg(out.sourceFile, t.name, err.message()));
    }
}

} // namespace

bool isPageReference(const QString& name)
{
    // Both names match without regard to case.
    return name.compare(QLatin1String(kPageReference), Qt::CaseInsensitive) == 0
        || name.compare(QLatin1String(kPagesReference), Qt::CaseInsensitive) == 0;
}

QString resolveSource(const Template& t, const Values& variables)
{
    if (!t.source)
        return QString();
    // Every variable the source pattern refers to must be set and not blank; the first missing one
    // is named in the error.
    for (const QString& name : t.source->references()) {
        if (variables.value(valueKey(name)).trimmed().isEmpty())
            fail(QStringLiteral("Die Variable {%1} der Vorlage %2 ist nicht gesetzt.").arg(name, t.name));
    }
    const QString path = t.source->fill(
        [&](const QString& name) -> std::optional<QString> { return variables.value(valueKey(name)); });
    // A relative file name is taken from the template's folder.
    if (QFileInfo(path).isRelative() && !t.name.isEmpty())
        return QDir::cleanPath(QFileInfo(t.name).absolutePath() + QLatin1Char('/') + path);
    return QDir::cleanPath(path);
}

Content fillContent(const Template& t, const Values& variables, const Values& parameters)
{
    Content out;
    out.sourceFile = resolveSource(t, variables);
    Filler filler(t, parameters, out);
    filler.band(BandKind::Header, nullptr, -1);
    filler.band(BandKind::Title, nullptr, -1);
    // Only a present detail band opens the data source; the other bands are filled once each,
    // without a record.
    if (t.band(BandKind::Detail).present)
        readDetail(t, filler, out);
    filler.band(BandKind::Summary, nullptr, -1);
    filler.band(BandKind::Footer, nullptr, -1);
    return out;
}

} // namespace rpt
