/*
 * Lists the persons, users, categories and audit trail entries, each on a grid page built on one
 * shared base. TListPage builds the single-selection table, its "Copy to clipboard" menu and the
 * double-click path, which runs the open handler only when the open gate allows. Each page keeps
 * its rows in a member vector and hands the model a lambda that reads that vector, so the model
 * always shows whatever the vector holds. Every reload swaps the vector between the model's
 * BeginReset and EndReset. The audit page adds colours per importance level and a bottom bar with
 * the statistics and an Update button.
 */
#include "desktop/pages/listpages.h"

#include "core/datastores.h"
#include "desktop/views/calendargeometry.h"

#include <QAction>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QMenu>
#include <QPainter>
#include <QPushButton>
#include <QStyledItemDelegate>
#include <QTableView>
#include <QVBoxLayout>

namespace hl {

namespace {

    // The "Pattern" cell: a black hatch of the person's style, inset by 3 pixels.
    class TPatternDelegate : public QStyledItemDelegate {
    public:
        // Keeps a reference to the page's row vector, so the vector must outlive the delegate;
        // reloads that reassign it are seen at the next paint.
        TPatternDelegate(const std::vector<TPersonRow>& rows, QObject* parent)
            : QStyledItemDelegate(parent)
            , fRows(rows)
        {
        }
        void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override
        {
            // The default paint comes first, so the hatch is drawn over the cell's selection or
            // background colour.
            QStyledItemDelegate::paint(painter, option, index);
            // A row the vector does not hold keeps only the default paint.
            if (index.row() < 0 || index.row() >= static_cast<int>(fRows.size()))
                return;
            painter->save();
            painter->setPen(Qt::NoPen);
            // The pattern comes from the person's Style through HatchBrush, so any integer style
            // maps to one of the six hatches.
            painter->setBrush(QBrush(Qt::black, HatchBrush(fRows[static_cast<size_t>(index.row())].Style)));
            painter->drawRect(option.rect.adjusted(3, 3, -3, -3));
            painter->restore();
        }

    private:
        const std::vector<TPersonRow>& fRows;
    };

    // The model captures the vector by reference and reads it afresh on every call; reassigning it
    // is safe only between the model's reset calls.
    template <typename Row>
    TRowGridModel<Row>* ModelOver(const std::vector<Row>& rows, std::vector<TGridColumn<Row>> columns)
    {
        return new TRowGridModel<Row>([&rows]() -> const std::vector<Row>& { return rows; }, std::move(columns));
    }

