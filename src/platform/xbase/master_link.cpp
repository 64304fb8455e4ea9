/*
 * Keeps the two-way bond between a detail's link and its master's link, and builds the key prefix
 * that limits the detail's tag. follow registers the detail on the master side's lists. leave
 * undoes that from the detail's side, and releaseDetails from the master's side, so neither link
 * is left pointing at one that is gone. setRange turns the master's current record into an encoded
 * key through keyValue.
 */
#include "xbase/master_link.h"

#include "xbase/codepage.h"
#include "xbase/error.h"

#include <algorithm>

namespace xb {

MasterLink::~MasterLink()
{
    releaseDetails();
    leave();
}

void MasterLink::follow(Table* self, Table* master, MasterLink* masterSide, const QString& fields)
{
    // Leaving first drops any earlier registration, so following again never lists this link twice
    // or keeps it on an old master.
    leave();
    fields_ = fields;
    names_.clear();
    for (const QString& n : fields.split(QLatin1Char(';'), Qt::SkipEmptyParts))
        names_ << n.trimmed();
    // Names are split before this check, so they are kept even with no master; "NAME; CITY" gives
    // NAME and CITY.
    if (!master || !masterSide || fields.trimmed().isEmpty())
        return;
    master_ = master;
    masterSide_ = masterSide;
    masterSide->detailLinks_.push_back({ self, this });
    masterSide->details_.push_back(self);
}

void MasterLink::leave()
{
    if (masterSide_)
        masterSide_->removeDetail(this);
    master_ = nullptr;
    masterSide_ = nullptr;
    hasKey_ = false;
    nothing_ = false;
}

void MasterLink::removeDetail(const MasterLink* link)
{
    auto& v = detailLinks_;
    // details_ is rebuilt from detailLinks_, so the two lists keep the same order and length.
    v.erase(std::remove_if(v.begin(), v.end(), [&](const Detail& d) { return d.link == link; }), v.end());
    details_.clear();
    for (const Detail& d : detailLinks_)
        details_.push_back(d.table);
}

void MasterLink::releaseDetails()
{
    for (const Detail& d : detailLinks_) {
        // Only the details' master pointers are cleared; their fields stay so they can follow
        // again.
        d.link->master_ = nullptr;
        d.link->masterSide_ = nullptr;
    }
    detailLinks_.clear();
    details_.clear();
}

void MasterLink::clearRange()
{
    hasKey_ = false;
    nothing_ = false;
}

void MasterLink::setNothing()
{
    hasKey_ = false;
    nothing_ = true;
}

namespace {
const FieldDef& linkField(const FieldList& fields, const QString& name, const QString& masterName)
{
    // Names match upper-cased and cut to 10 characters: "customer_id" matches CUSTOMER_I.
    const QString key = name.trimmed().toUpper().left(10);
    for (const FieldDef& f : fields)
        if (f.name.compare(key, Qt::CaseInsensitive) == 0)
            return f;
    throw XBaseError(ErrorKind::MissingField, masterName, QStringLiteral("no field %1").arg(name));
}
} // namespace

Value MasterLink::keyValue(
    const RecordView& master, const QStringList& names, const QString& masterName, Value::Type tagType)
{
    if (tagType == Value::Type::Number && names.size() == 1) {
        const Value v = fieldValue(master, linkField(*master.fields, names.front(), masterName));
        if (v.type == Value::Type::Number)
            return v;
        // A text field is trimmed and its comma made a dot: " 12,5" becomes 12.5.
        return Value::fromNumber(
            fromCp1252(v.text).trimmed().replace(QLatin1Char(','), QLatin1Char('.')).toDouble());
    }
    QByteArray text;
    for (const QString& name : names) {
        const FieldDef& fd = linkField(*master.fields, name, masterName);
        const Value v = fieldValue(master, fd);
        switch (v.type) {
        case Value::Type::Char:
            text += v.text;
            break;
        case Value::Type::Number: {
            // 3.5 in a field of width 8 with 2 decimals gives "    3.50".
            QByteArray s = QByteArray::number(v.number, 'f', fd.decimals);
            if (s.size() < fd.width)
                s.prepend(QByteArray(fd.width - s.size(), ' '));
            text += s;
            break;
        }
        case Value::Type::Date:
            text += v.date.isValid() ? v.date.toString(QStringLiteral("yyyyMMdd")).toLatin1()
                                     : QByteArray(8, ' ');
            break;
        case Value::Type::Logical:
            text += v.logical ? 'T' : 'F';
            break;
        }
    }
    return Value::fromText(text);
}

void MasterLink::setRange(const RecordView& master, const QString& masterName, const KeySpec& spec)
{
    hasKey_ = false;
    nothing_ = false;
    // hasKey_ is set only after encoding succeeds, so a throw leaves no key.
    key_ = encodeSeekKey(keyValue(master, names_, masterName, spec.type), spec);
    hasKey_ = true;
}

} // namespace xb
