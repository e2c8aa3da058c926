/*
 * The reorganisation and migration wizard shown inside the service window: its pages are stacked
 * in PageControl, filled in Init from the live database opened read-only, and walked with Next and
 * Back, where EnterPage both prepares a page and says whether it is shown at all. The cost and
 * person pages collect the ids of checked rows into DelCost and DelPers. Next on the confirm page
 * hands control back to the window's StartReorg; the window later calls this frame's StartReorg,
 * which copies the database into the temporary file with the collected choices. In unattended use
 * Init starts the job at once, with the default choices.
 */
#include "service/framereorgdb.h"

#include "core/clock.h"
#include "core/db.h"
#include "core/encodings.h"
#include "service/reorgcopy.h"
#include "service/reorgtexts.h"
#include "service/servicemode.h"
#include "service/servicetexts.h"

#include <QApplication>
#include <QCheckBox>
#include <QDateEdit>
#include <QDir>
#include <QFileInfo>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QListWidget>
#include <QLocale>
#include <QPushButton>
#include <QSet>
#include <QStackedWidget>
#include <QTimer>
#include <QVBoxLayout>

namespace hl {

using namespace reorgtext;

namespace {

    // The texts break lines with "\r"; labels break them with "\n".
    void ShowText(QLabel* label, const QString& text)
    {
        // The text is const, so a copy is made and its breaks replaced in place.
        label->setText(QString(text).replace(QLatin1Char('\r'), QLatin1Char('\n')));
    }

    // Word wrap stays off, so a label breaks its lines only where its text does.
    QLabel* NewLabel(const char* name, QWidget* parent)
    {
        auto* label = new QLabel(parent);
        label->setObjectName(QString::fromLatin1(name));
        label->setWordWrap(false);
        return label;
    }

    // A count with its traffic-light colour: green up to okFrom - 1, yellow up
    // to badFrom - 1, red from badFrom.
    void ShowCount(QLabel* label, qint64 count, qint64 okFrom, qint64 badFrom)
    {
        // Example for the cost count (okFrom 50, badFrom 100): 49 shows lime, 50 to 99 yellow, 100
        // and more red.
        label->setText(QString::number(count) + QLatin1Char(' '));
        const char* colour = count >= badFrom ? "red" : count >= okFrom ? "yellow" : "lime";
        // The colour name is also kept as a dynamic property, so it can be read without parsing
        // the style sheet.
        label->setProperty("countColour", QString::fromLatin1(colour));
        label->setStyleSheet(QStringLiteral("background-color: %1;").arg(QLatin1String(colour)));
    }