    QColor Rgb(int r, int g, int b) { return QColor(r, g, b); }

} // namespace

// ------------------------------------------------------------------ base

TListPage::TListPage(const QString& gridName, QWidget* parent)
    : QWidget(parent)
{
    auto* box = new QVBoxLayout(this);
    box->setContentsMargins(0, 0, 0, 0);
    box->setSpacing(0);
    fGrid = new QTableView(this);
    fGrid->setObjectName(gridName);
    fGrid->setSelectionBehavior(QAbstractItemView::SelectRows);
    fGrid->setSelectionMode(QAbstractItemView::SingleSelection);
    fGrid->setEditTriggers(QAbstractItemView::NoEditTriggers);
    fGrid->setWordWrap(false);
    fGrid->verticalHeader()->hide();
    fGrid->verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    // Each row is fixed at the font height plus 6 pixels, so every row has the same height.
    fGrid->verticalHeader()->setDefaultSectionSize(fGrid->fontMetrics().height() + 6);
    fGrid->horizontalHeader()->setStretchLastSection(true);
    fGrid->setContextMenuPolicy(Qt::CustomContextMenu);
    box->addWidget(fGrid, 1);

    fMenu = new QMenu(this);
    fCopy = fMenu->addAction(ListPageTexts::CopyToClipboard);
    fCopy->setEnabled(false);
    // The action is disabled until a handler is set, and the lambda checks again in case the
    // handler was cleared.
    connect(fCopy, &QAction::triggered, this, [this] {
        if (fCopyHandler)
            fCopyHandler();
    });
    // The menu position arrives in viewport coordinates and is mapped to the screen before popping
    // up.
    connect(fGrid, &QWidget::customContextMenuRequested, this,
        [this](const QPoint& pos) { fMenu->popup(fGrid->viewport()->mapToGlobal(pos)); });
    // A double-click needs a real cell, an open handler and, if a gate is set, the gate's consent;
    // OpenCurrent applies the same test.
    connect(fGrid, &QAbstractItemView::doubleClicked, this, [this](const QModelIndex& index) {
        if (index.isValid() && fOpen && (!fOpenGate || fOpenGate()))
            fOpen(index.row());
    });
}

void TListPage::SetModel(TGridModelBase* model)
{
    fModel = model;
    // Reparenting makes the page own the model, so it is deleted with the page.
    model->setParent(this);
    fGrid->setModel(model);
}

void TListPage::SetCopyHandler(std::function<void()> handler)
{
    fCopyHandler = std::move(handler);
    // Passing an empty function disables the action again.
    fCopy->setEnabled(static_cast<bool>(fCopyHandler));
}

int TListPage::CurrentRow() const
{
    const QModelIndex current = fGrid->currentIndex();
    // Returns -1 when the grid has no current cell, e.g. when it is empty.
    return current.isValid() ? current.row() : -1;
}

void TListPage::OpenCurrent()
{
    // Same gate as the double-click, for the Modify command.
    if (fOpen && CurrentRow() >= 0 && (!fOpenGate || fOpenGate()))
        fOpen(CurrentRow());
}

// ------------------------------------------------------------------ persons

TPersonnelListPage::TPersonnelListPage(TDataStores& stores, QWidget* parent)
    : TListPage(QStringLiteral("DBGridPers"), parent)
    , fStores(stores)
{
    SetModel(ModelOver<TPersonRow>(fRows,
        {
            { QStringLiteral("First Name"), [](const TPersonRow& r) { return r.FirstName; } },
            { QStringLiteral("Last Name"), [](const TPersonRow& r) { return r.LastName; } },
            { QStringLiteral("Personnel Id"), [](const TPersonRow& r) { return r.ID; } },
            { QStringLiteral("Pattern"), [](const TPersonRow&) { return QString(); } },
            { QStringLiteral("SyncID"), [](const TPersonRow& r) { return r.SyncID; } },
        }));
    // The Pattern column's text is always empty; this delegate draws its content.
    Grid()->setItemDelegateForColumn(pcPattern, new TPatternDelegate(fRows, this));
    Grid()->setColumnHidden(pcSyncId, true);
}

void TPersonnelListPage::Reload()
{
    // The page shows the figures of the current person: it stays on the one
    // shown before, or starts on the first, never on none.
    const int row = CurrentRow();
    // The person is remembered by PersID, not by row index, so the selection survives rows moving
    // after the reload.
    const int shown = row >= 0 && row < static_cast<int>(fRows.size()) ? fRows[static_cast<size_t>(row)].PersID : -1;
    fModel->BeginReset();
    fRows = LoadPersons(fStores.DataMain().Db());
    fModel->EndReset();
    // On an empty list no current index is set.
    if (fRows.empty())
        return;
    int select = 0;
    // Falls back to row 0 when the person is gone; with duplicate ids the last match wins.
    for (size_t i = 0; i < fRows.size(); ++i)
        if (fRows[i].PersID == shown)
            select = static_cast<int>(i);
    Grid()->setCurrentIndex(fModel->index(select, 0));
}

// ------------------------------------------------------------------ users

TUserListPage::TUserListPage(TDataStores& stores, QWidget* parent)
    : TListPage(QStringLiteral("DBGridUser"), parent)
    , fStores(stores)
{
    SetModel(ModelOver<TUserRow>(fRows,
        {
            { QStringLiteral("User Shortcut"), [](const TUserRow& r) { return r.UserName; } },
            { QStringLiteral("Shortcut to Personnel"),
                [this](const TUserRow& r) {
                    // Finds the row's index from its address in fRows, which works only while the
                    // model passes references into fRows itself; an index past fPersTexts gives an
                    // empty text.
                    const size_t i = static_cast<size_t>(&r - fRows.data());
                    return i < fPersTexts.size() ? fPersTexts[i] : QString();
                } },
        }));
}

void TUserListPage::Reload()
{
    fModel->BeginReset();
    const QList<TUserRow> users = fStores.Users().Users();
    fRows.assign(users.begin(), users.end());
    // The person's name per row, looked up once here rather than per paint.
    fPersTexts.clear();
    // fPersTexts is filled in the same order as fRows, so entry i belongs to row i.
    for (const TUserRow& r : fRows)
        fPersTexts.push_back(fStores.Users().PersIDText(r.PersID));
    fModel->EndReset();
}

// ------------------------------------------------------------------ categories

TCategoryListPage::TCategoryListPage(TDataStores& stores, QWidget* parent)
    : TListPage(QStringLiteral("DBGridCat"), parent)
    , fStores(stores)
{
    SetModel(ModelOver<TCategoryRow>(fRows,
        {
            { QStringLiteral("Name"), [](const TCategoryRow& r) { return r.CatText; } },
            { QStringLiteral("Short"), [](const TCategoryRow& r) { return r.ShortText; } },
            { QStringLiteral("SyncID"), [](const TCategoryRow& r) { return r.SyncID; } },
        }));
    // Column 2 is the SyncID column, kept in the model but hidden.
    Grid()->setColumnHidden(2, true);
}

void TCategoryListPage::Reload()
{
    fModel->BeginReset();
    fRows = LoadCategories(fStores.DataMain().Db());
    fModel->EndReset();
}

// ------------------------------------------------------------------ audit trail

TAuditListPage::TAuditListPage(TDataStores& stores, QWidget* parent)
    : TListPage(QStringLiteral("DBGridAudit"), parent)
    , fStores(stores)
{
    SetModel(ModelOver<TAuditRow>(fRows,
        {
            { QStringLiteral("Time/Date"),
                [](const TAuditRow& r) {
                    // The stored timestamp is converted and shown in the default locale's short
                    // date and time format.
                    return QLocale().toString(TDateTimeToDateTime(r.TimeStamp), QLocale::ShortFormat);
                } },
            { QStringLiteral("Source"),
                [](const TAuditRow& r) { return TAuditTrail::GetAuditTrailTriggerStr(r.Trigger); } },
            { QStringLiteral("Level"),
                [](const TAuditRow& r) { return TAuditTrail::GetAuditTrailImpotancyStr(r.Importancy); } },
            { QStringLiteral("Message"), [](const TAuditRow& r) { return r.Message; } },
        }));
    static_cast<TRowGridModel<TAuditRow>*>(fModel)->SetRoleHook([](const TAuditRow& r, int, int role) -> QVariant {
        // Foreground and background per importance: fatal, error, warning, info, hint.
        static const QColor fore[] = { Qt::white, Rgb(255, 0, 0), Qt::black, Qt::black, Rgb(128, 128, 128) };
        static const QColor back[] = { Rgb(255, 0, 0), Rgb(255, 165, 0), Rgb(255, 255, 0), Qt::white, Qt::white };
        // An importance outside fatal to hint gets no colour and keeps the default look.
        if (r.Importancy < iFatal || r.Importancy > iHint)
            return {};
        // Both arrays are in importance order and indexed directly by the importance value.
        if (role == Qt::ForegroundRole)
            return fore[r.Importancy];
        if (role == Qt::BackgroundRole)
            return back[r.Importancy];
        return {};
    });
    auto* bottom = new QWidget(this);
    auto* row = new QHBoxLayout(bottom);
    row->setContentsMargins(4, 2, 4, 2);
    fStatistic = new QLabel(bottom);
    fStatistic->setObjectName(QStringLiteral("PanelAuditStatistic"));
    fUpdate = new QPushButton(ListPageTexts::Update, bottom);
    fUpdate->setObjectName(QStringLiteral("ButtonAuditUpdate"));
    row->addWidget(fStatistic, 1);
    row->addWidget(fUpdate);
    // The bottom bar goes below the grid in the base layout, which has no margins or spacing.
    layout()->addWidget(bottom);
    connect(fUpdate, &QPushButton::clicked, this, &TAuditListPage::UpdateRequested);
}

void TAuditListPage::Actualise(bool shown, int firstDay, int lastDay)
{
    fModel->BeginReset();
    fRows.clear();
    // While the page is hidden the grid is emptied and no audit rows are loaded.
    if (shown) {
        const QList<TAuditRow> rows = fStores.DataMain().Audit().LoadAuditTrail(firstDay, lastDay);
        fRows.assign(rows.begin(), rows.end());
    }
    fModel->EndReset();
    TAuditTrail& audit = fStores.DataMain().Audit();
    // The statistics are reloaded even when the page is hidden, so the label stays current.
    audit.LoadAuditTrailStatistic();
    const auto& s = audit.AuditTrailStatistic();
    fStatistic->setText(
        ListPageTexts::AuditStatistic.arg(s[iFatal]).arg(s[iError]).arg(s[iWarning]).arg(s[iInfo]).arg(s[iHint]));
}

} // namespace hl
