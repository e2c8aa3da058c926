#pragma once
// The print dialog's export: the file asked for, then the rows written
// through a temporary file that replaces the target only when complete.

#include "desktop/shared/desktopcontext.h"
#include "reports/exportwriter.h"

#include <QString>

#include <functional>

class QWidget;

namespace hl {

// The export file: the name chosen (empty when cancelled) and the filter.
using TSaveFileAsker = std::function<QString(QWidget* parent, QString* filter)>;

// Asks for the file (its filter decides the format), asks before replacing
// one, writes the request's rows and tells the user when that failed.
// progress hears the share written.
void ExportToFile(const TDesktopContext& context, IReportSource& source, TExportRequest request,
    const TSaveFileAsker& ask, QWidget* parent, const std::function<void(double share)>& progress);

// The system's save dialog with the export filters.
QString AskExportFile(QWidget* parent, QString* filter);

} // namespace hl
