#pragma once
// The combined tab of the print dialog: the search frame's person, cost
// centre or folder, text and categories. The period is the dialog's.

#include <QWidget>

namespace hl {

class IFormMainLink;
class TDataStores;
class TFormPopupCost;
class TFrameSearch;
struct TPrintSelection;

class TPrintCombiTab : public QWidget {
    Q_OBJECT

public:
    TPrintCombiTab(IFormMainLink& formMain, TDataStores& stores, TFormPopupCost& popup, QWidget* parent = nullptr);

    // The search frame's filter as the combined report takes it.
    void AddTo(TPrintSelection& selection) const;

    TFrameSearch* FrameSearch = nullptr;
};

} // namespace hl
