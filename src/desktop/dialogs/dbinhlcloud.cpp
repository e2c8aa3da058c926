/*
 * A dialog that lists the account's database backups in the cloud, shows the details of the
 * selected one, and starts a new backup or a restore. All cloud work goes through the callbacks in
 * fDeps, and every answer comes back through a QPointer, so answers to a closed dialog are
 * dropped. The list is requested on the first show and again after a backup reaches 100 percent.
 * fRunning allows one job at a time; fRestoring makes a running restore block the close, while a
 * running backup is cancelled by it.
 */
#include "desktop/dialogs/dbinhlcloud.h"

#include "core/clock.h"
#include "core/encodings.h"
#include "core/prompt.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QListWidget>
#include <QLocale>
#include <QPlainTextEdit>
#include <QPointer>
#include <QProgressBar>
#include <QPushButton>
#include <QVBoxLayout>

namespace hl {

namespace T = DBInHLCloudTexts;

namespace {

    // Returns the same widget after naming it, so creation and naming fit in one member
    // initialiser.
    template <class W> W* Named(W* w, const char* name)
    {
        w->setObjectName(QLatin1String(name));
        return w;
    }

} // namespace

TfrmDBInHLCloud::TfrmDBInHLCloud(TDBInHLCloudDeps Deps, QWidget* parent)
    : QDialog(parent)
    , fDeps(std::move(Deps))
    , lblListOfBackups(Named(new QLabel(this), "lblListOfBackups"))
    , lstDBBackups(Named(new QListWidget(this), "lstDBBackups"))
    , memDBInfo(Named(new QPlainTextEdit(this), "memDBInfo"))
    , lblStatus(Named(new QLabel(this), "lblStatus"))
    , ProgressBar(Named(new QProgressBar(this), "ProgressBar"))
    , btnCreateDBBackup(Named(new QPushButton(T::CreateBackup, this), "btnCreateDBBackup"))
    , btnRestoreDB(Named(new QPushButton(T::Restore, this), "btnRestoreDB"))
    , ButtonHelp(Named(new QPushButton(T::Help, this), "ButtonHelp"))
    , ButtonOk(Named(new QPushButton(T::Ok, this), "ButtonOk"))
{
    setObjectName(QStringLiteral("frmDBInHLCloud"));
    setWindowTitle(T::Caption);
    setFixedSize(784, 442);
    memDBInfo->setReadOnly(true);
    lblStatus->setAlignment(Qt::AlignCenter);
    lblStatus->setWordWrap(true);
    lblStatus->hide();
    ProgressBar->setRange(0, 100);
    ProgressBar->hide();
    // Restore stays disabled until a backup is selected in a list that holds real entries.
    btnRestoreDB->setEnabled(false);
    ButtonOk->setDefault(true);

    auto* lists = new QHBoxLayout;
    lists->addWidget(lstDBBackups, 1);
    lists->addWidget(memDBInfo, 1);
    auto* actions = new QHBoxLayout;
    actions->addWidget(btnCreateDBBackup);
    actions->addWidget(btnRestoreDB);
    actions->addStretch();
    actions->addWidget(ButtonHelp);
    actions->addWidget(ButtonOk);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(lblListOfBackups);
    layout->addLayout(lists, 1);
    layout->addWidget(lblStatus);
    layout->addWidget(ProgressBar);
    layout->addLayout(actions);

    // Both a click and a change of current row show the details; the list fills with signals
    // blocked and calls the handler once itself.
    connect(lstDBBackups, &QListWidget::itemClicked, this, [this] { lstDBBackupsClick(); });
    connect(lstDBBackups, &QListWidget::currentRowChanged, this, [this] { lstDBBackupsClick(); });
    connect(btnCreateDBBackup, &QPushButton::clicked, this, [this] { btnCreateDBBackupClick(); });
    connect(btnRestoreDB, &QPushButton::clicked, this, [this] { btnRestoreDBClick(); });
    connect(ButtonHelp, &QPushButton::clicked, this, [this] {
        if (fDeps.ShowHelp)
            fDeps.ShowHelp(T::HelpTopic);
    });
    connect(ButtonOk, &QPushButton::clicked, this, &QDialog::accept);
}

TfrmDBInHLCloud::~TfrmDBInHLCloud() = default;

int TfrmDBInHLCloud::ShowBackupAndRestore()
{
    btnCreateDBBackup->setVisible(true);
    btnRestoreDB->setVisible(true);
    // Both action buttons are made visible before the dialog runs modally; exec returns the
    // dialog's result.
    return exec();
}

int TfrmDBInHLCloud::Execute(QWidget* parent, TDBInHLCloudDeps Deps)
{
    // The dialog lives on the stack and is destroyed when exec returns.
    TfrmDBInHLCloud dialog(std::move(Deps), parent);
    return dialog.ShowBackupAndRestore();
}

void TfrmDBInHLCloud::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    // Only the first show requests the list; showing the dialog again does not reload it.
    if (fShown)
        return;
    fShown = true;
    // Without an authorisation check, or when it says no, the heading shows the cloud state text
    // and no list is requested.
    if (fDeps.CloudAuthorised && fDeps.CloudAuthorised())
        RequestList();
    else
        lblListOfBackups->setText(T::NoConnection.arg(fDeps.CloudStateText ? fDeps.CloudStateText() : QString()));
}

