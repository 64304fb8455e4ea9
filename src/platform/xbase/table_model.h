// A Qt item model over a table cursor, for grids and data-bound fields.
//
// Rows are the visible records in the table's current order (tag, scope, filter, master),
// fetched in pages of 100 through fetchMore(), so a large table is never read whole. The
// model reads without moving the table's cursor; reload() starts again after the table's
// order, filter or contents changed. Columns are the given fields (all fields when none
// are given); the horizontal header shows the field name, also under Qt::UserRole.
// Editing a cell moves the cursor to its record, edits, sets the field and posts.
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

public slots:
    void reload();

private:
    Table& table_;
    QStringList names_;
    std::vector<int> fields_;
    std::vector<std::uint32_t> rows_;
    bool complete_ = false;
    bool editable_ = false;
    static constexpr int kPage = 100;
    void resolveColumns();
};

} // namespace xb
