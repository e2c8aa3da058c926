// The print dialog's export: the file asked for, then the rows written
// through a temporary file that replaces the target only when complete.

#include "desktop/dialogs/formprint.h"

#include "core/datamain.h"
#include "core/datastores.h"
#include "core/prompt.h"
#include "desktop/mainwindow/formmainlink.h"
#include "desktop/editors/formedit.h"
#include "reports/dbreportsource.h"

#include <QComboBox>
#include <QCheckBox>
#include <QDateEdit>
#include <QFileInfo>
#include <QListWidget>
#include <QSaveFile>
#include <QStatusBar>
#include <QTabWidget>

namespace hl {

void TFormPrint::StartExport(bool ExpensesOrJournal)
{
    QString filter = ExportTexts::FilterComma;
    const QString chosen = fDeps.AskSaveFile(this, &filter);
    if (chosen.isEmpty())
        return;
    const TExportFormat format = ExportFormatOfFilter(filter);
    const QString name = ExportFileName(chosen, format);
    if (QFileInfo::exists(name)
        && fDeps.Prompt->Question(ExportTexts::Overwrite, {TPromptAnswer::Yes, TPromptAnswer::No},
                                  TPromptKind::Confirmation)
               != TPromptAnswer::Yes)
        return;

    const int tab = PageControl->currentIndex();
    const auto item = [](const QComboBox* cb) {
        return cb->currentIndex() < 0 ? -1 : cb->itemData(cb->currentIndex()).toInt();
    };
    TExportRequest r;
    r.Format = format;
    r.Expenses = ExpensesOrJournal;
    r.FromCostTab = tab == ptCostPos;
    r.Dated = !CheckBoxFullTime->isChecked();
    r.FirstDay = DateToDayNo(DateEdit1->date());
    r.LastDay = DateToDayNo(DateEdit2->date());
    r.UseWorkCat = fDeps.Layout->UseWorkCat;
    r.UseIndustrieMinutes = UseIndustrialMinutes();
    r.OnlyOwn = !fDeps.FormMain->Has(rtPrintExportAll);
    r.OwnPersonId = fDeps.FormMain->PersonID();
    for (const QString& id : GetSuppressedPersons().split(QLatin1Char(','), Qt::SkipEmptyParts))
        r.Suppressed << id.toInt();
    const auto person = [this](const QComboBox* cb) {
        const int i = cb->currentIndex();
        return i >= 0 && i < static_cast<int>(IndPers.size()) ? IndPers[static_cast<size_t>(i)] : -1;
    };
    if (ExpensesOrJournal) {
        r.CostId = item(ComboBoxCostExp);
        r.PersId = person(ComboBoxPersExp);
    } else if (r.FromCostTab) {
        r.CostId = item(ComboBoxCost);
        r.GroupText = ComboBoxCost->currentText();
    } else {
        r.PersId = person(ComboBoxPers);
        r.GroupText = ComboBoxPers->currentText();
    }

    QSaveFile file(name);
    bool ok = file.open(QIODevice::WriteOnly);
    if (ok) {
        TExportWriter writer(fDeps.Stores->DataMain().Db(), *fSource, *fDeps.Clock);
        writer.OnProgress = [this](double share) {
            Progress = share;
            fProgressPanel->repaint();
        };
        try {
            writer.Write(r, file);
            ok = file.commit();
        } catch (const EExportWrite&) {
            file.cancelWriting();
            ok = false;
        }
    }
    if (!ok)
        fDeps.Prompt->ShowMessage(ExportTexts::WriteError + name, TPromptKind::Information);
}

} // namespace hl
