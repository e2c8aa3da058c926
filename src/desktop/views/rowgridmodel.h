#pragma once
// A grid over typed rows: a table model whose rows live elsewhere (a store's
// vector) and whose columns are texts computed from a row. The owner of the
// rows brackets every reload with BeginReset/EndReset. Captions can change
// (sort arrows) without touching the rows.

#include <QAbstractTableModel>

#include <functional>
#include <vector>

namespace hl {

// The role under which a grid names a column's field (the duration column is
// "Calc"), for exports that treat a field specially.
inline constexpr int kGridFieldNameRole = Qt::UserRole + 77;

class TGridModelBase : public QAbstractTableModel {
    Q_OBJECT

public:
    using QAbstractTableModel::QAbstractTableModel;

    int columnCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;

    void SetCaption(int column, const QString& caption);
    QString Caption(int column) const;
    void SetFieldName(int column, const QString& name);
    void BeginReset() { beginResetModel(); }
    void EndReset() { endResetModel(); }
    // The texts of the whole grid changed (a time format), not its rows.
    void TextsChanged();

protected:
    struct TColumnHead {
        QString Caption;
        Qt::Alignment Align;
        QString FieldName;
    };
    std::vector<TColumnHead> fHeads;
};

template <typename Row> struct TGridColumn {
    QString Caption;
    std::function<QString(const Row&)> Text;
    Qt::Alignment Align = Qt::AlignLeft | Qt::AlignVCenter;
};

template <typename Row> class TRowGridModel : public TGridModelBase {
public:
    using TRows = std::function<const std::vector<Row>&()>;
    // Roles beyond the text and alignment (colours), per row and column.
    using TRoleHook = std::function<QVariant(const Row&, int column, int role)>;

    TRowGridModel(TRows rows, std::vector<TGridColumn<Row>> columns, QObject* parent = nullptr)
        : TGridModelBase(parent)
        , fRows(std::move(rows))
        , fColumns(std::move(columns))
    {
        for (const auto& c : fColumns)
            fHeads.push_back({ c.Caption, c.Align });
    }

    int rowCount(const QModelIndex& parent = QModelIndex()) const override
    {
        return parent.isValid() ? 0 : static_cast<int>(fRows().size());
    }

    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override
    {
        if (!checkIndex(index, CheckIndexOption::IndexIsValid | CheckIndexOption::ParentIsInvalid))
            return {};
        const auto& column = fColumns[static_cast<size_t>(index.column())];
        switch (role) {
        case Qt::DisplayRole:
            return column.Text(fRows()[static_cast<size_t>(index.row())]);
        case Qt::TextAlignmentRole:
            return QVariant::fromValue(column.Align);
        default:
            return fRoleHook ? fRoleHook(fRows()[static_cast<size_t>(index.row())], index.column(), role) : QVariant();
        }
    }

    void SetRoleHook(TRoleHook hook) { fRoleHook = std::move(hook); }

    const Row* RowAt(int row) const
    {
        const auto& rows = fRows();
        return row >= 0 && row < static_cast<int>(rows.size()) ? &rows[static_cast<size_t>(row)] : nullptr;
    }
    const std::vector<Row>& Rows() const { return fRows(); }

private:
    TRows fRows;
    std::vector<TGridColumn<Row>> fColumns;
    TRoleHook fRoleHook;
};

} // namespace hl
