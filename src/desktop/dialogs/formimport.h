#pragma once
// The import dialog: asks for the file, runs the import with its log and
// progress, and stays open until the user has read the log.

#include <QDialog>

#include <functional>

class QListView;
class QProgressBar;
class QPushButton;
class QStringListModel;

namespace hl {

class IClock;
class IMainWindow;
class IMasterDataViews;
class IPrompt;
class TDataStores;

class TFormImport : public QDialog {
    Q_OBJECT

public:
    TFormImport(TDataStores& stores, IPrompt& prompt, const IClock& clock, IMainWindow* mainWindow,
        IMasterDataViews* views, QWidget* parent = nullptr);
    ~TFormImport() override;

    // Returns the chosen file, empty when cancelled; a file dialog by default.
    std::function<QString(QWidget* parent)> AskFile;
    // Called once the log is complete and Ok can be pressed (tests close the dialog here).
    std::function<void()> OnFinished;

    // One import: nothing happens when no file is chosen. Returns after Ok,
    // after the dialog is closed, or when the application quits.
    void Start();

    QStringListModel* LogModel() const { return fLog; }

private:
    void Append(const QString& line);
    void Flush();

    TDataStores& fStores;
    IPrompt& fPrompt;
    const IClock& fClock;
    IMainWindow* fMainWindow;
    IMasterDataViews* fViews;
    QListView* fList;
    QStringListModel* fLog;
    QProgressBar* fProgress;
    QPushButton* fOk;
    QStringList fPending;
};

} // namespace hl
