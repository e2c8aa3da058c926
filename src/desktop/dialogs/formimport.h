#pragma once
// The import dialog: asks for the file, runs the import with its log and
// progress, and stays open until the user has read the log.

#include "desktop/shared/desktopcontext.h"

#include <QDialog>

#include <functional>
#include <memory>

class QListView;
class QProgressBar;
class QPushButton;

namespace hl {

class IClock;
class IMainWindow;
class IMasterDataViews;
class IPrompt;
class TDataStores;
class TImporter;
class TImportLogModel;

class TFormImport : public QDialog {
    Q_OBJECT

public:
    TFormImport(
        const TDesktopContext& context, IMainWindow* mainWindow, IMasterDataViews* views, QWidget* parent = nullptr);
    ~TFormImport() override;

    // Returns the chosen file, empty when cancelled; a file dialog over this
    // window by default.
    std::function<QString(QWidget* parent)> AskFile;
    // Called once the log is complete and Ok can be pressed (tests close the dialog here).
    std::function<void()> OnFinished;
    // Called whenever the import hands the log and the progress to the window
    // (tests press Cancel here).
    std::function<void(int percent)> OnProgress;

    // One import: nothing happens when no file is chosen. Returns after Ok,
    // after the dialog is closed, or when the application quits. While
    // another import's window is open, that one is brought to the front and
    // nothing else happens.
    void Start();
    // The import's window that is open, or null.
    static TFormImport* Running();

    TImportLogModel* LogModel() const { return fLog; }
    // The prompt the import's questions go to: the application's, over this window.
    IPrompt& Prompt();

    // The open dialog's choices: comma files, and the tab-separated text
    // files that import as well (every name not ending in .csv).
    static QString FileFilter();

    // Lines the log keeps besides the file's name.
    static constexpr qsizetype kLogLines = 5000;

protected:
    // Closing the window while lines are read cancels the import.
    void reject() override;

private:
    void Run(const QString& fileName);
    void ShowLog();

    class TLogFirstPrompt;

    TDataStores& fStores;
    IPrompt& fAppPrompt;
    std::unique_ptr<IPrompt> fOwnPrompt;
    std::unique_ptr<TLogFirstPrompt> fPrompt;
    const IClock& fClock;
    IMainWindow* fMainWindow;
    IMasterDataViews* fViews;
    QListView* fList;
    TImportLogModel* fLog;
    QProgressBar* fProgress;
    QPushButton* fOk;
    QPushButton* fCancel;
    TImporter* fImporter = nullptr;
};

} // namespace hl
