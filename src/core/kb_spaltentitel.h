// Column titles over a table model for the code-list grids, and German number entry.
//
// A proxy over xb::TableModel that shows a title per column (changeable through
// setHeaderData, so window translation reaches it) while the field name stays under
// Qt::UserRole. Numbers are shown and entered in German form: an edited numeric cell is
// parsed with the decimal comma and written with setNumber; text that is no number, or a
// number that does not fit the field, is refused (setData false, the record unchanged).
#pragma once

#include <QIdentityProxyModel>
#include <QStringList>

namespace xb {
class TableModel;
}

namespace core {

class SpaltenTitel : public QIdentityProxyModel {
    Q_OBJECT
public:
    SpaltenTitel(xb::TableModel* quelle, QStringList titel, QObject* parent = nullptr);

    xb::TableModel* quelle() const { return quelle_; }
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;
    bool setHeaderData(
        int section, Qt::Orientation orientation, const QVariant& value, int role = Qt::EditRole) override;
    bool setData(const QModelIndex& index, const QVariant& value, int role = Qt::EditRole) override;

private:
    xb::TableModel* quelle_;
    QStringList titel_;
};

// A German number text ("1,5", "1.000,25", "" as 0) as a double; ok false for other text.
double DeutscheZahl(const QString& text, bool* ok);

} // namespace core
