/*
 * The fixed texts of the problem-report dialog and its archive, the answers the dialog collects,
 * and the functions that turn answers and installation details into the lines of the archive's two
 * text entries.
 */
#pragma once
// The two text entries of a problem report: the user's answers and the
// description of this installation, as lines for customer service.

#include <QByteArray>
#include <QDateTime>
#include <QString>
#include <QStringList>

namespace hl {

// Forward declarations are enough here, since SystemInfoLines takes both only by reference or
// pointer.
class TDataStores;
class TSyncGlue;

namespace BugReportTexts {
    inline const QString Caption = QStringLiteral("Error Report");
    inline const QString Summary = QStringLiteral("Error Summary in One Sentence)");
    inline const QString Description = QStringLiteral("Error description: What exactly happened?");
    inline const QString Expected = QStringLiteral("What behavior did you expect here from Horalog?");
    inline const QString KindOfError = QStringLiteral("Kind of Error");
    inline const QString Reproducible = QStringLiteral("Reproducible");
    inline const QString Sporadic = QStringLiteral("Sporadic");
    inline const QString OccurredOnce = QStringLiteral("Occurred once");
    inline const QString Steps = QStringLiteral("Steps to reproduce the error: What were you doing before the error?");
    inline const QString When = QStringLiteral("Date/time of last error");
    inline const QString Author = QStringLiteral("Who reported the error?");
    inline const QString AuthorHint = QStringLiteral("Email for further inquiries");
    inline const QString AddDatabase = QStringLiteral("Submit database for analysis (recommended)");
    inline const QString Send = QStringLiteral("Create and send report");
    inline const QString Cancel = QStringLiteral("Cancel");
    inline const QString Close = QStringLiteral("Close");
    // Closes each answer block in the problem entry, so blocks stay apart even when an answer is
    // empty.
    inline const QString Separator = QStringLiteral("_______");

    inline const QString WriteReport = QStringLiteral("Write error report");
    inline const QString AddSystemInfo = QStringLiteral("System Informationen hinzufügen");
    inline const QString CompressDB = QStringLiteral("Compress database");
    inline const QString SaveAsFile = QStringLiteral("Save problem report as file");
    // In these texts %1 and %2 are filled with QString::arg by the dialog, for a message, a file
    // name or an error.
    inline const QString UploadFailed = QStringLiteral("Problem report upload to Horalog Cloud failed: %1");
    inline const QString Uploaded = QStringLiteral(
        "Error report is stored in the Horalog Cloud and will be analyzed by customer service in the next few days.");
    inline const QString Saved
        = QStringLiteral("The error report was saved as %1. Please send this file by e-mail to support@horalog.de.");
    inline const QString NotSaved = QStringLiteral("The error report could not be saved as %1: %2");
    inline const QString Failed = QStringLiteral("The error report could not be created: %1");
    inline const QString AuditReport = QStringLiteral("Error Report");
    inline const QString TempNotDeletable = QStringLiteral("Temporary file %1 not deletable");
    // The save dialog shows only files of this filter and appends the suffix to a name typed
    // without one.
    inline const QString SaveFilter = QStringLiteral("Horalog ProblemReport (*.hlpr)");
    inline const QString SaveSuffix = QStringLiteral("hlpr");
    // The upload path: %1 is the account id without a leading minus, %2 the report time as ten
    // digits.
    inline const QString ObjectName = QStringLiteral("reports/%1/PR%2.hlpr");
    inline const QString ContentType = QStringLiteral("application/zip");
    // The names of the two text entries inside the zip archive, next to the database entry.
    inline const QString ProblemEntry = QStringLiteral("Problemreport.txt");
    inline const QString SystemEntry = QStringLiteral("SystemInfo.txt");
} // namespace BugReportTexts

// One field per question of the dialog; Kind is the chosen button's text, empty when none is
// chosen.
struct TBugReportAnswers {
    QString Summary;
    QString Description;
    QString Expected;
    QString Kind;
    // Set when the steps memo was visible; only then do the steps, even empty ones, appear in the
    // report.
    bool StepsShown = false;
    QString Steps;
    QDateTime When;
    QString Reporter;
};

// Each question becomes its heading, the answer and the separator; the kind has no heading and the
// reporter no separator.
QStringList ProblemReportLines(const TBugReportAnswers& answers);
// The build type, operating system and processor this program runs as.
QString BuildConfigAndPlatform();
// Sync may be null (the program does not synchronise).
QStringList SystemInfoLines(TDataStores& stores, const TSyncGlue* sync, const QDateTime& now);
// UTF-8, every line (and line break inside one) ended by CR LF.
QByteArray CrLfText(const QStringList& lines);

} // namespace hl
