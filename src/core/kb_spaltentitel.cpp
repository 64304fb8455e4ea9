/*
 * Implements the titled proxy over an xb::TableModel and the German number parser it uses. Display
 * titles come from titel_ and otherwise from the source model. Edits of numeric fields bypass the
 * source model: the text is parsed with DeutscheZahl and written straight into the table record
 * under an xb::EditGuard, then dataChanged is emitted.
 */
#include "core/kb_spaltentitel.h"

#include "xbase/edit_guard.h"
#include "xbase/error.h"
#include "xbase/table.h"
#include "xbase/table_model.h"

#include <QLocale>

namespace core {

double DeutscheZahl(const QString& text, bool* ok)
{
    const QString t = text.trimmed();
    // Blank or whitespace-only text counts as a valid 0.
    if (t.isEmpty()) {
        *ok = true;
        return 0;
    }
    // Parsing uses the German locale, so "1.000,25" reads as 1000.25.
    static const QLocale german(QLocale::German, QLocale::Germany);
    return german.toDouble(t, ok);
}

SpaltenTitel::SpaltenTitel(xb::TableModel* quelle, QStringList titel, QObject* parent)
    : QIdentityProxyModel(parent)
    , quelle_(quelle)
    , titel_(std::move(titel))
{
    setSourceModel(quelle);
}

QVariant SpaltenTitel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation == Qt::Horizontal && role == Qt::DisplayRole && section >= 0 && section < titel_.size())
        return titel_[section];
    return QIdentityProxyModel::headerData(section, orientation, role);
}

bool SpaltenTitel::setHeaderData(int section, Qt::Orientation orientation, const QVariant& value, int role)
{
    if (orientation != Qt::Horizontal || (role != Qt::DisplayRole && role != Qt::EditRole) || section < 0
        || section >= columnCount())
        return false;
    // Titles may be set for columns beyond the first list; the list is padded with empty titles up
    // to the section.
    while (titel_.size() <= section)
        titel_ << QString();
    titel_[section] = value.toString();
    emit headerDataChanged(orientation, section, section);
    return true;
}

bool SpaltenTitel::setData(const QModelIndex& index, const QVariant& value, int role)
{
    if (role != Qt::EditRole || !index.isValid())
        return false;
    xb::Table& t = quelle_->table();
    // The field name comes from Qt::UserRole, which this proxy passes on to the source model. A
    // name that is not a field, or a field that is not numeric, leaves the edit to the source
    // model.
    const QString feld = headerData(index.column(), Qt::Horizontal, Qt::UserRole).toString();
    const int f = t.fieldIndex(feld);
    if (f < 0 || !t.fields()[std::size_t(f)].isNumeric())
        return QIdentityProxyModel::setData(index, value, role);
    bool ok = false;
    // A double value is taken as it is; any other value is parsed as German text, and a failed
    // parse refuses the edit.
    const double zahl
        = value.userType() == QMetaType::Double ? value.toDouble() : DeutscheZahl(value.toString(), &ok);
    if (value.userType() == QMetaType::Double)
        ok = true;
    if (!ok)
        return false;
    const std::uint32_t recno = quelle_->recnoAt(index.row());
    try {
        // Row 0 (no record) or a failed goTo refuses the edit. An xb::XBaseError from moving or
        // writing also returns false, without dataChanged.
        if (recno == 0 || !t.goTo(recno))
            return false;
        xb::EditGuard g(t, xb::EditGuard::Mode::Edit);
        t.setNumber(f, zahl);
        g.fertig();
    } catch (const xb::XBaseError&) {
        return false;
    }
    emit dataChanged(index, index);
    return true;
}

} // namespace core
