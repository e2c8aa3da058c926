/*
 * Keeps the import log in two stages. Add only collects lines in a pending queue, and Show moves
 * them to the view in one batch, so the list lays out rows once per Show rather than once per
 * line. The first line ever added is kept apart as the file's name. Beyond it at most fKeep lines
 * stay, and a notice row just below the name counts the lines dropped.
 */
#include "desktop/dialogs/formimportlog.h"

namespace hl {

TImportLogModel::TImportLogModel(qsizetype keep, QObject* parent)
    : QAbstractListModel(parent)
    , fKeep(keep)
{
}

void TImportLogModel::Add(QString line)
{
    if (fFirst.isNull() && fShown.empty() && fPending.empty()) {
        // The file's name stays at the top; an empty first line must not look unset.
        fPending.push_back(line.isNull() ? QLatin1String("") : std::move(line));
        return;
    }
    fPending.push_back(std::move(line));
    // The first pending line may still be the file's name.
    const qsizetype reserved = fFirst.isNull() ? 1 : 0;
    // Memory stays bounded between Shows, and the count reaches the view at the next Show.
    // Example: with keep 3 and the name still pending, the fifth entry drops the oldest line after
    // the name.
    if (qsizetype(fPending.size()) > fKeep + reserved) {
        fPending.erase(fPending.begin() + reserved);
        ++fPendingDropped;
    }
}

void TImportLogModel::Show()
{
    if (fPending.empty())
        return;
    if (fFirst.isNull()) {
        beginInsertRows(QModelIndex(), 0, 0);
        fFirst = std::move(fPending.front());
        fPending.pop_front();
        endInsertRows();
    }
    // Lines that fall out of the kept ones, the shown ones first.
    const qint64 over = qint64(fShown.size() + fPending.size()) - fKeep;
    const qint64 fromShown = qBound<qint64>(0, over, qint64(fShown.size()));
    const bool hadDropped = fDropped > 0;
    if (fromShown > 0) {
        // Shown lines start below the name and notice rows.
        const int row = Head();
        beginRemoveRows(QModelIndex(), row, row + int(fromShown) - 1);
        fShown.erase(fShown.begin(), fShown.begin() + fromShown);
        endRemoveRows();
    }
    const qint64 dropped = fromShown + fPendingDropped;
    fPendingDropped = 0;
    if (dropped > 0) {
        // The notice row is inserted at the first drop; after that only its count changes.
        if (!hadDropped) {
            const int row = fFirst.isNull() ? 0 : 1;
            beginInsertRows(QModelIndex(), row, row);
            fDropped = dropped;
            endInsertRows();
        } else {
            fDropped += dropped;
            const QModelIndex notice = index(fFirst.isNull() ? 0 : 1);
            Q_EMIT dataChanged(notice, notice);
        }
    }
    if (!fPending.empty()) {
        // Taken after the removals and the notice insertion, so the new rows append at the end.
        const int row = rowCount();
        beginInsertRows(QModelIndex(), row, row + int(fPending.size()) - 1);
        for (QString& line : fPending)
            fShown.push_back(std::move(line));
        fPending.clear();
        endInsertRows();
    }
}

QString TImportLogModel::DroppedText() const { return QStringLiteral("... %1 lines not shown").arg(fDropped); }

QStringList TImportLogModel::Lines() const
{
    QStringList lines;
    const int rows = rowCount();
    lines.reserve(rows);
    for (int row = 0; row < rows; ++row)
        lines << data(index(row)).toString();
    return lines;
}

int TImportLogModel::rowCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : Head() + int(fShown.size());
}

QVariant TImportLogModel::data(const QModelIndex& index, int role) const
{
    if (!index.isValid() || (role != Qt::DisplayRole && role != Qt::ToolTipRole))
        return {};
    int row = index.row();
    // Compares first, then steps past the name row, so the checks below see rows counted from the
    // next section.
    if (!fFirst.isNull() && row-- == 0)
        return fFirst;
    if (fDropped > 0 && row-- == 0)
        return DroppedText();
    if (row < 0 || row >= int(fShown.size()))
        return {};
    return fShown[size_t(row)];
}

} // namespace hl
