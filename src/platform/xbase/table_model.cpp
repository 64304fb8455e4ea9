/*
 * Presents the records of a Table as a Qt table model that loads record numbers in pages of kPage,
 * forward with fetchMore and backward with fetchEarlier, so rows_ is a window of record numbers
 * and fields_ maps each column to a field index, or below zero for a name the table does not
 * resolve. Every reset or row insertion runs with inReset_ set, so views reacting to the
 * notification cannot start a nested fetch. reloadAround places the window around one record, and
 * setData writes a cell back through the table's edit and post cycle.
 */
#include "xbase/table_model.h"

#include "xbase/error.h"

#include <QLocale>

#include <algorithm>

namespace xb {

TableModel::TableModel(Table& table, QStringList columns, QObject* parent)
    : QAbstractTableModel(parent)
    , table_(table)
    , names_(std::move(columns))
{
    // Runs outside a reset: no view is attached yet.
    resolveColumns();
}

void TableModel::setColumns(const QStringList& columns)
{
    // Set before beginResetModel so that views reacting to the start of the reset do not fetch.
    inReset_ = true;
    beginResetModel();
    names_ = columns;
    resolveColumns();
    endReset();
}

void TableModel::setTitles(const QStringList& titles)
{
    titles_ = titles;
    // With no columns the range 0 to -1 would be invalid, so nothing is announced.
    if (!fields_.empty())
        emit headerDataChanged(Qt::Horizontal, 0, int(fields_.size()) - 1);
}

void TableModel::resolveColumns()
{
    fields_.clear();
    rows_.clear();
    // An empty window starting at the table's beginning: fetchMore loads the first page from
    // record 0, and there is nothing earlier to fetch.
    complete_ = false;
    startReached_ = true;
    // An inactive table leaves no columns and no rows, and canFetchMore stays false.
    if (!table_.active())
        return;
    // No names given means every field of the table, in table order.
    if (names_.isEmpty()) {
        for (int i = 0; i < table_.fieldCount(); ++i)
            fields_.push_back(i);
    } else {
        for (const QString& n : names_)
            fields_.push_back(table_.fieldIndex(n));
    }
}

void TableModel::reload()
{
    inReset_ = true;
    beginResetModel();
    resolveColumns();
    endReset();
}

void TableModel::endReset()
{
    // Those told of the reset fetch later, not while it is being announced.
    inReset_ = true;
    endResetModel();
    inReset_ = false;
}

// Returns the row of recno in the new window, or -1 after falling back to a plain reload. For
// example, with before 3 and predecessors 40, 45, 48 of record 50, the scan from 48 must begin
// with 50, and the result is row 3.
int TableModel::reloadAround(std::uint32_t recno, int before)
{
    if (recno == 0 || !table_.active()) {
        reload();
        return -1;
    }
    inReset_ = true;
    beginResetModel();
    resolveColumns();
    int row = -1;
    if (!fields_.empty() || names_.isEmpty()) {
        const auto vor = table_.scanBefore(recno, std::max(before, 0));
        // The record itself is in the view when the scan from its predecessor finds it.
        const auto ab = table_.scanFrom(vor.empty() ? 0 : vor.back(), kPage + 1);
        if (!ab.empty() && ab.front() == recno) {
            rows_.assign(vor.begin(), vor.end());
            rows_.insert(rows_.end(), ab.begin(), ab.end());
            row = int(vor.size());
            complete_ = int(ab.size()) < kPage + 1;
            // With before 0 no predecessor is asked for, so the second test checks directly
            // whether anything precedes the first row.
            startReached_ = int(vor.size()) < before || table_.scanBefore(rows_.front(), 1).empty();
        }
    }
    endReset();
    // The record was not found by the scan, so the view starts over from the table's first record.
    if (row < 0)
        reload();
    return row;
}

bool TableModel::canFetchEarlier() const
{
    return !startReached_ && !inReset_ && table_.active() && !rows_.empty();
}

// Returns how many rows were prepended, so the caller can shift its scroll position by that count.
int TableModel::fetchEarlier()
{
    if (!canFetchEarlier())
        return 0;
    const auto more = table_.scanBefore(rows_.front(), kPage);
    if (int(more.size()) < kPage)
        startReached_ = true;
    if (more.empty())
        return 0;
    inReset_ = true;
    beginInsertRows(QModelIndex(), 0, int(more.size()) - 1);
    rows_.insert(rows_.begin(), more.begin(), more.end());
    endInsertRows();
    inReset_ = false;
    return int(more.size());
}

std::uint32_t TableModel::recnoAt(int row) const
{
    // 0 stands for no record, for any row outside the window.
    return row >= 0 && row < int(rows_.size()) ? rows_[std::size_t(row)] : 0;
}

int TableModel::rowOf(std::uint32_t recno) const
{
    // Linear search over the loaded window only, so a record not yet fetched gives -1.
    for (std::size_t i = 0; i < rows_.size(); ++i)
        if (rows_[i] == recno)
            return int(i);
    return -1;
}

int TableModel::rowCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : int(rows_.size());
}

