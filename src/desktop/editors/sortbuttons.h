#pragma once
// The sort order of the person and category editors: a label and two arrow
// buttons that swap the record's id with its neighbour's in the stored
// order. A swap is written at once and for good: Cancel does not undo it.

#include <QString>

#include <optional>

class QLabel;
class QPushButton;
class QWidget;

namespace hl {

class IPrompt;
class TDataStores;
class TMasterMaps;

class TSortButtons {
public:
    enum class TKind { Person, Category };

    // Makes the label and the buttons ("LabelSort", "btnShiftUp",
    // "btnShiftDown"); the editor lays them out and connects the buttons.
    void Create(QWidget* parent, TKind kind);
    QLabel* Label() const { return fLabel; }
    QPushButton* Up() const { return fUp; }
    QPushButton* Down() const { return fDown; }

    // A new record has no place in the order yet.
    void Hide();
    // A stored record: the buttons shown, enabled where it has a neighbour.
    void Show(TMasterMaps& master, int id);
    void Update(TMasterMaps& master, int id);
    // Swaps the record (id, sid) with its neighbour below or above; the id
    // the record has now, nullopt without a neighbour or when refused (told).
    std::optional<int> Shift(TDataStores& stores, IPrompt& prompt, int id, const QString& sid, bool down);

private:
    TKind fKind = TKind::Person;
    QLabel* fLabel = nullptr;
    QPushButton* fUp = nullptr;
    QPushButton* fDown = nullptr;
    int fPrevId = -1;
    int fNextId = -1;
};

} // namespace hl
