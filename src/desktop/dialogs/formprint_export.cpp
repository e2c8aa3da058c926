// The print dialog's export: the file asked for, then the rows written
// through a temporary file that replaces the target only when complete.

#include "desktop/dialogs/formprint.h"

#include "core/datamain.h"
#include "core/datastores.h"
#include "core/prompt.h"
#include "desktop/editors/formedit.h"
#include "desktop/mainwindow/formmainlink.h"
#include "reports/dbreportsource.h"

#include <QComboBox>
#include <QDateEdit>
#include <QFileInfo>
#include <QSaveFile>
#include <QStatusBar>
#include <QTabWidget>

namespace hl {

void TFormPrint::StartExport(bool ExpensesOrJournal)
{
    // The filter starts at the comma format. The asker may replace it with the chosen filter,
    // which then decides the format.
    QString filter = ExportTexts::FilterComma;
    const QString chosen = fDeps.AskSaveFile(this, &filter);
    // An empty name means the user cancelled.
    if (chosen.isEmpty())
        return;
    const TExportFormat format = ExportFormatOfFilter(filter);
    const QString name = ExportFileName(chosen, format);
    // The overwrite question comes only when the file exists, and any answer but Yes stops the
    // export.
    if (QFileInfo::exists(name)
        && fContext.Prompt.Question(
               ExportTexts::Overwrite, { TPromptAnswer::Yes, TPromptAnswer::No }, TPromptKind::Confirmation)
            != TPromptAnswer::Yes)
        return;

    const int tab = PageControl->currentIndex();
    const TPrintSelection s = Selection();
    TExportRequest r;
    r.Format = format;
    r.Expenses = ExpensesOrJournal;
    r.FromCostTab = tab == ptCostPos;
    r.Dated = s.CheckOn;
    r.FirstDay = DateToDayNo(DateEdit1->date());
    r.LastDay = DateToDayNo(DateEdit2->date());
    r.UseWorkCat = s.UseWorkCat;
    r.UseIndustrieMinutes = s.UseIndMin;
    r.OnlyOwn = s.OnlyOwnPerson;
    r.OwnPersonId = s.PersonID;
    for (const QString& id : s.SuppressedPersons.split(QLatin1Char(','), Qt::SkipEmptyParts))
        r.Suppressed << id.toInt();
    if (ExpensesOrJournal) {
        r.CostId = s.ExpCostId;
        r.PersId = s.ExpPers;
    } else if (r.FromCostTab) {
        r.CostId = s.CostId;
        r.GroupText = ComboBoxCost->currentText();
    } else {
        r.PersId = s.PersId;
        r.GroupText = ComboBoxPers->currentText();
    }

    // QSaveFile writes to a temporary file and replaces the target only on commit.
    QSaveFile file(name);
    bool ok = file.open(QIODevice::WriteOnly);
    if (ok) {
        TExportWriter writer(fContext.Stores.DataMain().Db(), *fSource, fContext.Clock);
        writer.OnProgress = [this](double share) {
            Progress = share;
            fProgressPanel->repaint();
        };
        try {
            writer.Write(r, file);
            // commit returns false when the write or the rename failed.
            ok = file.commit();
        } catch (const EExportWrite&) {
            // Discards the temporary file, so an existing target stays untouched.
            file.cancelWriting();
            ok = false;
        }
    }
    // A failed open, a failed commit and a write exception all end in the same message naming the
    // file.
    if (!ok)
        fContext.Prompt.ShowMessage(ExportTexts::WriteError + name, TPromptKind::Information);
}

} // namespace hl
