// The database page of the settings dialog: another folder, a backup to
// restore, or the wizard for a new database.

#include "desktop/dialogs/formsettings.h"

#include "core/clock.h"
#include "core/datamain.h"
#include "core/datastores.h"
#include "core/dbcandidate.h"
#include "core/dberror.h"
#include "core/settings.h"
#include "desktop/widgets/waitcursor.h"
#include "platform/backupname.h"
#include "platform/filemove.h"

#include <QComboBox>
#include <QDir>
#include <QFileInfo>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLocale>
#include <QPushButton>
#include <QScopeGuard>
#include <QTabWidget>

namespace hl {

namespace {

    // Name of the live database file. Each folder candidate and each restore target is a folder
    // with this name appended, and file-list entries are compared with it.
    const QString kDbFile = QString::fromLatin1(TDataMain::kDatabaseFileName);

    // Fills the "%s" places of a message in turn.
    QString Fill(QString text, const QStringList& values)
    {
        // Each value takes the first "%s" still left in the text. Once none is left, the remaining
        // values are dropped; with fewer values, the later "%s" stay as they are.
        // Fill(RenameError, {a, b, e}) gives "Error during rename of a to b: e".
        for (const QString& v : values) {
            const qsizetype at = text.indexOf(QStringLiteral("%s"));
            if (at < 0)
                break;
            text.replace(at, 2, v);
        }
        return text;
    }

    QString WithDelimiter(const QString& folder)
    {
        // Lets folder + file name form a path: "x/Data" becomes "x/Data/", while "x/Data/" stays
        // as it is.
        return folder.endsWith(QLatin1Char('/')) ? folder : folder + QLatin1Char('/');
    }

    // Result of the restore check. SwitchDatabase shows Problem, and when DropFromList is set it
    // also removes the entry from the file list.
    struct TRestoreCheck {
        QString Problem; // empty: the backup may be restored
        bool DropFromList = false; // it is no backup of this program's
    };

