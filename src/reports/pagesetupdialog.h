#pragma once
// The page dialog: paper size, orientation and margins of the reports, kept
// per user. Landscape pages need a wider right margin for the binding edge
// of some printers, so a narrow one is raised while landscape is chosen.

#include "reports/reportsettings.h"

#include <QDialog>

class QComboBox;
class QLabel;
class QRadioButton;
class QSpinBox;

namespace hl {

class IControlStore;

class TFormPageSet : public QDialog {
    Q_OBJECT

public:
    // page: the print dialog's page settings, changed by "&Ok" and stored for
    // the current user in store.
    TFormPageSet(TPageSettings& page, IControlStore& store, QWidget* parent = nullptr);

protected:
    void showEvent(QShowEvent* event) override;

private:
    void LoadFromPage();
    void RadioButtonPortraitClick();
    void RadioButtonLandscapeClick();
    void ShowOrientationPicture();
    void ButtonOkClick();

    TPageSettings& fPage;
    IControlStore& fStore;
    int fRememberedRight = -1;

    QComboBox* ComboBoxPaper;
    QRadioButton* RadioButtonPortrait;
    QRadioButton* RadioButtonLandscape;
    QLabel* ImagePortrait;
    QLabel* ImageLandscape;
    QSpinBox* SpinEditTop;
    QSpinBox* SpinEditBottom;
    QSpinBox* SpinEditLeft;
    QSpinBox* SpinEditRight;
};

} // namespace hl