void TfrmDBInHLCloud::RequestList()
{
    lblListOfBackups->setText(T::ListHeading);
    lstDBBackups->clear();
    // Without a list callback the list simply stays empty under the heading.
    if (!fDeps.RequestListOfDBBackups)
        return;
    // The answer may come after the dialog has closed.
    QPointer<TfrmDBInHLCloud> self(this);
    fDeps.RequestListOfDBBackups([self](std::unique_ptr<TDBBackupList> list, const QString& msg) {
        if (self)
            self->OnDBBackupList(std::move(list), msg);
    });
}

void TfrmDBInHLCloud::OnDBBackupList(std::unique_ptr<TDBBackupList> List, const QString& ErrMsg)
{
    // A null list keeps the one already held, so an error answer does not throw away earlier
    // entries.
    if (List)
        fDBList = std::move(List);
    memDBInfo->clear();
    // Without the blocker every added row would change the current row and run the details handler
    // again.
    const QSignalBlocker block(lstDBBackups);
    lstDBBackups->clear();
    if (ErrMsg.isEmpty() && fDBList) {
        int newest = -1;
        for (int i = 0; i < static_cast<int>(fDBList->size()); ++i) {
            const TDBBackupDoc& doc = *(*fDBList)[static_cast<size_t>(i)];
            lstDBBackups->addItem(doc.DisplayInfo(Clock()));
            // The newest backup by Created is selected; equal times keep the first, so times 5, 9,
            // 9 select row 1.
            if (newest < 0 || doc.Created > (*fDBList)[static_cast<size_t>(newest)]->Created)
                newest = i;
        }
        lstDBBackups->setEnabled(true);
        lstDBBackups->setCurrentRow(newest);
        lstDBBackupsClick();
    } else {
        // On an error, or with no list at all, the message stands as the only, disabled entry and
        // no backup id remains selected.
        lstDBBackups->addItem(ErrMsg);
        lstDBBackups->setEnabled(false);
        fCloudDBBackupId.clear();
        btnRestoreDB->setEnabled(false);
    }
}

void TfrmDBInHLCloud::lstDBBackupsClick()
{
    memDBInfo->clear();
    const int row = lstDBBackups->currentRow();
    // A disabled list holds only an error line, so row 0 must not be read as a backup.
    if (!fDBList || !lstDBBackups->isEnabled() || row < 0 || row >= static_cast<int>(fDBList->size())) {
        btnRestoreDB->setEnabled(false);
        return;
    }
    const TDBBackupDoc& doc = *(*fDBList)[static_cast<size_t>(row)];
    const QLocale locale;
    QStringList lines;
    if (fDeps.DebugMode)
        lines << QStringLiteral("Id: %1").arg(doc.DocId());
    lines << QStringLiteral("Created at %1").arg(doc.CreatedStr(true, Clock()));
    lines << QStringLiteral("On PC %1").arg(doc.SystemName);
    if (fDeps.DebugMode)
        lines << doc.SystemInfo << QStringLiteral("On PC %1").arg(doc.InstanceID)
              << QStringLiteral("DB ID: %1").arg(doc.DBID);
    // Shown whenever the backup's database id differs from the open database's id.
    if (doc.DBID != fDeps.DBID)
        lines << QStringLiteral("Attention: Database does not match and cannot be sysnchronized with current!");
    lines << QStringLiteral("By %1").arg(doc.MakerText());
    if (fDeps.DebugMode)
        lines << QStringLiteral("By %1").arg(doc.UID)
              << QStringLiteral("Latest synchro at %1")
                     .arg(locale.toString(TDateTimeToDateTime(doc.LastSynchTime), QLocale::ShortFormat));
    lines << QStringLiteral("%1 Journal entries").arg(doc.NoJournal)
          << QStringLiteral("%1 Expenses").arg(doc.NoExpenses) << QStringLiteral("%1 Cost center").arg(doc.NoCost)
          << QStringLiteral("%1 Cost center groups").arg(doc.NoCostGroup)
          << QStringLiteral("%1 Persons").arg(doc.NoPersonal) << QStringLiteral("%1 Categories").arg(doc.NoCat)
          << QStringLiteral("Used memory in Storage: %1").arg(doc.StorageSizeStr());
    memDBInfo->setPlainText(lines.join(u'\n'));
    fCloudDBBackupId = doc.DocId();
    // One backup or restore at a time: a click in the list while one runs
    // only shows details.
    btnRestoreDB->setEnabled(!fRunning);
}