int TableModel::columnCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : int(fields_.size());
}

QVariant TableModel::data(const QModelIndex& index, int role) const
{
    if (!index.isValid() || index.row() >= int(rows_.size()) || index.column() >= int(fields_.size()))
        return {};
    if (role != Qt::DisplayRole && role != Qt::EditRole)
        return {};
    const int f = fields_[std::size_t(index.column())];
    if (f < 0)
        return {};
    const QVariant v = table_.variantAt(rows_[std::size_t(index.row())], f);
    // Only the display role is formatted, and the edit role gets the raw value. With two decimals,
    // 1234.5 shows as 1.234,50. With plainWhole_ and no decimals, 1234567 shows as 1234567, not
    // 1.234.567.
    if (role == Qt::DisplayRole) {
        const FieldDef& fd = table_.fields()[std::size_t(f)];
        static const QLocale german(QLocale::German, QLocale::Germany);
        if (fd.isNumeric()) {
            if (plainWhole_ && fd.decimals == 0) {
                static const QLocale ohneGruppen = [] {
                    QLocale l(QLocale::German, QLocale::Germany);
                    l.setNumberOptions(QLocale::OmitGroupSeparator);
                    return l;
                }();
                return ohneGruppen.toString(v.toDouble(), 'f', 0);
            }
            return german.toString(v.toDouble(), 'f', fd.decimals);
        }
        if (fd.type == 'D')
            return v.toDate().isValid() ? v.toDate().toString(QStringLiteral("dd.MM.yyyy")) : QString();
    }
    return v;
}

QVariant TableModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation != Qt::Horizontal || section < 0 || section >= int(fields_.size()))
        return QAbstractTableModel::headerData(section, orientation, role);
    if (role != Qt::DisplayRole && role != Qt::UserRole)
        return {};
    // UserRole skips the titles and always gives the field name, or the requested name for an
    // unresolved column.
    if (role == Qt::DisplayRole && !titles_.value(section).isEmpty())
        return titles_.value(section);
    const int f = fields_[std::size_t(section)];
    if (f < 0)
        return names_.value(section);
    return table_.fields()[std::size_t(f)].name;
}

bool TableModel::canFetchMore(const QModelIndex& parent) const
{
    return !parent.isValid() && !complete_ && !inReset_ && table_.active();
}

void TableModel::fetchMore(const QModelIndex& parent)
{
    if (parent.isValid() || complete_ || inReset_ || !table_.active())
        return;
    const std::uint32_t after = rows_.empty() ? 0 : rows_.back();
    const auto more = table_.scanFrom(after, kPage);
    // A short page means the end of the table, so no further fetch is offered.
    if (int(more.size()) < kPage)
        complete_ = true;
    if (more.empty())
        return;
    inReset_ = true;
    beginInsertRows(QModelIndex(), int(rows_.size()), int(rows_.size() + more.size()) - 1);
    rows_.insert(rows_.end(), more.begin(), more.end());
    endInsertRows();
    inReset_ = false;
}

Qt::ItemFlags TableModel::flags(const QModelIndex& index) const
{
    Qt::ItemFlags f = QAbstractTableModel::flags(index);
    if (editable_ && index.isValid())
        f |= Qt::ItemIsEditable;
    return f;
}

bool TableModel::setData(const QModelIndex& index, const QVariant& value, int role)
{
    if (!editable_ || role != Qt::EditRole || !index.isValid() || index.row() >= int(rows_.size()))
        return false;
    const int f = fields_[std::size_t(index.column())];
    if (f < 0)
        return false;
    try {
        // Moves the table's current record to the edited row, and a failed move leaves the cell
        // unchanged.
        if (!table_.goTo(rows_[std::size_t(index.row())]))
            return false;
        table_.edit();
        table_.setString(f, value.toString());
        table_.post();
    } catch (const XBaseError&) {
        // Any table error while editing or posting discards the pending edit, so the record is
        // left unchanged and the view keeps its old value.
        table_.cancel();
        return false;
    }
    emit dataChanged(index, index);
    return true;
}

} // namespace xb
