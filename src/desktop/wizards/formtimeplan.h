#pragma once
// The working-hours planning dialog: the normal week, part-time plans and
// seasonal days, each on its own wizard page, with a preview of the target
// hours of a day, of the months of a year and of the seasonal days.

#include "desktop/shared/desktopcontext.h"
#include "desktop/wizards/frameweekplan.h"
#include "desktop/wizards/timeplanwrites.h"

#include <QDialog>

#include <functional>

class QButtonGroup;
class QComboBox;
class QDateEdit;
class QLabel;
class QLineEdit;
class QPushButton;
class QRadioButton;
class QSpinBox;
class QStackedWidget;
class QTabWidget;
class QTableWidget;
class QCheckBox;

namespace hl {

class IClock;
class IPrompt;
class TDataStores;

class TFormTimePlan : public QDialog {
    Q_OBJECT
public:
    TFormTimePlan(const TDesktopContext& context, QWidget* parent = nullptr);

    void SetHelpHandler(std::function<void(const QString&)> showHelp) { fShowHelp = std::move(showHelp); }
    // Rebuilds and repaints the working-hours view when the dialog closes.
    void SetAnalyseRefresh(std::function<void()> refresh) { fRefreshAnalyse = std::move(refresh); }

    // Prepares the dialog and shows it modally.
    int FormShow();
    // The same preparation without showing (tests show it themselves).
    void Prepare();

    int NormW() const { return fNormW; }
    int FullW() const { return fFullW; }
    void SetPeriodText(const QString& from, const QString& to);
    QString DateText(const QDate& date) const;

    void done(int result) override;

private:
    QWidget* BuildIntro();
    QWidget* BuildNorm();
    QWidget* BuildTime();
    QWidget* BuildPart();
    QWidget* BuildPreview();
    QWidget* OkCancel(const std::function<void()>& ok);

    void FillCombos();
    void TogglePreview(bool open);
    void StartPage(int page);
    void EndPage();
    void RecalcPreviews();
    void RecalcDay();
    void RecalcYear();
    void RecalcSeason();
    int PreviewPersId() const;

    void LoadPartPerson();
    void ShowPartChoice();
    void OkNorm();
    void OkPart();
    void OkSeason();
    bool ReadPlan(TFrameWeekPlan* frame, TWeekPlan& days);
    QDate ReadDate(QLineEdit* edit) const;
    void StoreHoliday();

    TDataStores& fStores;
    IPrompt& fPrompt;
    const IClock& fClock;
    TTimePlanWriter fWriter;
    std::function<void(const QString&)> fShowHelp;
    std::function<void()> fRefreshAnalyse;

    QStackedWidget* fPages = nullptr;
    QWidget* fPreview = nullptr;
    QPushButton* fPreviewButton = nullptr;
    QCheckBox* fHolidayBox = nullptr;
    QPushButton* fStartPart = nullptr;
    QPushButton* fStartSeason = nullptr;
    QLabel* fHelpPart = nullptr;
    QLabel* fHelpSeason = nullptr;
    TFrameWeekPlan* fNormPlan = nullptr;
    TFrameWeekPlan* fPartPlan = nullptr;
    TFrameWeekPlan* fSeasonPlan = nullptr;
    QLabel* fPartPlanTitle = nullptr;
    QLabel* fPartPens = nullptr;
    QComboBox* fPersCombo = nullptr;
    QComboBox* fPrevCombo = nullptr;
    QComboBox* fSeasonCombo = nullptr;
    QButtonGroup* fPartChoice = nullptr;
    QButtonGroup* fSeasonChoice = nullptr;
    QLineEdit* fFrom = nullptr;
    QLineEdit* fTo = nullptr;
    QTabWidget* fPreviewTabs = nullptr;
    QDateEdit* fDayDate = nullptr;
    QLabel* fDayHours = nullptr;
    QLabel* fDayName = nullptr;
    QSpinBox* fYear = nullptr;
    QTableWidget* fMonths = nullptr;
    QTableWidget* fSeason = nullptr;
    QWidget* fSeasonPage = nullptr;

    QList<QPair<int, QString>> fPersons;
    QList<QPair<int, QString>> fPlanPersons;
    QString fDateFormat;
    bool fInhibt = false;
    bool fPrev = false;
    bool fStored = false;
    int fNormW = 0;
    int fFullW = 0;
};

} // namespace hl