void TfrmDBInHLCloud::StartProgress()
{
    // Both actions are disabled while a job runs; ShowProgress clears fRunning but does not enable
    // them again.
    fRunning = true;
    ProgressBar->setValue(0);
    ProgressBar->show();
    lblStatus->clear();
    lblStatus->show();
    btnCreateDBBackup->setEnabled(false);
    btnRestoreDB->setEnabled(false);
}

void TfrmDBInHLCloud::btnCreateDBBackupClick()
{
    if (fRunning || !fDeps.CreateAndUploadDBBackup)
        return;
    StartProgress();
    fRestoring = false;
    QPointer<TfrmDBInHLCloud> self(this);
    fDeps.CreateAndUploadDBBackup([self](int p, const QString& m, bool e) {
        if (self)
            self->OnBackupProgress(p, m, e);
    });
}

void TfrmDBInHLCloud::btnRestoreDBClick()
{
    if (fRunning || fCloudDBBackupId.isEmpty() || !fDeps.RestoreDBFromCloudBackup)
        return;
    const QString line = lstDBBackups->currentItem() ? lstDBBackups->currentItem()->text() : QString();
    // A restore needs a prompt object and an explicit Yes; without a prompt nothing happens.
    if (!fDeps.Prompt
        || fDeps.Prompt->Question(T::RestoreQuestion.arg(line), { TPromptAnswer::Yes, TPromptAnswer::No },
               TPromptKind::Confirmation, T::HelpTopic)
            != TPromptAnswer::Yes)
        return;
    StartProgress();
    fRestoring = true;
    QPointer<TfrmDBInHLCloud> self(this);
    fDeps.RestoreDBFromCloudBackup(fCloudDBBackupId, [self](int p, const QString& m, bool e) {
        if (self)
            self->OnRestoreProgress(p, m, e);
    });
}

bool TfrmDBInHLCloud::ShowProgress(int Percent, const QString& Msg, bool IsError)
{
    // Error messages are drawn in red; any other message takes the dialog's normal text colour
    // back.
    ProgressBar->setValue(Percent);
    lblStatus->setText(Msg);
    QPalette palette = lblStatus->palette();
    palette.setColor(QPalette::WindowText, IsError ? QColor(Qt::red) : this->palette().color(QPalette::WindowText));
    lblStatus->setPalette(palette);
    // fRunning is cleared on an error or at 100 percent; true comes back only for a finished job
    // without error, so (100, false) hides the bar and gives true, while (100, true) gives false
    // and keeps the bar.
    if (IsError || Percent >= 100)
        fRunning = false;
    if (IsError)
        return false;
    if (Percent >= 100)
        ProgressBar->hide();
    return Percent >= 100;
}

void TfrmDBInHLCloud::OnBackupProgress(int Percent, const QString& Msg, bool IsError)
{
    // Only a finished backup reloads the list, so the new backup appears in it.
    if (ShowProgress(Percent, Msg, IsError))
        RequestList();
}

void TfrmDBInHLCloud::done(int r)
{
    // A running restore cannot be closed: the dialog stays open until its progress reports an end
    // or an error.
    if (fRunning && fRestoring)
        return;
    // A running backup is cancelled through its callback before the dialog closes.
    if (fRunning && fDeps.CancelBackup)
        fDeps.CancelBackup();
    fRunning = false;
    QDialog::done(r);
}

void TfrmDBInHLCloud::OnRestoreProgress(int Percent, const QString& Msg, bool IsError)
{
    // A finished restore does not reload the list; only the status and the bar show its end.
    ShowProgress(Percent, Msg, IsError);
}

} // namespace hl