    qint64 Count(TDatabase& db, const QString& sql)
    {
        // No value from the query counts as 0.
        const auto v = db.scalar(sql);
        return v ? v->toLongLong() : 0;
    }

} // namespace

// Beep is a replaceable member, the system beep by default; BuildFrame creates every widget here,
// while Init fills in their texts.
TFrameReorgDB::TFrameReorgDB(TFormService& form, const IClock& clock, bool unattended, QWidget* parent)
    : QWidget(parent)
    , fForm(form)
    , fClock(clock)
    , fUnattended(unattended)
{
    setObjectName(QStringLiteral("FrameReorgDB"));
    Beep = [] { QApplication::beep(); };
    BuildFrame();
}

TFrameReorgDB::~TFrameReorgDB() = default;

// Each page's index in PageControl is its position in the sequence of newPage calls below, from
// the migration page first to the confirm page last.
void TFrameReorgDB::BuildFrame()
{
    auto* layout = new QVBoxLayout(this);
    PanelTitle = NewLabel("PanelTitle", this);
    QFont titleFont = PanelTitle->font();
    titleFont.setBold(true);
    PanelTitle->setFont(titleFont);
    layout->addWidget(PanelTitle);
    PageControl = new QStackedWidget(this);
    PageControl->setObjectName(QStringLiteral("PageControl"));
    layout->addWidget(PageControl, 1);

    // Returns the page's layout; widgets created with this frame as parent are moved onto the page
    // when added to that layout.
    const auto newPage = [this](const char* name) {
        auto* page = new QWidget(PageControl);
        page->setObjectName(QString::fromLatin1(name));
        auto* pl = new QVBoxLayout(page);
        PageControl->addWidget(page);
        return pl;
    };

    QVBoxLayout* p0 = newPage("TabSheetMigration");
    LabelMigration = NewLabel("LabelMigration", this);
    p0->addWidget(LabelMigration);
    p0->addStretch();

    QVBoxLayout* p1 = newPage("TabSheetInfo");
    Label1 = NewLabel("Label1", this);
    Label1Backup = NewLabel("Label1Backup", this);
    Label1End = NewLabel("Label1End", this);
    LabelDBDir = NewLabel("LabelDBDir", this);
    LabelDirBack = NewLabel("LabelDirBack", this);
    // Each file name stands indented in the gap of the text that announces it.
    for (QLabel* path : { LabelDBDir, LabelDirBack }) {
        path->setContentsMargins(20, 6, 0, 6);
        path->setTextInteractionFlags(Qt::TextSelectableByMouse);
    }
    p1->addWidget(Label1);
    p1->addWidget(LabelDBDir);
    p1->addWidget(Label1Backup);
    p1->addWidget(LabelDirBack);
    p1->addWidget(Label1End);
    GroupBoxInfo = new QGroupBox(this);
    GroupBoxInfo->setObjectName(QStringLiteral("GroupBoxInfo"));
    // The group box holds three rows, each a caption in column 0 and its coloured count in column
    // 1: journal entries, costs, persons.
    auto* grid = new QGridLayout(GroupBoxInfo);
    Label14 = NewLabel("Label14", GroupBoxInfo);
    Label16 = NewLabel("Label16", GroupBoxInfo);
    Label15 = NewLabel("Label15", GroupBoxInfo);
    StaticTextNoJou = NewLabel("StaticTextNoJou", GroupBoxInfo);
    StaticTextNoCost = NewLabel("StaticTextNoCost", GroupBoxInfo);
    StaticTextNoPers = NewLabel("StaticTextNoPers", GroupBoxInfo);
    grid->addWidget(Label14, 0, 0);
    grid->addWidget(StaticTextNoJou, 0, 1);
    grid->addWidget(Label16, 1, 0);
    grid->addWidget(StaticTextNoCost, 1, 1);
    grid->addWidget(Label15, 2, 0);
    grid->addWidget(StaticTextNoPers, 2, 1);
    p1->addWidget(GroupBoxInfo);
    p1->addStretch();

    QVBoxLayout* p2 = newPage("TabSheetAskDelete");
    Label2 = NewLabel("Label2", this);
    p2->addWidget(Label2);
    // Check boxes are stacked on the ask-delete page in the order they are made.
    const auto newCheck = [this, p2](const char* name) {
        auto* box = new QCheckBox(this);
        box->setObjectName(QString::fromLatin1(name));
        p2->addWidget(box);
        return box;
    };
    CheckBoxDelDate = newCheck("CheckBoxDelDate");
    CheckBoxDelCost = newCheck("CheckBoxDelCost");
    CheckBoxDelPers = newCheck("CheckBoxDelPers");
    CheckBoxSPlaner = newCheck("CheckBoxSPlaner");
    CheckBoxExpenses = newCheck("CheckBoxExpenses");
    p2->addStretch();

    QVBoxLayout* p3 = newPage("TabSheetAskDate");
    Label3 = NewLabel("Label3", this);
    Label4 = NewLabel("Label4", this);
    DateEditDel = new QDateEdit(this);
    DateEditDel->setObjectName(QStringLiteral("DateEditDel"));
    DateEditDel->setCalendarPopup(true);
    p3->addWidget(Label3);
    auto* dateRow = new QHBoxLayout;
    dateRow->addWidget(Label4);
    dateRow->addWidget(DateEditDel);
    dateRow->addStretch();
    p3->addLayout(dateRow);
    p3->addStretch();

    QVBoxLayout* p4 = newPage("TabSheetDelCost");
    LabelCostChoice = NewLabel("LabelCostChoice", this);
    CheckListBoxCost = new QListWidget(this);
    CheckListBoxCost->setObjectName(QStringLiteral("CheckListBoxCost"));
    // ButtonAll toggles every row of the cost list; see ButtonAllClick.
    ButtonAll = new QPushButton(this);
    ButtonAll->setObjectName(QStringLiteral("ButtonAll"));
    p4->addWidget(LabelCostChoice);
    p4->addWidget(CheckListBoxCost, 1);
    p4->addWidget(ButtonAll, 0, Qt::AlignLeft);

    QVBoxLayout* p5 = newPage("TabSheetDelPers");
    LabelPersChoice = NewLabel("LabelPersChoice", this);
    CheckListBoxPers = new QListWidget(this);
    CheckListBoxPers->setObjectName(QStringLiteral("CheckListBoxPers"));
    p5->addWidget(LabelPersChoice);
    p5->addWidget(CheckListBoxPers, 1);

    QVBoxLayout* p6 = newPage("TabSheetConfirm");
    Label7 = NewLabel("Label7", this);
    Label8 = NewLabel("Label8", this);
    LabelConfBakDirDel = NewLabel("LabelConfBakDirDel", this);
    LabelConfBakDirDel->setStyleSheet(QStringLiteral("color: red;"));
    p6->addWidget(Label7);
    p6->addWidget(Label8);
    p6->addWidget(LabelConfBakDirDel);
    p6->addStretch();

    // The stretch pushes Back, Next and Cancel to the right, in that order.
    auto* buttons = new QHBoxLayout;
    ButtonBack = new QPushButton(this);
    ButtonBack->setObjectName(QStringLiteral("ButtonBack"));
    ButtonCancel = new QPushButton(this);
    ButtonCancel->setObjectName(QStringLiteral("ButtonCancel"));
    ButtonNext = new QPushButton(this);
    ButtonNext->setObjectName(QStringLiteral("ButtonNext"));
    buttons->addStretch();
    buttons->addWidget(ButtonBack);
    buttons->addWidget(ButtonNext);
    buttons->addWidget(ButtonCancel);
    layout->addLayout(buttons);

    connect(ButtonNext, &QPushButton::clicked, this, &TFrameReorgDB::ButtonNextClick);
    connect(ButtonBack, &QPushButton::clicked, this, &TFrameReorgDB::ButtonBackClick);
    connect(ButtonCancel, &QPushButton::clicked, this, &TFrameReorgDB::ButtonCancelClick);
    connect(ButtonAll, &QPushButton::clicked, this, &TFrameReorgDB::ButtonAllClick);

    // Single-shot: it clears the red highlight CheckSelection puts on an empty choice after
    // SelectionPauseMs; starting it again while it runs moves the end out.
    fPromptTimer = new QTimer(this);
    fPromptTimer->setSingleShot(true);
    connect(fPromptTimer, &QTimer::timeout, this, [this] {
        LabelCostChoice->setStyleSheet(QString());
        LabelPersChoice->setStyleSheet(QString());
    });
}

void TFrameReorgDB::Init(const QString& databaseFileName, bool migration)
{
    PanelTitle->setText(sInformation);
    ShowText(Label1, sLabel1Database);
    ShowText(Label1Backup, sLabel1Backup);
    ShowText(Label1End, sLabel1End);
    GroupBoxInfo->setTitle(sGroupBoxInfo);
    Label14->setText(sLabel14);
    StaticTextNoJou->setToolTip(sHintJou);
    Label16->setText(sLabel16);
    StaticTextNoCost->setToolTip(sHintCost);
    Label15->setText(sLabel15);
    StaticTextNoPers->setToolTip(sHintPers);
    ShowText(Label2, sLabel2);
    CheckBoxDelDate->setText(sCheckBoxDelDate);
    CheckBoxDelCost->setText(sCheckBoxDelCost);
    CheckBoxDelPers->setText(sCheckBoxDelPers);
    CheckBoxSPlaner->setText(sCheckBoxSPlaner);
    CheckBoxExpenses->setText(sCheckBoxExpenses);
    ShowText(Label3, sLabel3);
    Label4->setText(sLabel4);
    LabelCostChoice->setText(sLabelCostChoice);
    LabelPersChoice->setText(sLabelPersChoice);
    ShowText(LabelConfBakDirDel, sLabelConfBakDirDel);
    ButtonAll->setText(sButtonAll);
    ButtonNext->setText(sNext);
    ButtonBack->setText(sBack);

    // Everything below depends on the names and the mode; Init may be called again, since the
    // lists and selections are cleared before they are refilled.
    MigrationActive = migration;
    DatabaseFileName = databaseFileName;
    // The window names the temporary database once it has made it.
    TempDBFileName = fForm.TempDBFileName;
    // The name the swap will give the old database, chosen once by the
    // window: the log and the wizard announce the file that will exist.
    BackupDBFileName = fForm.BackupDBFileName;
    LabelDBDir->setText(DatabaseFileName);
    LabelDirBack->setText(BackupDBFileName);
    // The default deletion date is the first of January of the clock's current year, e.g. any day
    // in June gives the first of January of that year.
    DateEditDel->setDate(QDate(fClock.Now().date().year(), 1, 1));

    // Opens the live database read-only to fill the counts and the cost and person lists.
    LoadStatistics();

    ButtonCancel->setText(sCancel);
    // Stays 0 for a reorganisation; entering the migration page reads the stored version into it.
    MigrationNo = 0;
    ShowPage(MigrationActive ? pgMigration : pgInfo);
    // ShowPage only switches the page; EnterPage sets the title and buttons of the first page.
    EnterPage(PageControl->currentIndex());
    // No page is walked: the copy runs with nothing checked, an empty cost and person selection
    // and the default date.
    if (fUnattended)
        fForm.StartReorg();
}

// Builds the group's path by following parent links and putting each name in front. Example:
// groups {3: ("Sub", 1), 1: ("Top", 0)} and groupId 3 give "Top/Sub"; the walk stops at an id not
// in the hash, or when an id repeats, so a parent cycle cannot loop. An unknown groupId gives an
// empty path. Ids are cut to quint16, as they are when the hash is filled.
QString TFrameReorgDB::GroupPath(const QHash<quint16, QPair<QString, qint64>>& groups, qint64 groupId)
{
    QString path;
    QSet<quint16> seen;
    quint16 id = static_cast<quint16>(groupId);
    for (auto it = groups.constFind(id); it != groups.constEnd() && !seen.contains(id); it = groups.constFind(id)) {
        seen.insert(id);
        path = path.isEmpty() ? it->first : it->first + QLatin1Char('/') + path;
        id = static_cast<quint16>(it->second);
    }
    return path;
}

void TFrameReorgDB::LoadStatistics()
{
    TDatabase db;
    db.open(DatabaseFileName, TDatabase::OpenMode::ReadOnly);

    QHash<quint16, QPair<QString, qint64>> groups;
    {
        TStatement st(db, QStringLiteral("SELECT GroupID, GroupName, Parent FROM CostGrp"));
        while (st.step())
            groups.insert(static_cast<quint16>(st.int64(0)), { st.text(1), st.int64(2) });
    }
    // Row i of CheckListBoxCost and entry i of IndCost belong to the same cost; CheckSelection
    // maps checked rows to ids by this index.
    CheckListBoxCost->clear();
    IndCost.clear();
    {
        TStatement st(db, QStringLiteral("SELECT CostName, CostId, GroupId FROM Cost"));
        while (st.step()) {
            const QString path = GroupPath(groups, st.int64(2));
            // A cost without a known group shows its name alone, otherwise "group path/name".
            auto* item = new QListWidgetItem(
                path.isEmpty() ? st.text(0) : path + QLatin1Char('/') + st.text(0), CheckListBoxCost);
            item->setFlags(item->flags() | Qt::ItemIsUserCheckable);
            item->setCheckState(Qt::Unchecked);
            IndCost << st.int64(1);
        }
    }
    // IndCost's size equals the number of cost rows just listed.
    ShowCount(StaticTextNoCost, IndCost.size(), 50, 100);

    CheckListBoxPers->clear();
    IndPers.clear();
    {
        TStatement st(db, QStringLiteral("SELECT FirstName, LastName, PersId FROM Pers"));
        while (st.step()) {
            auto* item = new QListWidgetItem(st.text(0) + QLatin1Char(' ') + st.text(1), CheckListBoxPers);
            item->setFlags(item->flags() | Qt::ItemIsUserCheckable);
            item->setCheckState(Qt::Unchecked);
            IndPers << st.int64(2);
        }
    }
    ShowCount(StaticTextNoPers, IndPers.size(), 5, 7);
    ShowCount(StaticTextNoJou, Count(db, QStringLiteral("SELECT COUNT( * ) FROM Journal")), 5000, 10000);

    // The option is enabled only when the table has rows; StartReorg passes the enabled state
    // along with the check mark.
    CheckBoxExpenses->setEnabled(Count(db, QStringLiteral("SELECT COUNT( * ) FROM Expense")) > 0);
    // Seasonal plans count too: a database may have them without weekly plans.
    CheckBoxSPlaner->setEnabled(Count(db, QStringLiteral("SELECT COUNT( * ) FROM PTime")) > 0
        || Count(db, QStringLiteral("SELECT COUNT( * ) FROM STime")) > 0);
}

QString TFrameReorgDB::Operation() const { return MigrationActive ? sOpMigration : sOpReorg; }

void TFrameReorgDB::ShowPage(int page) { PageControl->setCurrentIndex(page); }

// Returns true when the page is to be shown: the optional pages (date, cost, person) return their
// check box on the ask-delete page, so the Next and Back loops skip unchecked ones. Unknown pages
// return false.
bool TFrameReorgDB::EnterPage(int page)
{
    switch (page) {
    case pgMigration: {
        PanelTitle->setText(sInformation);
        ButtonNext->setEnabled(true);
        ButtonCancel->setEnabled(true);
        ButtonBack->setEnabled(false);
        // The stored version is shown with two decimals in the user's locale and written to the
        // job's log.
        MigrationNo = ReadStoredDBVersion(DatabaseFileName);
        const QString version = QLocale().toString(MigrationNo, 'f', 2);
        LabelMigration->setText(sLabelMigration.arg(version).arg(2).arg(0).arg(DatabaseFileName));
        fForm.WriteLog(sLogMigration.arg(version).arg(2).arg(0));
        return true;
    }
    case pgInfo:
        PanelTitle->setText(sInformation);
        ButtonBack->setEnabled(false);
        ButtonCancel->setEnabled(true);
        ButtonNext->setEnabled(true);
        return true;
    case pgAskDelete:
        PanelTitle->setText(sAskDelete);
        ButtonBack->setEnabled(true);
        ButtonCancel->setEnabled(true);
        ButtonNext->setEnabled(true);
        // Passing this page clears the selections, so they are collected anew from the check marks
        // when the cost and person pages are left.
        DelCost.clear();
        DelPers.clear();
        return true;
    case pgAskDate:
        PanelTitle->setText(sAskDate);
        return CheckBoxDelDate->isChecked();
    case pgDelCost:
        PanelTitle->setText(sDelCost);
        return CheckBoxDelCost->isChecked();
    case pgDelPers:
        PanelTitle->setText(sDelPers);
        return CheckBoxDelPers->isChecked();
    case pgConfirm: {
        const QString op = Operation();
        PanelTitle->setText(sConfirmTitle.arg(op));
        ButtonBack->setEnabled(true);
        // On the confirm page Next becomes Start; ButtonBackClick sets it back to Next.
        ButtonNext->setText(sStart);
        ShowText(Label7, sLabel7.arg(op));
        ShowText(
            Label8, sLabel8 + DatabaseFileName + sLabel8Tail.arg(op, QFileInfo(fForm.GetLogFilename()).fileName()));
        // No backup is ever deleted (the name is a free one), so its warning
        // would only mislead.
        LabelConfBakDirDel->setVisible(false);
        return true;
    }
    default:
        return false;
    }
}

// Only the cost and person pages are checked. The ids of checked rows replace the page's
// selection; with none checked the prompt turns red, the frame beeps, the timer later clears the
// red, and false keeps Next on this page.
bool TFrameReorgDB::CheckSelection(int page)
{
    if (page != pgDelCost && page != pgDelPers)
        return true;
    QListWidget* list = page == pgDelCost ? CheckListBoxCost : CheckListBoxPers;
    const QList<qint64>& ind = page == pgDelCost ? IndCost : IndPers;
    QList<qint64>& chosen = page == pgDelCost ? DelCost : DelPers;
    chosen.clear();
    for (int i = 0; i < list->count(); ++i)
        if (list->item(i)->checkState() == Qt::Checked)
            chosen << ind.value(i);
    if (!chosen.isEmpty())
        return true;
    QLabel* prompt = page == pgDelCost ? LabelCostChoice : LabelPersChoice;
    prompt->setStyleSheet(QStringLiteral("color: red;"));
    if (Beep)
        Beep();
    fPromptTimer->start(SelectionPauseMs);
    return false;
}

void TFrameReorgDB::ButtonNextClick()
{
    // The page index is compared with the pg constants, which follow the order in which BuildFrame
    // added the pages.
    int page = PageControl->currentIndex();
    if (page == pgConfirm) {
        fForm.StartReorg();
        return;
    }
    // A migration offers no deletions: it goes straight from its notice to the confirm page.
    if (MigrationActive) {
        ShowPage(pgConfirm);
        EnterPage(pgConfirm);
        return;
    }
    if (!CheckSelection(page))
        return;
    // Advances to the next page whose EnterPage returns true; the confirm page always does, so the
    // loop ends there at the latest. Example: with only the cost box checked on the ask-delete
    // page, the date page returns false and the cost list is shown.
    while (page < pgConfirm) {
        ++page;
        if (EnterPage(page))
            break;
    }
    ShowPage(page);
}

void TFrameReorgDB::ButtonBackClick()
{
    // A migration has only its notice and the confirm page to go between.
    if (MigrationActive) {
        ShowPage(pgMigration);
        EnterPage(pgMigration);
    } else {
        int page = PageControl->currentIndex();
        // Goes back to the nearest shown page, never before the info page; passing the ask-delete
        // page clears DelCost and DelPers.
        while (page > pgInfo) {
            --page;
            if (EnterPage(page))
                break;
        }
        ShowPage(page);
    }
    ButtonNext->setText(sNext);
}

void TFrameReorgDB::ButtonCancelClick()
{
    // Nothing has been written: the program just ends, without the job done.
    fForm.CancelJob();
}

void TFrameReorgDB::ButtonAllClick()
{
    // If every row is checked, all are unchecked; otherwise all are checked. An empty list leaves
    // all true and changes nothing.
    bool all = true;
    for (int i = 0; i < CheckListBoxCost->count() && all; ++i)
        all = CheckListBoxCost->item(i)->checkState() == Qt::Checked;
    for (int i = 0; i < CheckListBoxCost->count(); ++i)
        CheckListBoxCost->item(i)->setCheckState(all ? Qt::Unchecked : Qt::Checked);
}

bool TFrameReorgDB::StartReorg(QString* error)
{
    // DelCost and DelPers hold what CheckSelection collected last.
    TReorgChoices choices;
    choices.DelDate = CheckBoxDelDate->isChecked();
    choices.DelDateDay = DateToDayNo(DateEditDel->date());
    choices.DelCost = QSet<qint64>(DelCost.begin(), DelCost.end());
    choices.DelPers = QSet<qint64>(DelPers.begin(), DelPers.end());
    choices.SPlanerEnabled = CheckBoxSPlaner->isEnabled();
    choices.SPlanerChecked = CheckBoxSPlaner->isChecked();
    choices.ExpensesEnabled = CheckBoxExpenses->isEnabled();
    choices.ExpensesChecked = CheckBoxExpenses->isChecked();
    choices.MigrationNo = MigrationNo;
    // Read again here, because the window makes its temporary database only after Init copied the
    // name.
    TempDBFileName = fForm.TempDBFileName;
    TReorgFeedback feedback;
    feedback.Log = [this](const QString& line) { fForm.WriteLog(line); };
    // An empty log line only advances the window's progress bar.
    feedback.Progress = [this] { fForm.WriteLog(QString()); };
    try {
        // An earlier backup of that name is left alone: the swap then takes
        // the next free name.
        CopyDatabase(DatabaseFileName, TempDBFileName, choices, feedback, fClock.Now());
        fForm.WriteLog(sReorgTerminated);
        fForm.WriteLog(sRenamedAsFollows);
        fForm.WriteLog(QStringLiteral("  ") + DatabaseFileName + QStringLiteral(" -> ") + BackupDBFileName);
        fForm.WriteLog(QStringLiteral("  ") + TempDBFileName + QStringLiteral(" -> ") + DatabaseFileName);
        fForm.WriteLog(sNextStart);
        return true;
    } catch (const std::exception& e) {
        fForm.WriteLog(sFatalError + QString::fromStdString(e.what()));
        if (error)
            *error = QString::fromStdString(e.what());
        return false;
    }
}

} // namespace hl
