/*
 * Builds and drives a modal wizard that copies a view's contents to the clipboard, as text or, for
 * painted views, as a picture. A stacked widget holds one page per TPage value. The Prepare* call
 * made by the entry functions picks the start page and sets one source pointer (fSG, fDG or fTV),
 * and GoOn and Back choose their next page by which of those is non-null. The last text page
 * writes the export through ExportStrings, ExportDB or ExportTree and shows the finish page.
 * Choices are written back into the shared TClipboardOptions, so the next wizard opens with them
 * preselected.
 */
#include "desktop/wizards/formclipboard.h"

#include "desktop/views/costtreeview.h"
#include "desktop/views/journalgrids.h"
#include "desktop/wizards/clipboardtexts.h"

#include <QAbstractItemModel>
#include <QButtonGroup>
#include <QCheckBox>
#include <QClipboard>
#include <QGroupBox>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QItemSelectionModel>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QRadioButton>
#include <QStackedWidget>
#include <QTableView>
#include <QTreeWidget>
#include <QVBoxLayout>

#include <algorithm>

namespace hl {

namespace C = ClipboardText;

namespace {
    // Line break placed between exported lines, whatever the platform.
    const QString kCrLf = QStringLiteral("\r\n");
    // Object names of the pages, indexed by TPage; the constructor creates the pages in this same
    // order.
    const char* const kPageNames[] = { "TimeFormat", "ColSelect", "ColumnDel", "CostUnit", "Finish", "NoData" };

    // Button ids are the positions in items, so checkedId() gives the chosen index, or -1 with
    // nothing checked; the new group is handed back through group.
    QGroupBox* Radios(const QString& title, const QStringList& items, QButtonGroup*& group, QWidget* parent)
    {
        auto* box = new QGroupBox(title, parent);
        auto* v = new QVBoxLayout(box);
        group = new QButtonGroup(box);
        for (int i = 0; i < items.size(); ++i) {
            auto* r = new QRadioButton(items[i], box);
            group->addButton(r, i);
            v->addWidget(r);
        }
        return box;
    }

