// A Qt item model over a table cursor, for grids and data-bound fields.
//
// Rows are the visible records in the table's current order (tag, scope, filter, master),
// fetched in pages of 100 through fetchMore(), so a large table is never read whole. The
// model reads without moving the table's cursor; reload() starts again after the table's
// order, filter or contents changed. Columns are the given fields (all fields when none
// are given); the horizontal header shows the field name, also under Qt::UserRole.
// Editing a cell moves the cursor to its record, edits, sets the field and posts.
//
// For a grid that follows the table's cursor (the lookup windows) reloadAround() loads the
// rows around one record instead of from the start: a few before it, the record, a page
// after it; fetchMore() goes on forward and fetchEarlier() backward, a page at a time. So a
// grid over a large table shows any record after reading some hundred keys, wherever it
// stands in the order.
#pragma once

#include "xbase/table.h"

#include <QAbstractTableModel>
#include <QStringList>
#include <vector>

namespace xb {

class TableModel : public QAbstractTableModel {
    Q_OBJECT
public:
    explicit TableModel(Table& table, QStringList columns = {}, QObject* parent = nullptr);

    Table& table() const { return table_; }
    void setColumns(const QStringList& columns);
    void setEditable(bool editable) { editable_ = editable; }
    // Column titles for the horizontal header's display role (in the order of the columns;
    // a missing or empty title shows the field name). Qt::UserRole keeps the field name.
    void setTitles(const QStringList& titles);
    // Numeric fields without decimals (numbers of documents, customers) shown without
    // thousands separators ("24001", not "24.001"); off by default.
    void setPlainWholeNumbers(bool plain) { plainWhole_ = plain; }
    // Record number of a row (0 when out of range); row of a record (-1 when not fetched).
    std::uint32_t recnoAt(int row) const;
    int rowOf(std::uint32_t recno) const;

    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;
    bool canFetchMore(const QModelIndex& parent) const override;
    void fetchMore(const QModelIndex& parent) override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;
    bool setData(const QModelIndex& index, const QVariant& value, int role = Qt::EditRole) override;

    // Rows before the first loaded row exist (after reloadAround).
    bool canFetchEarlier() const;
    // Loads up to a page of the rows before the first loaded row; returns how many.
    int fetchEarlier();

public slots:
    void reload();
    // Loads the rows around recno (up to before rows before it, then it and a page after it)
    // and returns the row of recno; with recno 0 or not in the view, reload() and -1.
    int reloadAround(std::uint32_t recno, int before);

private:
    Table& table_;
    QStringList names_;
    std::vector<int> fields_;
    std::vector<std::uint32_t> rows_;
    QStringList titles_;
    bool complete_ = false;
    bool startReached_ = true;
    bool plainWhole_ = false;
    bool inReset_ = false; // a reset or an insert is being announced: no fetch from within it
    bool editable_ = false;
    static constexpr int kPage = 100;
    void resolveColumns();
    void endReset();
};

} // namespace xb
