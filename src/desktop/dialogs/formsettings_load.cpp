// Filling the settings dialog from the fields and writing the fields back.

#include "desktop/dialogs/formsettings.h"

#include "core/appident.h"
#include "core/datamain.h"
#include "core/datastores.h"
#include "core/encodings.h"
#include "core/mainwindowif.h"
#include "core/settings.h"
#include "desktop/editors/amountinput.h"
#include "desktop/editors/timeedit.h"
#include "reports/reportsettings.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QLocale>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QTabWidget>
#include <QTableWidget>

namespace hl {

namespace {

    QString CellText(const QTableWidget* grid, int row, int column)
    {
        const QTableWidgetItem* item = grid->item(row, column);
        // A cell that was never filled has no item and reads as empty.
        return item ? item->text().trimmed() : QString();
    }

    QString TimeText(TDateTime t)
    {
        // TDateTime is a fraction of a day, rounded here to whole minutes: 0.3125 gives 450
        // minutes, shown as "07:30".
        const int minutes = int(t * 24 * 60 + 0.5);
        return QStringLiteral("%1:%2")
            .arg(minutes / 60, 2, 10, QLatin1Char('0'))
            .arg(minutes % 60, 2, 10, QLatin1Char('0'));
    }

    // Read as every time field reads its text.
    TDateTime TimeOf(const QLineEdit* edit, TDateTime old)
    {
        const std::optional<int> t = ParseTimeText(edit->displayText());
        // Text that does not parse keeps the old value.
        return t ? Time100MinToTime(*t) : old;
    }

} // namespace

void TFormSettings::Prepare(bool printOnly)
{
    fPrintOnly = printOnly;
    // Any switch left pending from an earlier opening is dropped.
    fDBFileChanged = false;
    // Print-only shows the Print page alone; otherwise every page is shown.
    for (int i = 0; i < Tabs->count(); ++i)
        Tabs->setTabVisible(i, !printOnly || i == tbPrint);
    {
        // Blocked so that changing the page here emits no currentChanged; fCurrentTab records the
        // starting page.
        const QSignalBlocker block(Tabs);
        Tabs->setCurrentIndex(printOnly ? tbPrint : tbGeneral);
        fCurrentTab = Tabs->currentIndex();
    }
    // Each opening starts on the first print page, with the controls freshly read from the fields.
    PrintTabs->setCurrentIndex(0);
    FillControls();
}

void TFormSettings::PrepareGeneral() { Prepare(false); }

void TFormSettings::PreparePrint() { Prepare(true); }

void TFormSettings::ShowFormGeneral()
{
    PrepareGeneral();
    exec();
}

void TFormSettings::ShowFormPrint()
{
    PreparePrint();
    exec();
}

void TFormSettings::reject()
{
    // A switch the user did not confirm must not survive into a later "&Ok".
    fDBFileChanged = false;
    QDialog::reject();
}

void TFormSettings::LoadSettings()
{
    // A reconnect during a switch must not undo the page the user is on;
    // "&Ok" applies the switched database's settings once it is through.
    if (fSwitching)
        return;
    // Unlike "&Ok", this saves nothing; it only shows and applies what the reloaded fields hold.
    FillControls();
    if (fDeps.ApplyToMainWindow)
        fDeps.ApplyToMainWindow();
}

void TFormSettings::ApplySettingsToMainWindow()
{
    if (fDeps.ApplyToMainWindow)
        fDeps.ApplyToMainWindow();
    if (fDeps.MainWindow) {
        fDeps.MainWindow->ChangedTimeFormat();
        fDeps.MainWindow->RedrawCalendarViews();
    }
}

void TFormSettings::FillControls()
{
    const TProgramSettings& s = fContext.Stores.Settings();
    TReportSettings& r = *fDeps.Layout;
    // Set for the whole fill and cleared at its end.
    fLoading = true;
    EditMorning->setText(TimeText(s.MorningTime));
    EditEvening->setText(TimeText(s.EveningTime));
    ComboTimeFormat->setCurrentIndex(s.UseIndustrieMinutes() ? 1 : 0);
    ComboPrintTimeFormat->setCurrentIndex(r.UseIndustrie4Prt ? 1 : 0);
    fPartTime->setChecked(s.SollPPlaner);
    fSeasonal->setChecked(s.SollSPlaner);
    CheckCategories->setChecked(s.UseWorkCat);
    // The note shows only when categories are on, a right check exists, and that check denies the
    // user.
    LabelNoRights->setVisible(s.UseWorkCat && fDeps.CategoryRight && !fDeps.CategoryRight());
    // With categories off, the layout's SumCat itself is reset to 0, not just the control.
    if (!s.UseWorkCat)
        r.SumCat = 0;
    ComboSumCat->setCurrentIndex(qBound(0, r.SumCat, ComboSumCat->count() - 1));
    ComboSumCat->setEnabled(s.UseWorkCat);
    fLongNames->setChecked(s.UseLongCName);
    fSaturday->setChecked(s.SatFlag);
    fNoTarget->setChecked(s.InhibtFDPlan);
    fPattern->setChecked(s.ColError);
    fFutureRed->setChecked(!s.DisableFuCol);
    fInterval->setCurrentIndex(qBound(0, s.IntervallDD2, fInterval->count() - 1));

    fTextLines->setValue(r.TextLines);
    // A stored value out of range shows as the nearest valid one.
    fLayoutStyle->setCurrentIndex(qBound(0, r.LayoutType, fLayoutStyle->count() - 1));
    fColPers->setCurrentIndex(qBound(0, r.ColWidPers, fColPers->count() - 1));
    fColCost->setCurrentIndex(qBound(0, r.ColWidCost, fColCost->count() - 1));
    fTimePrint->setChecked(r.TimePrint);
    fLogoOrgSize->setChecked(r.LogoOrgSize);
    fHeaderLayout->setCurrentIndex(qBound(0, r.HeaderLayout, fHeaderLayout->count() - 1));
    fHeaderText->setPlainText(r.HeaderTxt);
    fHeaderColor = r.HeaderCol;
    fFontSize->setValue(r.HeaderFSize);
    FontSizeChanged();
    fDTPrint->setChecked(r.DTPrint);
    CheckRepType->setChecked(r.RepTypePrint);
    EditRepTypeText->setText(r.RepTypeText);
    // The type text is editable only while the type-print box is clear, and the expense texts
    // likewise only without the default texts.
    EditRepTypeText->setEnabled(!r.RepTypePrint);
    CheckDefaultTexts->setChecked(r.UseDefaultExpText);
    EditExpTitle->setText(r.ExpRepTitle);
    EditExpSum->setText(r.ExpRepSummation);
    EditExpTitle->setEnabled(!r.UseDefaultExpText);
    EditExpSum->setEnabled(!r.UseDefaultExpText);
    const QImage logo = r.LogoPicture();
    const QPoint dim = GetLogoDim(fLogo->width(), fLogo->height(), logo.width(), logo.height());
    // Each side is at least 1 pixel, even when GetLogoDim gives zero.
    fLogo->setPixmap(QPixmap::fromImage(logo.scaled(qMax(1, dim.x()), qMax(1, dim.y()))));

    CheckRefNo->setChecked(s.UseExpRefNo);
    CheckAutoRefNo->setChecked(s.AutoExpRefNo);
    // Automatic numbering is offered only when reference numbers are used.
    CheckAutoRefNo->setEnabled(s.UseExpRefNo);
    fExpCalc->setChecked(s.UseExpCalc);
    fTravelPrice->setText(AmountToStr(s.ExpTravelPrice));
    // Only "miles" selects the second unit; any other stored text shows as the first.
    fTravelUnit->setCurrentIndex(s.ExpTravelUnit == QStringLiteral("miles") ? 1 : 0);
    fMainCurrencyEdit->setText(s.MainCurrency);
    ShowMainCurrency();
    GridCurrency->setRowCount(0);
    // An item has the form "NAME=rate": "USD=1.1" gives name "USD" and the rate in locale form.
    // Without "=", the whole item is the name and the rate is "1.0"; a rate that does not read is
    // shown as stored.
    for (const QString& item : s.ExpDefFCurr) {
        const int row = GridCurrency->rowCount();
        const qsizetype eq = item.indexOf(QLatin1Char('='));
        // Rates are shown as the locale writes numbers, so that one saved
        // unchanged is read as the same rate.
        bool ok = false;
        const double rate = TProgramSettings::CurrencyRate(item, &ok);
        GridCurrency->insertRow(row);
        GridCurrency->setItem(row, 0, new QTableWidgetItem(eq < 0 ? item : item.left(eq)));
        GridCurrency->setItem(row, 1,
            new QTableWidgetItem(eq < 0 ? SettingsTexts::NewRate
                    : ok                ? FactorToStr(rate)
                                        : item.mid(eq + 1)));
    }
    if (GridCurrency->rowCount() == 0)
        DeleteCurrency();

    // The page edits this copy; s.Feiertag is replaced only in SaveFields.
    fHolidays = s.Feiertag;
    FillHolidayList();
    // A new dated holiday starts at today's date.
    EditHolidayDate->setDate(Now().date());
    CloseHolidayPanel();
    // Runs last because it also refills the file list, which drops any file choice.
    FillFolderList();
    fLoading = false;
}

void TFormSettings::ShowMainCurrency()
{
    // The locale's currency is changed in the regional settings; only where
    // it names none is the one to use entered and stored here.
    const QString iso = QLocale().currencySymbol(QLocale::CurrencyIsoCode);
    // The entry is shown only where the locale names no currency.
    fMainCurrencyEdit->setVisible(iso.isEmpty());
    if (!iso.isEmpty())
        fMainCurrency->setText(iso);
    else
        fMainCurrency->setText(fMainCurrencyEdit->text().trimmed().isEmpty() ? SettingsTexts::NoCurrency
                                                                             : SettingsTexts::NoLocaleCurrency);
}

void TFormSettings::SaveFields()
{
    TProgramSettings& s = fContext.Stores.Settings();
    TReportSettings& r = *fDeps.Layout;
    // Times that do not parse keep their stored values.
    s.MorningTime = TimeOf(EditMorning, s.MorningTime);
    s.EveningTime = TimeOf(EditEvening, s.EveningTime);
    s.SatFlag = fSaturday->isChecked();
    s.UseWorkCat = CheckCategories->isChecked();
    s.UseLongCName = fLongNames->isChecked();
    s.SetUseIndustrieMinutes(ComboTimeFormat->currentIndex() == 1);
    s.SollPPlaner = fPartTime->isChecked();
    s.SollSPlaner = fSeasonal->isChecked();
    s.InhibtFDPlan = fNoTarget->isChecked();
    s.ColError = fPattern->isChecked();
    s.DisableFuCol = !fFutureRed->isChecked();
    s.IntervallDD2 = fInterval->currentIndex();
    // Derived from the shown interval text: "15" gives 60 / 15 = 4.
    s.IntervallDD = 60 / fInterval->currentText().toInt();
    s.Feiertag = fHolidays;

    r.LayoutType = fLayoutStyle->currentIndex();
    r.TextLines = fTextLines->value();
    r.DTPrint = fDTPrint->isChecked();
    r.RepTypePrint = CheckRepType->isChecked();
    r.RepTypeText = EditRepTypeText->text();
    r.SumCat = ComboSumCat->currentIndex();
    r.TimePrint = fTimePrint->isChecked();
    r.ColWidPers = fColPers->currentIndex();
    r.ColWidCost = fColCost->currentIndex();
    r.LogoOrgSize = fLogoOrgSize->isChecked();
    r.HeaderTxt = fHeaderText->toPlainText();
    r.HeaderFSize = fFontSize->value();
    r.HeaderCol = fHeaderColor;
    r.HeaderLayout = fHeaderLayout->currentIndex();
    // Runs after every layout field above it is set, but before the expense texts and the print
    // time format are.
    r.ApplyLayout();
    r.UseDefaultExpText = CheckDefaultTexts->isChecked();
    r.ExpRepTitle = EditExpTitle->text();
    r.ExpRepSummation = EditExpSum->text();
    r.UseIndustrie4Prt = ComboPrintTimeFormat->currentIndex() == 1;

    s.UseExpRefNo = CheckRefNo->isChecked();
    s.AutoExpRefNo = CheckAutoRefNo->isChecked();
    s.UseExpCalc = fExpCalc->isChecked();
    // Read as the check before the save read it: a refused price never gets here.
    s.ExpTravelPrice = static_cast<int>(ReadAmount(fTravelPrice->text()).Amount);
    s.ExpTravelUnit = fTravelUnit->currentText();
    // Stored only where the locale names no currency; otherwise the stored value is left alone.
    if (QLocale().currencySymbol(QLocale::CurrencyIsoCode).isEmpty())
        s.MainCurrency = fMainCurrencyEdit->text().trimmed();
    QStringList currencies;
    for (int row = 0; row < GridCurrency->rowCount(); ++row) {
        const QTableWidgetItem* name = GridCurrency->item(row, 0);
        // Read as the check before the save read it.
        currencies << TProgramSettings::CurrencyItem(
            name ? name->text().trimmed() : QString(), ReadFactor(CellText(GridCurrency, row, 1)).Value);
    }
    s.ExpDefFCurr = currencies;
}

void TFormSettings::ShowOnItsTab(QWidget* widget)
{
    // Walks up from the widget until it reaches a page of Tabs. A control on a PrintTabs page is
    // found through the Print page that holds PrintTabs.
    for (QWidget* w = widget; w; w = w->parentWidget())
        if (const int tab = Tabs->indexOf(w); tab >= 0) {
            Tabs->setCurrentIndex(tab);
            return;
        }
}

// A rate becomes the rate of foreign-currency expenses: one that is no
// number, or past what any installation accepts, is refused here already.
bool TFormSettings::RatesFit()
{
    // Stops at the first row whose rate does not read as valid. It warns, shows that page and puts
    // the cursor on the cell.
    for (int row = 0; row < GridCurrency->rowCount(); ++row) {
        const QString text = CellText(GridCurrency, row, 1);
        const TFactorReading r = ReadFactor(text);
        if (r.IsValid())
            continue;
        fContext.Prompt.ShowMessage(FactorRefusal(text, r), TPromptKind::Warning);
        ShowOnItsTab(GridCurrency);
        GridCurrency->setFocus();
        GridCurrency->setCurrentCell(row, 1);
        return false;
    }
    return true;
}

void TFormSettings::Ok()
{
    TProfiler profiler;
    profiler.Start(QStringLiteral("FormSettings.ButtonOk"));
    // A pending switch replaces the whole save. On success, the switched database's settings are
    // applied and the dialog closes; on failure, it stays open. Other edits made on the pages are
    // not saved on this path.
    if (fDBFileChanged) {
        if (SwitchDatabase()) {
            ApplySettingsToMainWindow();
            accept();
        }
        profiler.Ende();
        return;
    }
    // A travel price that is no amount, or past the stored ones, is refused.
    if (!CheckedAmount(fTravelPrice, fContext.Prompt)) {
        ShowOnItsTab(fTravelPrice);
        fTravelPrice->setFocus();
        return;
    }
    if (!RatesFit())
        return;
    SaveFields();
    // The profiler marks each step from here on.
    profiler.Ende(QStringLiteral("1"));
    // The main window follows the new fields before they are written to the ini file; the time
    // format and calendar views follow after that.
    if (fDeps.ApplyToMainWindow)
        fDeps.ApplyToMainWindow();
    profiler.Ende(QStringLiteral("2"));
    fContext.Stores.Settings().SaveIni();
    if (fDeps.MainWindow) {
        fDeps.MainWindow->ChangedTimeFormat();
        fDeps.MainWindow->RedrawCalendarViews();
    }
    profiler.Ende(QStringLiteral("3"));
    accept();
}

} // namespace hl