    // Whether a backup may take the live name, in words the user can act
    // on. What a crash left beside it is resolved into it first, as every
    // other job that replaces the database does.
    TRestoreCheck CheckBackupToRestore(const QString& source)
    {
        const QString journal = ResolveDatabaseJournal(source);
        // A non-empty text from the journal step is shown as it is, and the entry stays in the
        // list.
        if (!journal.isEmpty())
            return { journal, false };
        // Built up front because three of the refusals below share it; only the bare file name
        // fills it.
        const QString invalid = Fill(SettingsTexts::InvalidDatabase, { QFileInfo(source).fileName() });
        try {
            if (!QFileInfo(source).isFile())
                return { invalid, true };
            const TDatabaseVersion version = CheckDatabaseFileVersion(source);
            if (!version.Problem.isEmpty())
                return { version.Problem, true };
            // A file that reports no version, or a Times1000 below 2000, is refused and dropped
            // from the list.
            if (!version.Present || version.Times1000 < 2000)
                return { invalid, true };
            return {};
        } catch (const EDatabaseError&) {
            return { invalid, true }; // no database at all
        }
    }

} // namespace

QString TFormSettings::BackupDateText(const QString& fileName)
{
    static const QString prefix = QStringLiteral("Back_");
    // The name must hold "Back_" (in any case) followed by at least 12 characters. These are read
    // as six two-digit pairs: year past 2000, month, day, hour, minute and second.
    if (!fileName.startsWith(prefix, Qt::CaseInsensitive) || fileName.size() < prefix.size() + 12)
        return {};
    const QString digits = fileName.mid(prefix.size(), 12);
    int v[6];
    for (int i = 0; i < 6; ++i) {
        bool ok = false;
        v[i] = digits.mid(i * 2, 2).toInt(&ok);
        // toInt alone would also accept a pair such as "+5", so both characters are checked to be
        // digits.
        if (!ok || !digits.at(i * 2).isDigit() || !digits.at(i * 2 + 1).isDigit())
            return {};
    }
    // Pairs that name no real date or time, such as month "13" or hour "25", make dt invalid and
    // give an empty text.
    const QDateTime dt(QDate(2000 + v[0], v[1], v[2]), QTime(v[3], v[4], v[5]));
    if (!dt.isValid())
        return {};
    // The C locale keeps the month abbreviation the same whatever the user's locale is.
    return QStringLiteral("(") + QLocale::c().toString(dt, QStringLiteral("dd/MMM/yy HH:mm:ss")) + QStringLiteral(")");
}

QStringList TFormSettings::DatabaseFileList(const QString& folder)
{
    const QDir dir(folder);
    QStringList list;
    const bool hasMain = QFileInfo(dir.filePath(kDbFile)).isFile();
    if (hasMain)
        list << kDbFile;
    // Backups arrive in ascending name order. Each one is inserted right after the live file, or
    // at the top when there is none, so the list ends in descending name order; with the timestamp
    // in the name, this puts the newest first. A name whose date does not decode is listed bare.
    for (const QString& name : dir.entryList({ QStringLiteral("Back_*_HL.sdb") }, QDir::Files, QDir::Name)) {
        const QString date = BackupDateText(name);
        list.insert(hasMain ? 1 : 0, date.isEmpty() ? name : name + QLatin1Char(' ') + date);
    }
    return list;
}

void TFormSettings::BuildDatabase()
{
    auto* page = new QWidget(Tabs);
    auto* f = new QFormLayout(page);
    auto* folderRow = new QHBoxLayout;
    ComboDBFolder = new QComboBox(page);
    // Not editable, so only the recent folders and the live one can be chosen.
    ComboDBFolder->setEditable(false);
    auto* setup = new QPushButton(QStringLiteral("..."), page);
    setup->setObjectName(QStringLiteral("SetupButton"));
    folderRow->addWidget(ComboDBFolder, 1);
    folderRow->addWidget(setup);
    ComboDBFile = new QComboBox(page);
    f->addRow(QStringLiteral("Database directory:"), folderRow);
    f->addRow(QStringLiteral("Database file:"), ComboDBFile);
    Tabs->addTab(page, QStringLiteral("Database"));
    // activated fires only on a user choice, so the refills in FillFolderList and FillFileList
    // never run these handlers.
    connect(ComboDBFolder, &QComboBox::activated, this, &TFormSettings::FolderChosen);
    connect(ComboDBFile, &QComboBox::activated, this, &TFormSettings::FileChosen);
    connect(setup, &QPushButton::clicked, this, &TFormSettings::RunSetup);
}

void TFormSettings::FillFolderList()
{
    const QString current = TProgramSettings::FolderOfFile(fContext.Stores.DataMain().DBFileName);
    QStringList folders = fContext.Stores.Settings().RecentDBFolders;
    // The live folder is put in front when the recent list lacks it, and then selected. If current
    // is empty, indexOf gives -1 and the clamp selects the first folder.
    if (!current.isEmpty() && !folders.contains(current))
        folders.prepend(current);
    ComboDBFolder->clear();
    ComboDBFolder->addItems(folders);
    ComboDBFolder->setCurrentIndex(std::max<qsizetype>(0, folders.indexOf(current)));
    // The file list always follows the folder just selected.
    FillFileList();
}

void TFormSettings::FillFileList()
{
    ComboDBFile->clear();
    ComboDBFile->addItems(DatabaseFileList(ComboDBFolder->currentText()));
    // Index 0 is the live file when the folder has one, else the backup with the highest name.
    ComboDBFile->setCurrentIndex(0);
}

void TFormSettings::FolderChosen()
{
    // Looked at on a connection of its own: the program stays on its database
    // until the user confirms the switch.
    const QString candidate = WithDelimiter(ComboDBFolder->currentText()) + kDbFile;
    // The flag is set only when this folder's live file differs from the one in use, so choosing
    // the current folder again clears a pending switch. An unusable folder leaves the flag as it
    // was.
    if (IsUsableDatabaseFile(candidate)) {
        fDBFileChanged = QFileInfo(candidate).absoluteFilePath()
            != QFileInfo(fContext.Stores.DataMain().DBFileName).absoluteFilePath();
    } else {
        fContext.Prompt.ShowMessage(Fill(SettingsTexts::NotFound, { candidate }), TPromptKind::Error);
    }
    // Refilling resets the file choice to index 0, even after an error.
    FillFileList();
}

void TFormSettings::FileChosen()
{
    // An entry is either "name" or "name (date)", and the part before the first space is the file
    // name. Choosing any backup marks a switch; choosing the live name leaves the flag as
    // FolderChosen set it.
    if (ComboDBFile->currentText().section(QLatin1Char(' '), 0, 0) != kDbFile)
        fDBFileChanged = true;
}

bool TFormSettings::SwitchDatabase()
{
    TWaitCursor wait;
    // While this is set, LoadSettings ignores the reloads that DisconnectDB and ConnectDB cause.
    // The guard clears it on every return path.
    fSwitching = true;
    const auto done = qScopeGuard([this] { fSwitching = false; });
    TDataMain& dm = fContext.Stores.DataMain();
    const QString oldFile = dm.DBFileName;
    const QString oldFolder = TProgramSettings::FolderOfFile(oldFile);
    const QString newFolder = WithDelimiter(ComboDBFolder->currentText());
    const QString chosen = ComboDBFile->currentText().section(QLatin1Char(' '), 0, 0);
    const QString target = newFolder + kDbFile;
    // Each failure reconnects with DBFileName as it stands at that moment. Before DBFileName is
    // set to target, that is still the old file, and after a failed connect it is reset first, so
    // every error ends on the database in use.
    auto fail = [&](const QString& message) {
        fContext.Prompt.ShowMessage(message, TPromptKind::Error);
        dm.ConnectDB(true);
        return false;
    };
    // From here, each path connects either to target or, through fail, back to the old file.
    dm.DisconnectDB();
    if (chosen != kDbFile) {
        const QString source = newFolder + chosen;
        const TRestoreCheck check = CheckBackupToRestore(source);
        if (!check.Problem.isEmpty()) {
            if (check.DropFromList) {
                // An entry that is no backup of this program is removed, and the live file is
                // selected instead. The flag then marks a switch only if the folder itself
                // differs.
                ComboDBFile->removeItem(ComboDBFile->currentIndex());
                ComboDBFile->setCurrentIndex(0);
                fDBFileChanged = QFileInfo(target).absoluteFilePath() != QFileInfo(oldFile).absoluteFilePath();
            }
            return fail(check.Problem);
        }
        // A free name: a restore repeated within a second keeps both backups.
        const QString backup = FreeBackupFileName(newFolder, Now());
        QString error;
        // Uses the Swap from the deps when one is given, else the platform's SwapInDatabaseFile.
        const TSwapFile swap
            = fDeps.Swap ? fDeps.Swap : TSwapFile([](const QString& n, const QString& d, const QString& b, QString* e) {
                  return SwapInDatabaseFile(n, d, b, e);
              });
        // When no free backup name is found, this fails the same way, with an empty error text.
        // After a successful swap, the chosen backup is the live file, and the former live file
        // sits under the new backup name.
        if (backup.isEmpty() || !swap(source, target, backup, &error))
            return fail(Fill(SettingsTexts::RenameError, { source, target, error }));
    }
    // Also reached when the live file was chosen; target is then simply the live file of the new
    // folder.
    dm.DBFileName = target;
    if (!dm.ConnectDB(true)) {
        // The other folder did not open after all: back to the database in use.
        dm.DBFileName = oldFile;
        return fail(Fill(SettingsTexts::NotFound, { target }));
    }
    // The change is saved only once the connection holds. Clearing the flag keeps a later "&Ok"
    // from switching again.
    fContext.Stores.Settings().SaveDBChange(target, oldFolder);
    fDBFileChanged = false;
    return true;
}

void TFormSettings::RunSetup()
{
    // With no wizard, or a wizard that ends other than Ok, nothing changes.
    if (!fDeps.RunSetupWizard)
        return;
    TDataMain& dm = fContext.Stores.DataMain();
    QString chosen;
    TServiceCommand cmd;
    if (fDeps.RunSetupWizard(dm.DBFileName, &chosen, &cmd) != TWizardResult::Ok)
        return;
    const QString oldFolder = TProgramSettings::FolderOfFile(dm.DBFileName);
    // The chosen file is set before either path, because the program leaves its running database
    // on both.
    dm.DBFileName = chosen;
    // With a command, an external service program makes the new database: the connection is closed
    // and the program is run to its end. The settings are not saved on this path.
    if (!cmd.IsEmpty()) {
        dm.DisconnectDB();
        if (!fDeps.Service || !fDeps.Service->FileExists(cmd.Program))
            fContext.Prompt.ShowMessage(DataMainTexts::ServiceNotFound, TPromptKind::Error);
        else {
            // Taken before the run and passed, with the exit code and the chosen file, to the
            // failure text.
            const QDateTime started = fContext.Clock.Now();
            const int code = fDeps.Service->ExecAndWait(cmd.Program, cmd.Arguments);
            // The program still ends (its settings were left as they were), but
            // the user learns first why the new database is not there.
            if (code != 0)
                fContext.Prompt.ShowMessage(ServiceFailureText(code, chosen, started), TPromptKind::Error);
        }
    } else {
        fContext.Stores.Settings().SaveDBChange(chosen, oldFolder);
    }
    // Cleared so nothing of a pending switch remains. QDialog's own reject is called directly, and
    // Terminate runs only when given.
    fDBFileChanged = false;
    // The user starts the program again on the new database.
    QDialog::reject();
    if (fDeps.Terminate)
        fDeps.Terminate();
}

} // namespace hl