    // Turns the first n entries of a C string array into QStrings read as Latin-1.
    QStringList Latin(const char* const* items, int n)
    {
        QStringList out;
        for (int i = 0; i < n; ++i)
            out << QString::fromLatin1(items[i]);
        return out;
    }
} // namespace

// Splits at the first colon; a colon that is missing or at position 0 leaves the text as it is, as
// does a part that fails to read as an integer. The sign is taken off the hours and applied to the
// whole value, so "-1:30" gives 1 + 30/60 = 1.5, negated to -1.5 and printed " -1.50", while
// "8:05" gives 8.0833, printed "  8.08". The point is then replaced by the locale's decimal
// separator.
QString ClipboardDecimalHours(const QString& text)
{
    const qsizetype colon = text.indexOf(QLatin1Char(':'));
    if (colon < 1)
        return text;
    QString hoursText = text.left(colon).trimmed();
    const bool negative = hoursText.startsWith(QLatin1Char('-'));
    if (negative)
        hoursText = hoursText.mid(1).trimmed();
    bool okH = false, okM = false;
    const int hours = hoursText.toInt(&okH);
    const int minutes = text.mid(colon + 1).trimmed().toInt(&okM);
    if (!okH || !okM)
        return text;
    const double value = (hours + minutes / 60.0) * (negative ? -1 : 1);
    QString s = QString::asprintf("%6.2f", value);
    return s.replace(QLatin1Char('.'), QLocale().decimalPoint());
}

QString ClipboardCaption(const QString& caption)
{
    QString s = caption;
    // Both arrow glyphs are removed wherever they occur, not only at the ends; trimming then drops
    // the padding left beside them.
    s.remove(QChar(0x25BC)).remove(QChar(0x25B2));
    return s.trimmed();
}

// All six pages are created up front, whatever source is exported; the Prepare* call made
// afterwards picks the page shown. The industrial flag preselects decimal hours instead of hours
// and minutes.
TFormClipboard::TFormClipboard(TClipboardOptions& options, bool industrial, QWidget* parent)
    : QDialog(parent)
    , fOptions(options)
{
    setObjectName(QStringLiteral("FormClipboard"));
    setWindowTitle(C::kWindow);
    fPages = new QStackedWidget(this);
    // Each call appends a page, so its stack index equals the order of calls; the calls below must
    // follow TPage order for Page() and ShowPage() to match the enum and kPageNames.
    auto page = [this](int index) {
        auto* w = new QWidget(fPages);
        w->setObjectName(QLatin1String(kPageNames[index]));
        fPages->addWidget(w);
        return new QVBoxLayout(w);
    };
    page(pgTimeFormat)
        ->addWidget(
            Radios(C::kTimeFormat, { C::kHoursMinutes, C::kHoursDecimal }, fTimeFormat, fPages->widget(pgTimeFormat)));
    fTimeFormat->button(industrial ? 1 : 0)->setChecked(true);
    QVBoxLayout* cols = page(pgColSelect);
    cols->addWidget(new QLabel(C::kSelectColumn, fPages->widget(pgColSelect)));
    fColumns = new QListWidget(fPages->widget(pgColSelect));
    fColumns->setObjectName(QStringLiteral("ColumnList"));
    cols->addWidget(fColumns);
    QVBoxLayout* del = page(pgColumnDel);
    del->addWidget(Radios(C::kSeparator, Latin(C::kSeparators, 4), fSeparator, fPages->widget(pgColumnDel)));
    fTitleLine = new QCheckBox(C::kTitleLine, fPages->widget(pgColumnDel));
    del->addWidget(fTitleLine);
    page(pgCostUnit)->addWidget(Radios(C::kTree, Latin(C::kLayouts, 4), fLayout, fPages->widget(pgCostUnit)));
    fFinishText = new QLabel(fPages->widget(pgFinish));
    fFinishText->setObjectName(QStringLiteral("FinishText"));
    page(pgFinish)->addWidget(fFinishText);
    page(pgNoData)->addWidget(new QLabel(C::kNoData, fPages->widget(pgNoData)));
    // Earlier choices kept in the shared options preselect the separator, the layout and the title
    // line.
    fSeparator->button(fOptions.Separator)->setChecked(true);
    fLayout->button(fOptions.Layout)->setChecked(true);
    fTitleLine->setChecked(fOptions.TitleLine);

    auto* help = new QPushButton(C::kHelp, this);
    help->setObjectName(QStringLiteral("HelpButton"));
    // Shown only with somewhere to send the user: a greyed button promises help that never comes.
    help->setVisible(false);
    fHelp = help;
    fBack = new QPushButton(C::kBack, this);
    fBack->setObjectName(QStringLiteral("BackButton"));
    fGoOn = new QPushButton(C::kGoOn, this);
    fGoOn->setObjectName(QStringLiteral("GoOnButton"));
    fClose = new QPushButton(C::kClose, this);
    fClose->setObjectName(QStringLiteral("CloseButton"));
    connect(fBack, &QPushButton::clicked, this, &TFormClipboard::Back);
    connect(fGoOn, &QPushButton::clicked, this, &TFormClipboard::GoOn);
    connect(fClose, &QPushButton::clicked, this, &QDialog::reject);
    // The first three pages pick their topic by page index; the cost tree and finish pages share
    // one topic chosen by whether a picture was copied. Nothing happens without a handler or on
    // the no-data page.
    connect(help, &QPushButton::clicked, this, [this] {
        static const char* const kTopics[] = { "cb_formzeit.htm", "cb_formspalten.htm", "cb_Kostenstellen.htm" };
        const int p = fPages->currentIndex();
        if (!fShowHelp || p == pgNoData)
            return;
        fShowHelp(p <= pgColumnDel ? QString::fromLatin1(kTopics[p])
                                   : QString::fromLatin1(fGraphics ? "cb_agenda.htm" : "cb_finish.htm"));
    });
    auto* buttons = new QHBoxLayout;
    buttons->addWidget(help);
    buttons->addStretch();
    buttons->addWidget(fBack);
    buttons->addWidget(fGoOn);
    buttons->addWidget(fClose);
    auto* v = new QVBoxLayout(this);
    v->addWidget(fPages);
    v->addLayout(buttons);
}

// Handing over an empty function hides the help button again.
void TFormClipboard::SetHelpHandler(std::function<void(const QString&)> showHelp)
{
    fShowHelp = std::move(showHelp);
    fHelp->setVisible(static_cast<bool>(fShowHelp));
}

void TFormClipboard::SetPaths(std::function<QString(int)> costPath, std::function<QString(int)> groupPath)
{
    fCostPath = std::move(costPath);
    fGroupPath = std::move(groupPath);
}

TFormClipboard::TPage TFormClipboard::Page() const { return static_cast<TPage>(fPages->currentIndex()); }

// Switches the stack and sets whether Back and Go on can be pressed; both buttons stay visible.
void TFormClipboard::ShowPage(TPage page, bool back, bool goOn)
{
    fPages->setCurrentIndex(page);
    fBack->setEnabled(back);
    fGoOn->setEnabled(goOn);
}

// A model with fewer than two columns, or with an empty caption on column 1, counts as no data:
// only the no-data page with a Close button is shown. Otherwise the wizard starts on the time
// format page, and the close button reads Cancel until something has been copied.
void TFormClipboard::PrepareStringGrid(QAbstractItemModel* model)
{
    fSG = model;
    const bool empty = !model || model->columnCount() < 2 || model->headerData(1, Qt::Horizontal).toString().isEmpty();
    if (empty) {
        ShowPage(pgNoData, false, false);
        fBack->hide();
        fGoOn->hide();
        fClose->setText(C::kClose);
        return;
    }
    ShowPage(pgTimeFormat, false, true);
    fClose->setText(C::kCancel);
}

// With useTimeFormat false the time page is skipped and the column list is filled at once. all
// exports the whole table instead of the selected rows, and it also turns off decimal conversion
// in ExportDB.
void TFormClipboard::PrepareDBGrid(QTableView* grid, bool useTimeFormat, bool all)
{
    fDG = grid;
    fCopyAll = all;
    if (useTimeFormat)
        ShowPage(pgTimeFormat, false, true);
    else {
        FillColumns();
        ShowPage(pgColSelect, false, true);
    }
    fClose->setText(C::kCancel);
}

// The tree wizard starts on the layout page; whether the separator page follows depends on the
// layout chosen (see GoOn).
void TFormClipboard::PrepareTreeView(QTreeWidget* tree)
{
    fTV = tree;
    ShowPage(pgCostUnit, false, true);
    fClose->setText(C::kCancel);
}

// The picture is grabbed and put on the clipboard here, before the dialog is shown, so the wizard
// only reports the result; fGraphics makes help open the picture topic.
void TFormClipboard::PreparePaintBox(QWidget* box)
{
    QGuiApplication::clipboard()->setPixmap(box->grab());
    fGraphics = true;
    fPages->setCurrentIndex(pgFinish);
    fFinishText->setText(C::kFinish.arg(QStringLiteral("picture"), QStringLiteral("picture")));
    fBack->hide();
    fGoOn->hide();
    fClose->setText(C::kClose);
}

// Lists the grid's visible columns under captions without sort arrows. Each item keeps its model
// column in Qt::UserRole, because hidden columns make list rows and model columns differ. An item
// starts unticked when its caption is in the remembered Unticked list, so the choice follows the
// caption, not the position.
void TFormClipboard::FillColumns()
{
    fColumns->clear();
    QAbstractItemModel* m = fDG->model();
    for (int c = 0; c < m->columnCount(); ++c) {
        if (fDG->isColumnHidden(c))
            continue;
        auto* item = new QListWidgetItem(ClipboardCaption(m->headerData(c, Qt::Horizontal).toString()), fColumns);
        item->setData(Qt::UserRole, c);
        item->setCheckState(fOptions.Unticked.contains(item->text()) ? Qt::Unchecked : Qt::Checked);
    }
}

// A database grid passes through the column list; the other sources go straight from the time
// format page to the separator page. On the separator page the export is chosen by checking the
// tree first, then the database grid, then the figure grid. Cost tree layout 0 exports at once
// because it uses no separator; the other layouts ask for one first.
void TFormClipboard::GoOn()
{
    switch (Page()) {
    case pgTimeFormat:
        if (fDG) {
            FillColumns();
            ShowPage(pgColSelect, true, true);
        } else
            ShowPage(pgColumnDel, true, true);
        break;
    case pgColSelect:
        ShowPage(pgColumnDel, true, true);
        break;
    case pgColumnDel:
        QGuiApplication::clipboard()->setText(fTV ? ExportTree() : fDG ? ExportDB() : ExportStrings());
        Finish(QStringLiteral("text data"), QStringLiteral("text"));
        break;
    case pgCostUnit:
        if (fLayout->checkedId() != 0)
            ShowPage(pgColumnDel, true, true);
        else {
            QGuiApplication::clipboard()->setText(ExportTree());
            Finish(QStringLiteral("text data"), QStringLiteral("text"));
        }
        break;
    default:
        break;
    }
}

// Undoes GoOn. From the separator page it returns to the column list for a database grid,
// otherwise to the layout page for a tree or to the time page for a figure grid. The finish and
// no-data pages have no way back.
void TFormClipboard::Back()
{
    if (Page() == pgColSelect)
        ShowPage(pgTimeFormat, false, true);
    else if (Page() == pgColumnDel) {
        if (fDG)
            ShowPage(pgColSelect, true, true);
        else
            ShowPage(fTV ? pgCostUnit : pgTimeFormat, false, true);
    }
}

// Fills the two placeholders of the finish text and leaves only Close usable.
void TFormClipboard::Finish(const QString& what, const QString& unit)
{
    fFinishText->setText(C::kFinish.arg(what, unit));
    ShowPage(pgFinish, false, false);
    fClose->setText(C::kClose);
}

// Maps the separator ids 0 to 3 to tab, comma, semicolon and blank; with nothing checked the id is
// -1 and the clamp gives tab.
QString TFormClipboard::Separator() const
{
    static const QString kSeps[]
        = { QStringLiteral("\t"), QStringLiteral(","), QStringLiteral(";"), QStringLiteral(" ") };
    return kSeps[std::clamp(fSeparator->checkedId(), 0, 3)];
}

bool TFormClipboard::Decimal() const { return fTimeFormat->checkedId() == 1; }

// Writes the caption row, then every row of the figure grid, each ended by CR LF, with the
// separator only between cells. Column 0 is copied verbatim. Other cells become decimal hours when
// chosen, and captions go through the same conversion, staying unchanged unless they read as
// hours:minutes. Otherwise cells are trimmed unless the separator is tab.
QString TFormClipboard::ExportStrings() const
{
    const QString sep = Separator();
    const bool tab = fSeparator->checkedId() == 0;
    QString out;
    auto cell = [&](const QString& t, int c) {
        if (c == 0)
            return t;
        if (Decimal())
            return ClipboardDecimalHours(t);
        return tab ? t : t.trimmed();
    };
    const int cols = fSG->columnCount();
    // text maps a column to its cell text, so the same loop serves the caption row and the data
    // rows.
    auto line = [&](auto text) {
        for (int c = 0; c < cols; ++c) {
            out += cell(text(c), c);
            if (c < cols - 1)
                out += sep;
        }
        out += kCrLf;
    };
    line([&](int c) { return fSG->headerData(c, Qt::Horizontal).toString(); });
    for (int r = 0; r < fSG->rowCount(); ++r)
        line([&](int c) { return fSG->index(r, c).data().toString(); });
    return out;
}

// Stores the separator and the title line choice for the next wizard.
void TFormClipboard::RememberSeparator()
{
    fOptions.Separator = fSeparator->checkedId();
    fOptions.TitleLine = fTitleLine->isChecked();
}

// Reads the column list first. Each caption is taken out of Unticked and added back only when
// unticked, so after this loop it appears there at most once, however often the wizard runs.
// taking holds the model columns of ticked items in list order; last holds the model column of the
// final list item, ticked or not.
QString TFormClipboard::ExportDB()
{
    RememberSeparator();
    QAbstractItemModel* m = fDG->model();
    QList<int> taking;
    int last = -1;
    for (int i = 0; i < fColumns->count(); ++i) {
        const QListWidgetItem* item = fColumns->item(i);
        fOptions.Unticked.removeAll(item->text());
        if (item->checkState() == Qt::Checked)
            taking << item->data(Qt::UserRole).toInt();
        else
            fOptions.Unticked << item->text();
        last = item->data(Qt::UserRole).toInt();
    }
    const QString sep = Separator();
    QStringList lines;
    // A separator follows each taken column except the one whose model column equals last.
    auto line = [&](auto text) {
        QString s;
        for (int c : taking) {
            s += text(c);
            if (c != last)
                s += sep;
        }
        lines << s;
    };
    if (fTitleLine->isChecked())
        line([&](int c) { return ClipboardCaption(m->headerData(c, Qt::Horizontal).toString()); });
    // The whole table is used in copy-all mode or when the grid has no selection model; otherwise
    // only the selected rows, sorted into table order whatever order the selection reports them
    // in.
    QList<int> rows;
    if (fCopyAll || !fDG->selectionModel())
        for (int r = 0; r < m->rowCount(); ++r)
            rows << r;
    else {
        for (const QModelIndex& i : fDG->selectionModel()->selectedRows())
            rows << i.row();
        std::sort(rows.begin(), rows.end());
    }
    for (int r : rows)
        line([&](int c) {
            // Decimal hours apply only to the column whose field name role answers "Calc", and
            // never in copy-all mode.
            QString t = BlankControlChars(m->index(r, c).data().toString());
            if (!fCopyAll && Decimal()
                && m->headerData(c, Qt::Horizontal, kFieldNameRole).toString() == QLatin1String("Calc"))
                t = ClipboardDecimalHours(t);
            return t;
        });
    // Lines are joined by CR LF, with one after the last line too; with no lines the text is
    // empty.
    return lines.join(kCrLf) + (lines.isEmpty() ? QString() : kCrLf);
}

// Starts at the first top-level item, which is itself not written, and drops lines that came out
// empty, such as an unnamed item in layout 0. Unlike ExportDB, the text ends without a final CR
// LF.
QString TFormClipboard::ExportTree()
{
    fOptions.Separator = fSeparator->checkedId();
    fOptions.Layout = fLayout->checkedId();
    QStringList lines;
    if (fTV->topLevelItemCount() > 0)
        TreeLines(fTV->topLevelItem(0), 0, lines);
    lines.removeAll(QString());
    return lines.join(kCrLf);
}

// Writes one line per item below the root, according to the layout. Layout 0 gives the name alone
// and layout 1 the name, the separator and the cost centre path, both leaving folders out. Layout
// 2 gives the name after one separator and folders as "/" plus their path. Layout 3 puts depth-1
// separators before the name, so with tab an item at depth 3 starts with two tabs; folders are
// indented the same way before "/" and their path.
void TFormClipboard::TreeLines(QTreeWidgetItem* item, int depth, QStringList& lines) const
{
    const int layout = fLayout->checkedId();
    const QString sep = Separator();
    const bool group = TCostTreeView::IsGroup(item);
    const int id = TCostTreeView::IdOf(item);
    if (depth > 0) {
        const QString indent = layout == 3 ? sep.repeated(depth - 1) : QString();
        if (!group) {
            const QString name = item->text(0);
            if (layout == 0)
                lines << name;
            else if (layout == 1)
                lines << name + sep + (fCostPath ? fCostPath(id) : QString());
            else
                lines << (layout == 2 ? sep : indent) + name;
        } else if (layout >= 2)
            lines << indent + QLatin1Char('/') + (fGroupPath ? fGroupPath(id) : QString());
    }
    // Children of a collapsed item are skipped, except under the root, which is always descended.
    if (!item->isExpanded() && depth > 0)
        return;
    // Each level lists its non-folder children first, then its folders, each group in child order.
    for (bool folders : { false, true })
        for (int i = 0; i < item->childCount(); ++i)
            if (TCostTreeView::IsGroup(item->child(i)) == folders)
                TreeLines(item->child(i), depth + 1, lines);
}

// The dialog lives on the stack; exec() blocks until it closes, and the chosen options remain in
// options.
void ExportStringGrid(TClipboardOptions& options, bool industrial, QAbstractItemModel* model, QWidget* parent)
{
    TFormClipboard w(options, industrial, parent);
    w.PrepareStringGrid(model);
    w.exec();
}

// The grid itself is also the dialog's parent.
void ExportDBGrid(TClipboardOptions& options, bool industrial, QTableView* grid, bool useTimeFormat, bool all)
{
    TFormClipboard w(options, industrial, grid);
    w.PrepareDBGrid(grid, useTimeFormat, all);
    w.exec();
}

void ExportTreeView(TClipboardOptions& options, bool industrial, QTreeWidget* tree,
    std::function<QString(int)> costPath, std::function<QString(int)> groupPath)
{
    TFormClipboard w(options, industrial, tree);
    w.SetPaths(std::move(costPath), std::move(groupPath));
    w.PrepareTreeView(tree);
    w.exec();
}

void ExportPaintBox(TClipboardOptions& options, bool industrial, QWidget* box)
{
    TFormClipboard w(options, industrial, box);
    w.PreparePaintBox(box);
    w.exec();
}

} // namespace hl
