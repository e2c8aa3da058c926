#pragma once
// The daily tip: shown after each login while the user wants it, and from the
// help menu at any time.

#include <QDialog>
#include <QPointer>
#include <QString>

class QCheckBox;
class QLabel;
class QPushButton;

namespace hl {

class IControlStore;

// One tip as stored: carriage returns break lines, "&&" shows one "&".
struct TTip {
    const char* Title;
    const char* Text;
};

class TFormTip : public QDialog {
    Q_OBJECT
public:
    static constexpr int kTipCount = 17;
    // The seventeen tips, TipNo 1 first.
    static const TTip& Tip(int tipNo);
    // The text a label shows for a stored tip text.
    static QString DisplayText(const char* stored);

    // Reads Tip.TipNo and Tip.TipAuto; the dialog stays hidden.
    explicit TFormTip(IControlStore& control, QWidget* parent = nullptr);

    // The current tip without the check box (help menu).
    void ShowTip();
    // The current tip with the check box, only when TipAuto is set (after login).
    void ShowAutoTip();
    // Opens the maker's web page.
    void GoWWWVollmark();
    // Shown tips centre on this window (the main window).
    void SetCentreOn(QWidget* window) { fCentreOn = window; }

    void DisplayTip();
    // Advances TipNo, stores it with TipAuto and closes the dialog.
    void StoreTip();

    int TipNo = 1;
    bool TipAuto = true;

    QLabel* RxLabelTitle;
    QLabel* RxLabelText;
    QLabel* RxLabelTipNo;
    QCheckBox* CheckBoxHideTip;
    QPushButton* ButtonNextTip;
    QPushButton* ButtonClose;

    static const char* const kWebAddress;

private:
    void ButtonNextTipClick();
    void ShowModeless(bool withCheckBox);
    void AdvanceTipNo();

    IControlStore& fControl;
    QPointer<QWidget> fCentreOn;
};

} // namespace hl
