/*
 * Asks for a file name, takes the format from the chosen filter, and confirms before overwriting.
 * The export is written through TExportWriter into a QSaveFile, so the target is replaced only
 * when the commit succeeds. A failed open, write or commit is reported with the file's name.
 */
#include "desktop/dialogs/printexport.h"

#include "core/datamain.h"
#include "core/datastores.h"
#include "core/prompt.h"

#include <QFileDialog>
#include <QFileInfo>
#include <QSaveFile>

namespace hl {

void ExportToFile(const TDesktopContext& context, IReportSource& source, TExportRequest request,
    const TSaveFileAsker& ask, QWidget* parent, const std::function<void(double share)>& progress)
{
    // The comma filter is preselected; the asker may change it in place.
    QString filter = ExportTexts::FilterComma;
    const QString chosen = ask(parent, &filter);
    // An empty name means the dialog was cancelled.
    if (chosen.isEmpty())
        return;
    request.Format = ExportFormatOfFilter(filter);
    // The name is derived from the chosen name and the format taken from the filter.
    const QString name = ExportFileName(chosen, request.Format);
    if (QFileInfo::exists(name)
        && context.Prompt.Question(
               ExportTexts::Overwrite, { TPromptAnswer::Yes, TPromptAnswer::No }, TPromptKind::Confirmation)
            != TPromptAnswer::Yes)
        return;

    QSaveFile file(name);
    bool ok = file.open(QIODevice::WriteOnly);
    if (ok) {
        TExportWriter writer(context.Stores.DataMain().Db(), source, context.Clock);
        writer.OnProgress = progress;
        try {
            writer.Write(request, file);
            // commit moves the written data into place and returns false if that fails.
            ok = file.commit();
        } catch (const EExportWrite&) {
            // Cancelling discards the partial data, so an existing file stays as it was.
            file.cancelWriting();
            ok = false;
        }
    }
    if (!ok)
        context.Prompt.ShowMessage(ExportTexts::WriteError + name, TPromptKind::Information);
}

QString AskExportFile(QWidget* parent, QString* filter)
{
    // QFileDialog takes the filters joined by ";;" and reports the chosen one back through filter.
    return QFileDialog::getSaveFileName(
        parent, ExportTexts::SaveTitle, QString(), ExportFilters().join(QStringLiteral(";;")), filter);
}

} // namespace hl
