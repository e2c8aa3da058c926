#include "desktop/dialogs/formimport.h"

#include "core/clock.h"
#include "core/datastores.h"
#include "core/importer.h"
#include "core/importstore.h"
#include "core/prompt.h"
#include "desktop/dialogs/formimportlog.h"
#include "desktop/widgets/prompt_qt.h"
#include "platform/writeahead.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QFile>
#include <QFileDialog>
#include <QListView>
#include <QPointer>
#include <QProgressBar>
#include <QPushButton>
#include <QVBoxLayout>

#include <thread>

namespace hl {

namespace {
    QPointer<TFormImport> gRunning;
} // namespace

// The import's questions show the line they are about: the log is handed to
// the view before each box.
class TFormImport::TLogFirstPrompt : public IPrompt {
public:
    TLogFirstPrompt(TFormImport& form, IPrompt& target)
        : fForm(form)
        , fTarget(target)
    {
    }
    void ShowMessage(const QString& text, TPromptKind kind) override
    {
        fForm.ShowLog();
        fTarget.ShowMessage(text, kind);
    }
    TPromptAnswer Question(const QString& text, const QList<TPromptAnswer>& buttons, TPromptKind kind) override
    {
        fForm.ShowLog();
        return fTarget.Question(text, buttons, kind);
    }
    bool InputQuery(const QString& caption, const QString& prompt, QString& value) override
    {
        fForm.ShowLog();
        return fTarget.InputQuery(caption, prompt, value);
    }

private:
    TFormImport& fForm;
    IPrompt& fTarget;
};

TFormImport::TFormImport(
    const TDesktopContext& context, IMainWindow* mainWindow, IMasterDataViews* views, QWidget* parent)
    : QDialog(parent)
    , fStores(context.Stores)
    , fAppPrompt(context.Prompt)
    , fClock(context.Clock)
    , fMainWindow(mainWindow)
    , fViews(views)
    , fList(new QListView(this))
    , fLog(new TImportLogModel(kLogLines, this))
    , fProgress(new QProgressBar(this))
    , fOk(new QPushButton(QStringLiteral("&Ok"), this))
    , fCancel(new QPushButton(QStringLiteral("&Cancel"), this))
{
    setObjectName(QStringLiteral("FormImport"));
    setWindowTitle(QStringLiteral("Import"));
    setWindowFlag(Qt::WindowStaysOnTopHint);
    setMinimumSize(400, 200);
    // The window stays above the main window, and so would the application's
    // boxes there: the import's own belong to this window.
    if (dynamic_cast<TQtPrompt*>(&context.Prompt))
        fOwnPrompt = std::make_unique<TQtPrompt>(this);
    fPrompt = std::make_unique<TLogFirstPrompt>(*this, fOwnPrompt ? *fOwnPrompt : context.Prompt);
    fList->setObjectName(QStringLiteral("ImportLog"));
    fList->setModel(fLog);
    fList->setEditTriggers(QAbstractItemView::NoEditTriggers);
    fList->setUniformItemSizes(true);
    fProgress->setRange(0, 100);
    fOk->setObjectName(QStringLiteral("OkButton"));
    fOk->setEnabled(false);
    fCancel->setObjectName(QStringLiteral("CancelButton"));
    fCancel->setVisible(false);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(fCancel);
    buttons->addWidget(fOk);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(fList, 1);
    layout->addWidget(fProgress);
    layout->addLayout(buttons);
    connect(fOk, &QPushButton::clicked, this, &QDialog::accept);
    connect(fCancel, &QPushButton::clicked, this, &TFormImport::reject);
    AskFile = [](QWidget* p) {
        QFileDialog dialog(p, QStringLiteral("Import"), QString(), FileFilter());
        dialog.setFileMode(QFileDialog::ExistingFile);
        if (p && (p->window()->windowFlags() & Qt::WindowStaysOnTopHint))
            dialog.setWindowFlag(Qt::WindowStaysOnTopHint);
        if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
            return QString();
        return dialog.selectedFiles().constFirst();
    };
}

TFormImport::~TFormImport() = default;

QString TFormImport::FileFilter()
{
    return QStringLiteral("Kommadateien (*.csv *.CSV);;Tab-separated text files (*.txt *.TXT);;All files (*)");
}

TFormImport* TFormImport::Running() { return gRunning; }

IPrompt& TFormImport::Prompt() { return *fPrompt; }

void TFormImport::ShowLog()
{
    fLog->Show();
    fList->scrollToBottom();
}

void TFormImport::reject()
{
    if (fImporter) {
        // Stops after the line in hand; the window stays for the log.
        fImporter->Stop();
        fCancel->setEnabled(false);
        return;
    }
    QDialog::reject();
}

void TFormImport::Start()
{
    if (TFormImport* other = gRunning) {
        other->raise();
        other->activateWindow();
        return;
    }
    gRunning = this;
    // Nothing but this window takes input until the log is read: another
    // window's writes would land in the import's open transaction. The
    // window shows first, so that the file dialog opens above it.
    setWindowModality(Qt::ApplicationModal);
    show();
    const QString fileName = AskFile ? AskFile(this) : QString();
    if (fileName.isEmpty())
        hide();
    else
        Run(fileName);
    gRunning = nullptr;
}

void TFormImport::Run(const QString& fileName)
{
    QFile file(fileName);
    if (!file.open(QIODevice::ReadOnly)) {
        fPrompt->ShowMessage(file.errorString() + QStringLiteral("\n") + fileName, TPromptKind::Error);
        hide();
        return;
    }
    bool done = false;
    {
        TImportStore store(fStores.Context(), fStores.Journal(), fStores.Master(), fStores.CostTree(),
            fStores.Context().CurrentUserName, fMainWindow, fViews);
        TImporter importer(store, *fPrompt, QLocale(), fClock.Now().date().year());
        // The lines of a large file commit at once: the pages written so far
        // go to the disk while the lines are read, so that the commit's wait
        // for the disk does not freeze the window.
        TWriteAhead writeAhead(fStores.DataMain().OpenFileName());
        importer.OnLog = [this](const QString& line) { fLog->Add(line); };
        importer.OnProgress = [this, &writeAhead](int percent) {
            writeAhead.Start();
            fProgress->setValue(percent);
            ShowLog();
            if (OnProgress)
                OnProgress(percent);
            // The log and the bar move, and Cancel is heard, while the lines are read.
            QCoreApplication::processEvents();
        };
        store.BeforeCommit = [&writeAhead] {
            // The disk takes the pages of a large import on a thread of its
            // own while the window answers: only the commit's last pages
            // still hold it up.
            QEventLoop loop;
            std::thread disk([&writeAhead, &loop] {
                writeAhead.Finish();
                QMetaObject::invokeMethod(&loop, &QEventLoop::quit, Qt::QueuedConnection);
            });
            loop.exec();
            disk.join();
        };
        fImporter = &importer;
        fCancel->setVisible(true);
        fCancel->setEnabled(true);
        done = importer.Run(fileName, file) == TImportResult::Done;
        fImporter = nullptr;
    }
    file.close();
    fCancel->setVisible(false);
    ShowLog();
    fList->setCurrentIndex(fLog->index(fLog->rowCount() - 1));
    // A stopped import leaves the bar where the reading stopped.
    if (done)
        fProgress->setValue(100);
    fOk->setEnabled(true);
    fOk->setFocus();

    if (!isVisible())
        return;
    QEventLoop loop;
    connect(this, &QDialog::finished, &loop, &QEventLoop::quit);
    connect(QCoreApplication::instance(), &QCoreApplication::aboutToQuit, &loop, &QEventLoop::quit);
    if (OnFinished)
        OnFinished();
    if (isVisible())
        loop.exec();
}

} // namespace hl
