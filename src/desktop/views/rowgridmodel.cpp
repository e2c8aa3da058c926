/*
 * Serves column headers from fHeads, which the typed subclass fills once from its columns.
 * Captions are changed in place and signalled with headerDataChanged, so sort arrows update
 * without a model reset. TextsChanged repaints every cell when only the formatting changed.
 */
#include "desktop/views/rowgridmodel.h"

namespace hl {

int TGridModelBase::columnCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : static_cast<int>(fHeads.size());
}

QVariant TGridModelBase::headerData(int section, Qt::Orientation orientation, int role) const
{
    // Vertical headers and unknown sections are answered by the base class.
    if (orientation != Qt::Horizontal || section < 0 || section >= static_cast<int>(fHeads.size()))
        return QAbstractTableModel::headerData(section, orientation, role);
    if (role == Qt::DisplayRole)
        return fHeads[static_cast<size_t>(section)].Caption;
    // Titles are always left-aligned, whatever the column's own alignment.
    if (role == Qt::TextAlignmentRole)
        return QVariant::fromValue(Qt::Alignment(Qt::AlignLeft | Qt::AlignVCenter));
    if (role == kGridFieldNameRole)
        return fHeads[static_cast<size_t>(section)].FieldName;
    return {};
}

void TGridModelBase::SetFieldName(int column, const QString& name)
{
    if (column >= 0 && column < static_cast<int>(fHeads.size()))
        fHeads[static_cast<size_t>(column)].FieldName = name;
}

void TGridModelBase::SetCaption(int column, const QString& caption)
{
    // Setting a caption to its current value emits nothing.
    if (column < 0 || column >= static_cast<int>(fHeads.size())
        || fHeads[static_cast<size_t>(column)].Caption == caption)
        return;
    fHeads[static_cast<size_t>(column)].Caption = caption;
    Q_EMIT headerDataChanged(Qt::Horizontal, column, column);
}

QString TGridModelBase::Caption(int column) const
{
    return column >= 0 && column < static_cast<int>(fHeads.size()) ? fHeads[static_cast<size_t>(column)].Caption
                                                                   : QString();
}

void TGridModelBase::TextsChanged()
{
    // An empty grid emits nothing, since index(-1, …) would be invalid.
    if (rowCount() > 0)
        Q_EMIT dataChanged(index(0, 0), index(rowCount() - 1, columnCount() - 1), { Qt::DisplayRole });
}

} // namespace hl
