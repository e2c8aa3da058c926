#include "desktop/dialogs/formimport.h"

#include "core/clock.h"
#include "core/datastores.h"
#include "core/importer.h"
#include "core/importstore.h"
#include "core/prompt.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QFile>
#include <QFileDialog>
#include <QListView>
#include <QProgressBar>
#include <QPushButton>
#include <QStringListModel>
#include <QVBoxLayout>

namespace hl {

namespace {
// Lines handed to the list at once: a model reset per line would slow a long file down.
constexpr qsizetype kLogBatch = 200;
} // namespace

TFormImport::TFormImport(TDataStores& stores, IPrompt& prompt, const IClock& clock, IMainWindow* mainWindow,
    IMasterDataViews* views, QWidget* parent)
    : QDialog(parent)
    , fStores(stores)
    , fPrompt(prompt)
    , fClock(clock)
    , fMainWindow(mainWindow)
    , fViews(views)
    , fList(new QListView(this))
    , fLog(new QStringListModel(this))
    , fProgress(new QProgressBar(this))
    , fOk(new QPushButton(QStringLiteral("&Ok"), this))
{
    setObjectName(QStringLiteral("FormImport"));
    setWindowTitle(QStringLiteral("Import"));
    setWindowFlag(Qt::WindowStaysOnTopHint);
    setMinimumSize(400, 200);
    fList->setObjectName(QStringLiteral("ImportLog"));
    fList->setModel(fLog);
    fList->setEditTriggers(QAbstractItemView::NoEditTriggers);
    fList->setUniformItemSizes(true);
    fProgress->setRange(0, 100);
    fOk->setObjectName(QStringLiteral("OkButton"));
    fOk->setEnabled(false);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(fList, 1);
    layout->addWidget(fProgress);
    layout->addWidget(fOk, 0, Qt::AlignRight);
    connect(fOk, &QPushButton::clicked, this, &QDialog::accept);
    AskFile = [](QWidget* p) {
        return QFileDialog::getOpenFileName(
            p, QStringLiteral("Import"), QString(), QStringLiteral("Kommadateien (*.csv *.CSV)"));
    };
}

TFormImport::~TFormImport() = default;

void TFormImport::Append(const QString& line)
{
    fPending << line;
    if (fPending.size() >= kLogBatch)
        Flush();
}

void TFormImport::Flush()
{
    if (fPending.isEmpty())
        return;
    const int row = fLog->rowCount();
    fLog->insertRows(row, int(fPending.size()));
    for (int i = 0; i < fPending.size(); ++i)
        fLog->setData(fLog->index(row + i), fPending.at(i));
    fPending.clear();
    fList->scrollToBottom();
}

void TFormImport::Start()
{
    const QString fileName = AskFile ? AskFile(parentWidget()) : QString();
    if (fileName.isEmpty())
        return;
    QFile file(fileName);
    if (!file.open(QIODevice::ReadOnly)) {
        fPrompt.ShowMessage(file.errorString() + QStringLiteral("\n") + fileName, TPromptKind::Error);
        return;
    }
    const QByteArray bytes = file.readAll();
    file.close();

    show();
    TImportStore store(fStores.Context(), fStores.Journal(), fStores.Master(), fStores.CostTree(),
        fStores.Context().CurrentUserName, fMainWindow, fViews);
    TImporter importer(store, fPrompt, QLocale(), fClock.Now().date().year());
    importer.OnLog = [this](const QString& line) { Append(line); };
    importer.OnProgress = [this](int percent) {
        fProgress->setValue(percent);
        Flush();
        // The log and the bar move while the lines are read.
        QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
    };
    importer.Run(fileName, bytes);
    Flush();
    fList->setCurrentIndex(fLog->index(fLog->rowCount() - 1));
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
