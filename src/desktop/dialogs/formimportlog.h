#pragma once
// The import window's log: the file's name and the last lines. A file of a
// million lines would otherwise hold a million rows, each laid out by the
// list again whenever lines are added.

#include <QAbstractListModel>
#include <QStringList>

#include <deque>

namespace hl {

class TImportLogModel : public QAbstractListModel {
public:
    explicit TImportLogModel(qsizetype keep, QObject* parent = nullptr);

    // Collects a line without telling the view.
    void Add(QString line);
    // Hands the collected lines to the view, in one insertion.
    void Show();
    // The rows as the view shows them.
    QStringList Lines() const;
    qint64 Dropped() const { return fDropped; }

    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;

private:
    int Head() const { return (fFirst.isNull() ? 0 : 1) + (fDropped > 0 ? 1 : 0); }
    QString DroppedText() const;

    qsizetype fKeep;
    QString fFirst;
    qint64 fDropped = 0;
    std::deque<QString> fShown;
    std::deque<QString> fPending;
    qint64 fPendingDropped = 0;
};

} // namespace hl
