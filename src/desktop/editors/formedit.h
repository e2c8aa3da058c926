#pragma once
// The journal entry editor: one modal dialog, created at start-up, in which
// the user records a new entry or changes or deletes an existing one. The
// data module decides how an entry is stored; this dialog decides what is
// written, in which order, and what the user is told.

#include "core/costtree.h"
#include "desktop/shared/desktopcontext.h"
#include "desktop/shared/formmainlink.h"
#include "desktop/widgets/costcombobox.h"

#include <QComboBox>
#include <QDialog>
#include <QString>
#include <QStringList>

#include <array>
#include <functional>
#include <vector>

class QDateEdit;
class QLabel;
class QLineEdit;
class QMenu;
class QPlainTextEdit;
class QPushButton;
class QToolButton;
class QAction;

namespace hl {

class IClock;
class IPrompt;
class TDataStores;
class TCostChoice;
class TFormPopupCost;
class TTextHistory;

namespace formedittexts {
    inline const QString Caption = QStringLiteral("Journal");
    inline const QString CaptionInactiveCost = QStringLiteral("Journal - Inactive cost center");
    inline const QString CaptionBlocked = QStringLiteral("Journal - Blocked old Entry");
    inline const QString SameTime = QStringLiteral("Start and end time cannot have the same entry!");
    inline const QString SelectCost = QStringLiteral("Please select a cost center!");
    inline const QString NoCostYet
        = QStringLiteral("There is no cost center yet: please create one on the cost center page first.");
    inline const QString SelectPerson = QStringLiteral("Please select collaborator!");
    inline const QString NoPersonYet
        = QStringLiteral("There is no collaborator yet: please create one on the personnel page first.");
    inline const QString Overlap = QStringLiteral("The journal already has an entry at this time!");
    inline const QString HelpTopic = QStringLiteral("jrn_eintr.htm");
} // namespace formedittexts

class TFormEdit : public QDialog, public IJournalEditor {
    Q_OBJECT

public:
    static constexpr int kHistSlots = 9;

    TFormEdit(
        IFormMainLink& formMain, const TDesktopContext& context, TFormPopupCost& popupCost, QWidget* parent = nullptr);
    ~TFormEdit() override;

    // IJournalEditor
    void New(int persId) override;
    void NewCalendar(int persId, int date, int start, int finish) override;
    void Mutate(int persId, int date, int start, int finish, const QString& text, int costPs, int workCt) override;

    // Refill the lists after cost centres, groups or categories changed.
    void RefreshCostPos();
    void RefreshWorkCat();

    // At program end, while the database is still open: the remembered list
    // positions and the text history, when the dialog was opened at all.
    void SaveOnExit();

    // Shows a help topic; without one the Help button stays disabled.
    void SetHelpHandler(std::function<void(const QString&)> showHelp);

    const QStringList& History(int slot) const;

protected:
    // Runs the dialog modally; tests show it without blocking.
    virtual void ShowModal();
    void done(int result) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void BuildForm();
    void SetCaptions();
    void LoadHistory();
    void SetPerson(int persId);
    void SetCategoryRow();
    void OpenNew(int persId, int date, int start, int finish, bool fromCalendar);
    void UpdateDuration();
    void SetReadOnly(bool readOnly);
    void ButtonOkClick();
    void ButtonDelClick();
    bool ReadTimes(int& start, int& end);
    QStringList MemoLines() const;
    void SetMemoLines(const QStringList& lines);
    void ToggleHourFormat();
    int SelectedCostId() const;
    int SelectedCatId() const;

    IFormMainLink& fFormMain;
    TDataStores& fStores;
    IPrompt& fPrompt;
    const IClock& fClock;
    TFormPopupCost& fPopupCost;
    std::function<void(const QString&)> fShowHelp;

    // Controls
    QDateEdit* fDateEdit = nullptr;
    QLineEdit* fMaskEditStart = nullptr;
    QLineEdit* fMaskEditEnd = nullptr;
    QLabel* fStaticTextTime = nullptr;
    QToolButton* fSpeedButtonHourFmt = nullptr;
    QPlainTextEdit* fMemoText = nullptr;
    int fMemoLimit = 255;
    QToolButton* fBtnBrowserHist = nullptr;
    TTextHistory* fHistory = nullptr;
    TCostChoice* fCost = nullptr;
    TCostComboBox* fComboBoxCostPos = nullptr;
    QToolButton* fSpeedButtonDropDown = nullptr;
    QComboBox* fComboBoxCat = nullptr;
    QLabel* fLabelCat = nullptr;
    QComboBox* fComboBoxPersonal = nullptr;
    QLabel* fLabelPerson = nullptr;
    QWidget* fPanelBut = nullptr;
    QPushButton* fButtonHelp = nullptr;
    QPushButton* fButtonDel = nullptr;
    QPushButton* fButtonOk = nullptr;
    QPushButton* fButtonCancel = nullptr;
    QList<QLabel*> fLabels;

    // State of the one instance
    bool fModify = false;
    int fPersonId = -1;
    int fActDate = 0;
    int fStartTime = 0;
    int fEndTime = 0;
    int fCostId = -1;
    int fCatId = -1;
    QString fRemText;
    bool fRefreshCalendar = false;
    QString fLastEditTm;
    int LastWork = 0;
    int LastPers = 0;
    std::vector<int> fWorkIndex;
    std::vector<int> fCatIds;
    std::vector<int> fPersList;
    bool fFirstShow = true;
    bool fPersonRow = false;
    bool fReadOnly = false;
};

} // namespace hl
