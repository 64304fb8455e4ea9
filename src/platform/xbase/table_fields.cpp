// Table: field access of the current record, and reading without moving the cursor.
#include "xbase/table_impl.h"

#include <cstring>

namespace xb {

// ---- field access

Value Table::value(int index) const
{
    // Reads the field from whichever buffer buffer() gives. A decoding error is raised again
    // through rethrowNamed.
    d->requireOpen();
    const FieldDef& f = d->fieldAt(index);
    const std::string& b = d->buffer();
    RecordView v { &d->fields, b.data(), int(b.size()) };
    try {
        return fieldValue(v, f);
    } catch (const XBaseError& e) {
        d->rethrowNamed(e);
    }
}

Value Table::value(const QString& field) const
{
    return value(d->fieldIdx(field));
}

QString Table::asString(int index) const
{
    d->requireOpen();
    const FieldDef& f = d->fieldAt(index);
    // A memo gives its text, which can be the pending text of the current edit.
    if (f.type == 'M')
        return memoText(f.name);
    const char* p = d->fieldPtr(f);
    switch (f.type) {
    case 'C':
        // Character fields keep their full width, trailing blanks included; asTrimmedString strips
        // them.
        return fromCp1252(p, f.width);
    case 'N':
    case 'F':
        return numberText(decodeNumber(p, f.width), f.decimals);
    case 'D': {
        // A date field narrower than 8 bytes, or one holding no valid date, gives an empty string
        // rather than an error.
        const QDate date = f.width >= 8 ? decodeDate(p) : QDate();
        return date.isValid() ? date.toString(QStringLiteral("dd.MM.yyyy")) : QString();
    }
    case 'L':
        // Any byte that decodeLogical does not take as true gives "F", blank included.
        return f.width >= 1 && decodeLogical(p[0]) ? QStringLiteral("T") : QStringLiteral("F");
    default:
        return fromCp1252(p, f.width);
    }
}

QString Table::asTrimmedString(int index) const
{
    d->requireOpen();
    const FieldDef& f = d->fieldAt(index);
    if (f.type != 'C')
        return asString(index).trimmed();
    // The bytes that decode to what QString::trimmed() takes away: tab to carriage return,
    // blank and the no-break space.
    const auto weiss = [](char c) {
        const auto b = static_cast<unsigned char>(c);
        return b == 0x20 || (b >= 0x09 && b <= 0x0D) || b == 0xA0;
    };
    const char* p = d->fieldPtr(f);
    // Trims the raw bytes before decoding. For width 6 holding "  ab  ", bis falls from 6 to 4 and
    // von rises to 2, so only "ab" is decoded.
    int von = 0, bis = f.width;
    while (bis > 0 && weiss(p[bis - 1]))
        --bis;
    while (von < bis && weiss(p[von]))
        ++von;
    return fromCp1252(p + von, bis - von);
}

QByteArrayView Table::fieldBytes(int index) const
{
    d->requireOpen();
    const FieldDef& f = d->fieldAt(index);
    // The view points into the current buffer and owns none of its bytes.
    return QByteArrayView(d->fieldPtr(f), f.width);
}

QString Table::asString(const QString& field) const
{
    return asString(d->fieldIdx(field));
}
double Table::asNumber(int index) const
{
    d->requireOpen();
    const FieldDef& f = d->fieldAt(index);
    const char* p = d->fieldPtr(f);
    // Numeric fields are decoded directly. Other types go through value(), and text is parsed
    // after trimming with a comma read as a point, so " 3,5" gives 3.5 and unparseable text gives
    // 0.
    if (f.type == 'N' || f.type == 'F')
        return decodeNumber(p, f.width);
    const Value v = value(index);
    if (v.type == Value::Type::Number)
        return v.number;
    return fromCp1252(v.text).trimmed().replace(QLatin1Char(','), QLatin1Char('.')).toDouble();
}
double Table::asNumber(const QString& field) const
{
    return asNumber(d->fieldIdx(field));
}
QDate Table::asDate(const QString& field) const
{
    d->requireOpen();
    const FieldDef& f = d->fieldAt(d->fieldIdx(field));
    // A field that is not a date gives a null QDate instead of an error.
    if (f.type != 'D')
        return QDate();
    return f.width >= 8 ? decodeDate(d->fieldPtr(f)) : QDate();
}
bool Table::asBool(const QString& field) const
{
    d->requireOpen();
    const FieldDef& f = d->fieldAt(d->fieldIdx(field));
    // False for any field that is not logical or is too narrow to hold a byte.
    return f.type == 'L' && f.width >= 1 && decodeLogical(d->fieldPtr(f)[0]);
}

QString Table::memoText(const QString& field) const
{
    return fromCp1252(blob(field));
}

QByteArray Table::blob(const QString& field) const
{
    d->requireOpen();
    const int i = d->fieldIdx(field);
    // A field that is not a memo returns the bytes of its value.
    if (!d->fields[std::size_t(i)].isMemo())
        return value(i).text;
    return d->memo(i);
}

QByteArray Table::Impl::memo(int i) const
{
    const FieldDef& f = fields[std::size_t(i)];
    // Text set during the current edit wins over what the memo file holds.
    const auto it = pendingMemo.find(i);
    if (it != pendingMemo.end())
        return it->second;
    const std::string& b = buffer();
    try {
        const std::uint32_t block = decodeMemoBlock(b.data() + f.offset, f.width);
        // Block 0 means no memo, so an empty array is returned without touching the memo file.
        if (block == 0)
            return {};
        MemoFile* m = dbf->memo();
        // A block number with no memo file to read it from counts as corruption.
        if (!m)
            fail(ErrorKind::Corrupt, QStringLiteral("memo file missing"));
        return m->read(block);
    } catch (const XBaseError& e) {
        rethrowNamed(e);
    }
}

std::vector<std::uint32_t> Table::lostMemoBlocks() const
{
    // A closed table, or one without a memo file, has no lost blocks and raises nothing.
    if (!d->dbf || !d->dbf->memo())
        return {};
    return d->dbf->memo()->lostBlocks();
}

bool Table::isEmptyField(const QString& field) const
{
    d->requireOpen();
    const int i = d->fieldIdx(field);
    // A pending memo decides emptiness before the stored field does, so a memo cleared in this
    // edit counts as empty.
    const auto it = d->pendingMemo.find(i);
    if (it != d->pendingMemo.end())
        return it->second.isEmpty();
    const std::string& b = d->buffer();
    return fieldIsEmpty(RecordView { &d->fields, b.data(), int(b.size()) }, d->fields[std::size_t(i)]);
}

namespace {

// A field's value as the item models and readers take it: text without trailing blanks.
QVariant alsVariant(const Value& v)
{
    // Only trailing blanks are cut from text; leading ones stay. A type with no case here gives an
    // invalid QVariant.
    switch (v.type) {
    case Value::Type::Char: {
        QString s = fromCp1252(v.text);
        int n = int(s.size());
        while (n > 0 && s.at(n - 1) == QLatin1Char(' '))
            --n;
        s.truncate(n);
        return s;
    }
    case Value::Type::Number:
        return v.number;
    case Value::Type::Date:
        return v.date;
    case Value::Type::Logical:
        return v.logical;
    }
    return {};
}

} // namespace

QVariant Table::asVariant(int index) const
{
    const FieldDef& f = d->fieldAt(index);
    // Memos are returned as text, and 'B' fields give a null QVariant rather than their bytes.
    if (f.type == 'M')
        return memoText(f.name);
    if (f.type == 'B')
        return QVariant();
    return alsVariant(value(index));
}

void Table::setValue(const QString& field, const Value& v)
{
    d->requireOpen();
    const int i = d->fieldIdx(field);
    // The state is checked here so the error names the field as the caller gave it.
    if (d->state != State::Edit && d->state != State::Insert)
        d->fail(ErrorKind::InvalidArgument, QStringLiteral("field %1 set outside edit").arg(field));
    setValue(i, v);
}

void Table::setValue(int i, const Value& v)
{
    d->requireOpen();
    const FieldDef& f = d->fieldAt(i);
    if (d->state != State::Edit && d->state != State::Insert)
        d->fail(ErrorKind::InvalidArgument, QStringLiteral("field %1 set outside edit").arg(f.name));
    // The encoders check a value before they write it, so one that does not fit leaves the
    // field as it was.
    std::string& tmp = d->edit;
    try {
        switch (f.type) {
        case 'N':
        case 'F':
            if (v.type == Value::Type::Number)
                encodeNumber(tmp.data(), f, v.number);
            else
                encodeNumber(tmp.data(), f,
                    fromCp1252(v.text).trimmed().replace(QLatin1Char(','), QLatin1Char('.')).toDouble());
            break;
        case 'D':
            if (v.type == Value::Type::Date)
                encodeDate(tmp.data(), f, v.date);
            else
                encodeDate(tmp.data(), f,
                    QDate::fromString(fromCp1252(v.text).trimmed(), QStringLiteral("dd.MM.yyyy")));
            break;
        case 'L':
            if (v.type == Value::Type::Logical)
                encodeLogical(tmp.data(), f, v.logical);
            else
                encodeLogical(tmp.data(), f, !v.text.isEmpty() && decodeLogical(v.text.at(0)));
            break;
        case 'M':
        case 'B':
            // Memo and blob values wait in pendingMemo until post() writes them; the record bytes
            // stay as they are until then.
            d->pendingMemo[i] = v.text;
            return;
        default:
            encodeText(tmp.data(), f, v.text);
            break;
        }
    } catch (const XBaseError& e) {
        d->rethrowNamed(e);
    }
}

void Table::setString(const QString& field, const QString& text)
{
    const int i = d->fieldIdx(field);
    const FieldDef& f = d->fields[std::size_t(i)];
    if (f.type == 'M') {
        setMemoText(field, text);
        return;
    }
    if (f.type == 'L') {
        // Trimmed and upper-cased first, so " ja " becomes "JA" and is true. Any other text, such
        // as "1", gives false.
        const QString t = text.trimmed().toUpper();
        setValue(field,
            Value::fromLogical(t == QLatin1String("T") || t == QLatin1String("J") || t == QLatin1String("Y")
                || t == QLatin1String("TRUE") || t == QLatin1String("JA")));
        return;
    }
    setValue(field, Value::fromText(toCp1252(text)));
}
void Table::setString(int index, const QString& text)
{
    const FieldDef& f = d->fieldAt(index);
    // Memo and logical fields take the name overload, which handles them specially.
    if (f.type == 'M' || f.type == 'L') {
        setString(f.name, text);
        return;
    }
    setValue(index, Value::fromText(toCp1252(text)));
}
void Table::setNumber(const QString& field, double v)
{
    setValue(field, Value::fromNumber(v));
}
void Table::setNumber(int index, double v)
{
    setValue(index, Value::fromNumber(v));
}
void Table::setDate(const QString& field, const QDate& date)
{
    setValue(field, Value::fromDate(date));
}
void Table::setBool(const QString& field, bool v)
{
    setValue(field, Value::fromLogical(v));
}
void Table::setMemoText(const QString& field, const QString& text)
{
    setValue(field, Value::fromText(toCp1252(text)));
}
void Table::setBlob(const QString& field, const QByteArray& data)
{
    setValue(field, Value::fromText(data));
}

namespace {

// The encoder's form of 0 in a numeric field (right-aligned "0" with the field's decimals);
// false when it does not fit.
bool encodeZero(char* p, const FieldDef& f)
{
    // Width 5 with 2 decimals needs n = 4 and gives " 0.00". Width 5 with 0 decimals gives "
    // 0". Width 3 with 2 decimals needs 4 bytes, so it returns false.
    const int decimals = f.decimals < 0 ? 0 : f.decimals;
    const int n = decimals > 0 ? decimals + 2 : 1;
    if (n > f.width)
        return false;
    std::memset(p, ' ', std::size_t(f.width - n));
    char* q = p + (f.width - n);
    *q++ = '0';
    if (decimals > 0) {
        *q++ = '.';
        std::memset(q, '0', std::size_t(decimals));
    }
    return true;
}

bool allBlanks(const char* p, int n)
{
    // A zero length counts as all blanks.
    for (int i = 0; i < n; ++i)
        if (p[i] != ' ')
            return false;
    return true;
}

} // namespace

struct Table::CopyPlan::Step {
    enum class Kind {
        Run, // bytes as they stand (texts side by side)
        Number, // one layout: the bytes in the encoder's form, a blank as 0, else the value
        Same, // one layout of another type: the bytes in the encoder's form, else the value
        Memo,
        Value, // setValue(target, source.value(source))
        Fail // the pair cannot be copied: InvalidArgument with the detail
    };
    // A step that no case of planCopy picks keeps Value, the slow path through setValue.
    Kind kind = Kind::Value;
    int from = 0, to = 0, len = 0; // Run
    int target = 0, source = 0;
    std::string zero; // Number: the encoder's 0 (empty when it does not fit)
    QString detail; // Fail
    bool sourceFails = false; // Fail: raised in the source's name
};

Table::CopyPlan::CopyPlan() = default;
Table::CopyPlan::~CopyPlan() = default;
Table::CopyPlan::CopyPlan(CopyPlan&&) noexcept = default;
Table::CopyPlan& Table::CopyPlan::operator=(CopyPlan&&) noexcept = default;

Table::CopyPlan Table::planCopy(const Table& source, const std::vector<FieldPair>& pairs) const
{
    using Kind = CopyPlan::Step::Kind;
    d->requireOpen();
    source.d->requireOpen();
    CopyPlan plan;
    plan.sourceLength_ = source.d->recLen();
    plan.targetLength_ = d->recLen();
    auto& steps = plan.steps_;
    for (const FieldPair& pair : pairs) {
        const FieldDef& f = d->fieldAt(pair.target);
        const FieldDef& g = source.d->fieldAt(pair.source);
        CopyPlan::Step st;
        st.target = pair.target;
        st.source = pair.source;
        // Offset 0 holds the deletion flag of a dBASE record, so a field starting there, or
        // running past the record length, is outside.
        const bool inside = g.offset >= 1 && g.offset + g.width <= plan.sourceLength_;
        const bool numbers = f.isNumeric() && g.isNumeric();
        if (f.type == 'C' && g.type == 'C' && f.width == g.width && inside) {
            // A text is in the encoder's form whatever its bytes.
            if (!steps.empty() && steps.back().kind == Kind::Run
                && g.offset == steps.back().from + steps.back().len
                && f.offset == steps.back().to + steps.back().len) {
                steps.back().len += f.width;
                continue;
            }
            st.kind = Kind::Run;
            st.from = g.offset;
            st.to = f.offset;
            st.len = f.width;
        } else if (f.isMemo() || g.isMemo()) {
            // The detail is set for both kinds but is only used when the step is Fail.
            st.kind = f.isMemo() && g.isMemo() ? Kind::Memo : Kind::Fail;
            st.detail = QStringLiteral("field %1 and %2 are not both memos").arg(f.name, g.name);
        } else if (!numbers && f.type != g.type) {
            st.kind = Kind::Fail;
            st.detail = QStringLiteral("field %1 and %2 differ in type").arg(f.name, g.name);
        } else if (!inside) {
            st.kind = Kind::Fail;
            st.sourceFails = true;
            st.detail = QStringLiteral("field %1 lies outside the record").arg(g.name);
        } else if (f.width == g.width && f.decimals == g.decimals) {
            st.kind = numbers ? Kind::Number : Kind::Same;
            if (numbers) {
                // The encoder's zero is computed once per plan. An empty string marks that it does
                // not fit, and blanks then fall back to setValue.
                st.zero.assign(std::size_t(f.width), ' ');
                if (!encodeZero(st.zero.data(), f))
                    st.zero.clear();
            }
        }
        steps.push_back(std::move(st));
    }
    return plan;
}

void Table::copyFields(const Table& source, const std::vector<FieldPair>& pairs)
{
    copyFields(source, planCopy(source, pairs));
}

void Table::copyFields(const Table& source, const CopyPlan& plan)
{
    using Kind = CopyPlan::Step::Kind;
    d->requireOpen();
    source.d->requireOpen();
    if (d->state != State::Edit && d->state != State::Insert)
        d->fail(ErrorKind::InvalidArgument, QStringLiteral("fields set outside edit"));
    // The plan records the record lengths it was built for. A plan used with tables of other
    // lengths is refused.
    if (plan.sourceLength_ != source.d->recLen() || plan.targetLength_ != d->recLen())
        d->fail(ErrorKind::InvalidArgument, QStringLiteral("copy plan made for other tables"));
    const char* from = source.d->buffer().data();
    char* to = d->edit.data();
    // A Fail step throws after the earlier steps have already changed the edit buffer.
    for (const CopyPlan::Step& st : plan.steps_) {
        switch (st.kind) {
        case Kind::Run:
            std::memcpy(to + st.to, from + st.from, std::size_t(st.len));
            continue;
        case Kind::Number: {
            const FieldDef& g = source.d->fields[std::size_t(st.source)];
            const char* p = from + g.offset;
            char* q = to + d->fields[std::size_t(st.target)].offset;
            // A blank number reads as 0: most numbers an append left unset.
            if (allBlanks(p, g.width)) {
                if (!st.zero.empty()) {
                    std::memcpy(q, st.zero.data(), st.zero.size());
                    continue;
                }
            } else if (inEncoderForm(p, g)) {
                std::memcpy(q, p, std::size_t(g.width));
                continue;
            }
            break;
        }
        case Kind::Same: {
            const FieldDef& g = source.d->fields[std::size_t(st.source)];
            const char* p = from + g.offset;
            if (inEncoderForm(p, g)) {
                std::memcpy(to + d->fields[std::size_t(st.target)].offset, p, std::size_t(g.width));
                continue;
            }
            break;
        }
        case Kind::Memo: {
            QByteArray data = source.d->memo(st.source);
            // An empty source memo clears the target at once instead of queuing an empty text.
            if (data.isEmpty()) {
                // What writeMemos writes for an empty memo: block 0, blanks.
                d->pendingMemo.erase(st.target);
                encodeMemoBlock(to, d->fields[std::size_t(st.target)], 0);
            } else {
                d->pendingMemo[st.target] = std::move(data);
            }
            continue;
        }
        case Kind::Value:
            break;
        case Kind::Fail:
            // A field lying outside the source record is reported under the source table's name;
            // other failures under this table's.
            if (st.sourceFails)
                source.d->fail(ErrorKind::InvalidArgument, st.detail);
            d->fail(ErrorKind::InvalidArgument, st.detail);
        }
        setValue(st.target, source.value(st.source));
        // The buffer pointers are taken again after the call, so later steps use the buffers as
        // they are now.
        from = source.d->buffer().data();
        to = d->edit.data();
    }
}

void Table::clearField(const QString& field)
{
    d->requireOpen();
    const int i = d->fieldIdx(field);
    if (d->state != State::Edit && d->state != State::Insert)
        d->fail(ErrorKind::InvalidArgument, QStringLiteral("field %1 set outside edit").arg(field));
    const FieldDef& f = d->fields[std::size_t(i)];
    // A memo is cleared by queuing empty text for post(); other fields are filled with blanks.
    if (f.isMemo()) {
        d->pendingMemo[i] = QByteArray();
        return;
    }
    std::memset(d->edit.data() + f.offset, ' ', std::size_t(f.width));
}

std::vector<std::uint32_t> Table::scanFrom(std::uint32_t after, int max)
{
    std::vector<std::uint32_t> out;
    // A closed table, a max of zero or less, or a view that the master leaves empty gives an empty
    // list.
    if (!d->dbf || max <= 0 || d->viewEmptyByMaster())
        return out;
    d->syncShared();
    d->cache.setWalking(true);
    if (!d->tagMode()) {
        // Without an active tag, records follow in file order from after + 1, with invisible ones
        // skipped.
        for (std::uint32_t n = after + 1; n <= d->dbf->recordCount() && int(out.size()) < max; ++n)
            if (d->visible(n))
                out.push_back(n);
        return out;
    }
    auto& s = d->store();
    const auto start = d->startPos();
    const auto end = d->endPos();
    KeyStore::Pos p = start;
    std::string bytes;
    // The scan resumes at the index entry for after's key and record number. A record that cannot
    // be read starts from the beginning of the view instead.
    if (after != 0 && d->readRec(after, bytes)) {
        auto& t = d->index->tag(d->activeTag);
        RecordView v { &d->fields, bytes.data(), int(bytes.size()) };
        std::string e;
        encodeKey(t.key.evaluate(v, after), t.spec, e);
        e.resize(e.size() + 4);
        KeyStore::putRecno(e.data() + e.size() - 4, after);
        p = s.lowerBound(e.data(), int(e.size()));
        // When the exact entry is found it is stepped past, so after itself is not returned. Past
        // the last entry the scan ends.
        if (!s.isEnd(p) && std::memcmp(s.at(p), e.data(), e.size()) == 0 && !s.next(p))
            p = s.end();
        // A position before the view's start is moved up to the start.
        if (Impl::posLess(p, start))
            p = start;
    }
    while (!s.isEnd(p) && Impl::posLess(p, end) && int(out.size()) < max) {
        const std::uint32_t n = s.recnoAt(p);
        if (d->visible(n))
            out.push_back(n);
        if (!s.next(p))
            break;
    }
    return out;
}

std::vector<std::uint32_t> Table::scanBefore(std::uint32_t before, int max)
{
    std::vector<std::uint32_t> out;
    // Returns up to max visible records before before, in ascending order. before must itself be
    // visible.
    if (!d->dbf || max <= 0 || before == 0 || d->viewEmptyByMaster())
        return out;
    d->syncShared();
    if (before > d->dbf->recordCount() || !d->visible(before))
        return out;
    if (!d->tagMode()) {
        // For before = 10 and max = 3 with all records visible, this collects 9, 8, 7, and the
        // reverse gives 7, 8, 9.
        for (std::uint32_t n = std::min(before, d->dbf->recordCount() + 1) - 1;
             n >= 1 && int(out.size()) < max; --n)
            if (d->visible(n))
                out.push_back(n);
        std::reverse(out.begin(), out.end());
        return out;
    }
    std::string bytes;
    if (!d->readRec(before, bytes))
        return out;
    auto& s = d->store();
    const auto start = d->startPos();
    auto& t = d->index->tag(d->activeTag);
    RecordView v { &d->fields, bytes.data(), int(bytes.size()) };
    std::string e;
    encodeKey(t.key.evaluate(v, before), t.spec, e);
    e.resize(e.size() + 4);
    KeyStore::putRecno(e.data() + e.size() - 4, before);
    KeyStore::Pos p = s.lowerBound(e.data(), int(e.size()));
    if (s.isEnd(p) || std::memcmp(s.at(p), e.data(), e.size()) != 0)
        return out; // not in the index (a record the tag's condition leaves out)
    // Steps back from before's own entry and stops at the view's start, so before itself is never
    // included.
    while (int(out.size()) < max && s.prev(p) && !Impl::posLess(p, start)) {
        const std::uint32_t n = s.recnoAt(p);
        if (d->visible(n))
            out.push_back(n);
    }
    std::reverse(out.begin(), out.end());
    return out;
}

QVariant Table::variantAt(std::uint32_t recno, int index)
{
    // An index out of range, or a record that cannot be read, gives an invalid QVariant.
    if (!d->dbf || index < 0 || index >= int(d->fields.size()))
        return {};
    std::string bytes;
    if (!d->readRec(recno, bytes))
        return {};
    const FieldDef& f = d->fields[std::size_t(index)];
    RecordView v { &d->fields, bytes.data(), int(bytes.size()) };
    Value val;
    try {
        // A memo is read from the memo file by its stored block, so text pending in an edit is not
        // seen here.
        if (f.type == 'M') {
            const std::uint32_t block = decodeMemoBlock(bytes.data() + f.offset, f.width);
            // Block 0, or a table without a memo file, gives an empty string.
            if (block == 0 || !d->dbf->memo())
                return QString();
            return fromCp1252(d->dbf->memo()->read(block));
        }
        if (f.type == 'B')
            return {};
        val = fieldValue(v, f);
    } catch (const XBaseError& e) {
        d->rethrowNamed(e);
    }
    return alsVariant(val);
}

void dropTable(const QString& path)
{
    // The table's index file extension is passed along so drop covers that file too.
    DbfFile::drop(path, { QLatin1String(TableIndex::kFileExtension) });
}

QByteArray Table::recordBytes() const
{
    d->requireOpen();
    const std::string& b = d->buffer();
    // Returns a copy, so it stays valid when the buffer later changes.
    return QByteArray(b.data(), qsizetype(b.size()));
}

} // namespace xb
