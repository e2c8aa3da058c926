#pragma once
// The nine remembered texts of an entry editor: a menu behind a "..." button
// that puts a remembered text back, the newest first, stored one slot per
// Control value in the form HistoryToText writes.

#include <QObject>
#include <QStringList>

#include <array>
#include <functional>

class QAction;
class QMenu;
class QToolButton;

namespace hl {

class IControlStore;

// One history slot in its stored form: the lines joined by "|", a line that
// holds "|" or a double quote enclosed in double quotes with inner ones doubled.
QString HistoryToText(const QStringList& lines);
QStringList HistoryFromText(const QString& text);

class TTextHistory : public QObject {
    Q_OBJECT

public:
    static constexpr int kSlots = 9;

    // Slot n is stored under container, prefix + n.
    TTextHistory(QToolButton* button, QString container, QString prefix,
        std::function<void(const QStringList&)> onChoose, QObject* parent);

    void Load(IControlStore& control);
    // All nine slots at once; slots emptied since loading are cleared.
    void Save(IControlStore& control);
    void Add(const QStringList& lines);
    const QStringList& Slot(int slot) const { return fText.at(static_cast<size_t>(slot - 1)); }
    QMenu* Menu() const { return fMenu; }

private:
    void ShowSlot(int slot);

    QToolButton* fButton;
    QMenu* fMenu;
    QString fContainer;
    QString fPrefix;
    std::function<void(const QStringList&)> fOnChoose;
    std::array<QAction*, kSlots> fPop {};
    std::array<QStringList, kSlots> fText;
    int fStoredSlots = 0;
};

} // namespace hl
