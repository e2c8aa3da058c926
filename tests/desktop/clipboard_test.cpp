// The clipboard export wizard on fixture models: its pages and buttons per
// kind of view, the time conversion, the columns and rows exported, the tree
// layouts and the picture.

#include "core/rights.h"
#include "desktop/views/costtreeview.h"
#include "desktop/wizards/formclipboard.h"

#include <QApplication>
#include <QClipboard>
#include <QDir>
#include <QImage>
#include <QJsonArray>
#include <QJsonDocument>
#include <QLabel>
#include <QListWidget>
#include <QProcess>
#include <QPushButton>
#include <QRadioButton>
#include <QStandardItemModel>
#include <QTableView>
#include <QTreeWidget>

#include <gtest/gtest.h>

namespace hl::test {
namespace {

    // Each "h:mm" value becomes decimal hours, right-aligned in six characters. For example, "
    // 8:30" becomes 8 + 30/60, shown as "  8.50", and "-1:15" becomes " -1.25". Inputs that are
    // not h:mm pass through unchanged: "####", ":30" with no hours, and plain text.
    TEST(Clipboard, DecimalHours)
    {
        const std::pair<const char*, const char*> cases[] = {
            { " 8:30", "  8.50" },
            { "-1:15", " -1.25" },
            { "     ####", "     ####" },
            { "12:30", " 12.50" },
            { "10:00", " 10.00" },
            { "-12:30", "-12.50" },
            { ":30", ":30" },
            { "Text", "Text" },
        };
        for (const auto& [in, out] : cases) {
            SCOPED_TRACE(in);
            EXPECT_EQ(ClipboardDecimalHours(QString::fromLatin1(in)), QString::fromLatin1(out));
        }
        // The caption loses the trailing spaces and the ▼ marker that follow the text.
        EXPECT_EQ(ClipboardCaption(QStringLiteral("Text      \u25BC")), QStringLiteral("Text"));
    }

    // Finds a wizard button by its object name.
    QPushButton* Button(TFormClipboard& w, const char* name) { return w.findChild<QPushButton*>(QLatin1String(name)); }

    // Holds the expected look of the wizard's navigation buttons. Close is the expected caption of
    // the close button, which reads "Cancel" while an export is pending and "Close" otherwise.
    struct TButtons {
        bool BackVisible, BackEnabled, GoOnVisible, GoOnEnabled;
        const char* Close;
    };

    void ExpectButtons(TFormClipboard& w, const TButtons& b)
    {
        // isHidden is used rather than isVisible because the wizard is never shown here. For an
        // unshown window isVisible is false for every child, while isHidden reflects only the
        // button's own hide flag.
        EXPECT_EQ(!Button(w, "BackButton")->isHidden(), b.BackVisible);
        EXPECT_EQ(Button(w, "BackButton")->isEnabled(), b.BackEnabled);
        EXPECT_EQ(!Button(w, "GoOnButton")->isHidden(), b.GoOnVisible);
        EXPECT_EQ(Button(w, "GoOnButton")->isEnabled(), b.GoOnEnabled);
        EXPECT_EQ(Button(w, "CloseButton")->text(), QString::fromLatin1(b.Close));
    }

    // Builds a model with one row per entry of rows and one column per title. Each row needs at
    // least titles.size() cells, because rows[r][c] is read for every column.
    std::unique_ptr<QStandardItemModel> Grid(const QStringList& titles, const QList<QStringList>& rows)
    {
        auto m = std::make_unique<QStandardItemModel>(static_cast<int>(rows.size()), static_cast<int>(titles.size()));
        m->setHorizontalHeaderLabels(titles);
        for (int r = 0; r < rows.size(); ++r)
            for (int c = 0; c < titles.size(); ++c)
                m->setItem(r, c, new QStandardItem(rows[r][c]));
        return m;
    }

    // The clipboard text read by python's csv reader (tab, no quoting).
    QList<QStringList> PythonRows(const QString& text)
    {
        // Pipes the text through python3's csv reader using tab as the delimiter and no quoting,
        // and gets the rows back as JSON. This checks that another program splits the export into
        // the intended fields. If python3 produces no output, the JSON array is empty and the
        // comparison fails instead of crashing.
        QProcess p;
        p.start(QStringLiteral("python3"),
            { QStringLiteral("-c"),
                QStringLiteral("import csv,sys,json,io;"
                               "print(json.dumps(list(csv.reader(io.StringIO(sys.stdin.read(), newline=''),"
                               "delimiter='\\t',quoting=csv.QUOTE_NONE))))") });
        p.waitForStarted();
        p.write(text.toUtf8());
        // Closing stdin gives python's read() its end of file; without it the script would wait
        // until waitForFinished timed out.
        p.closeWriteChannel();
        p.waitForFinished();
        QList<QStringList> rows;
        for (const QJsonValue& row : QJsonDocument::fromJson(p.readAllStandardOutput()).array()) {
            QStringList cells;
            for (const QJsonValue& c : row.toArray())
                cells << c.toString();
            rows << cells;
        }
        return rows;
    }

    TEST(Clipboard, StringGridPagesAndText)
    {
        TClipboardOptions options;
        // A grid with titles but no rows lands on the no-data page. That page shows neither Back
        // nor GoOn.
        auto empty = Grid({ QStringLiteral("Name"), QString() }, {});
        TFormClipboard none(options, false);
        none.PrepareStringGrid(empty.get());
        EXPECT_EQ(none.Page(), TFormClipboard::pgNoData);
        ExpectButtons(none, { false, false, false, false, "Close" });

        auto m = Grid({ QString(), QStringLiteral("Hours") },
            { { QStringLiteral("Marek"), QStringLiteral("12:30") },
                { QStringLiteral("Ivo"), QStringLiteral(" 8:30") } });
        TFormClipboard w(options, true);
        w.PrepareStringGrid(m.get());
        EXPECT_EQ(w.Page(), TFormClipboard::pgTimeFormat);
        ExpectButtons(w, { true, false, true, true, "Cancel" });
        // The clipboard is preset so the test can show that leaving the first page copies nothing.
        // The copy happens only when pgFinish is reached.
        QApplication::clipboard()->setText(QStringLiteral("before"));
        w.GoOn();
        EXPECT_EQ(w.Page(), TFormClipboard::pgColumnDel);
        EXPECT_EQ(QApplication::clipboard()->text(), QStringLiteral("before"));
        w.Back();
        EXPECT_EQ(w.Page(), TFormClipboard::pgTimeFormat);
        w.GoOn();
        w.GoOn();
        EXPECT_EQ(w.Page(), TFormClipboard::pgFinish);
        ExpectButtons(w, { true, false, true, false, "Close" });
        // The Hours column is converted to decimal. The empty first title still yields its field,
        // giving the leading tab. Every row, the last included, ends in \r\n.
        EXPECT_EQ(QApplication::clipboard()->text(), QStringLiteral("\tHours\r\nMarek\t 12.50\r\nIvo\t  8.50\r\n"));
        EXPECT_EQ(w.findChild<QLabel*>(QStringLiteral("FinishText"))->text(),
            QStringLiteral("Yet your text data are copied into the clipboard.\r\nNow you can use this text in other\r\n"
                           "applications."));
    }

    TEST(Clipboard, DatabaseGridRowsColumnsAndRememberedChoices)
    {
        TClipboardOptions options;
        auto m = Grid(
            { QStringLiteral("Date"), QStringLiteral("Start"), QStringLiteral("Time \u25BC"), QStringLiteral("Text") },
            { { QStringLiteral("02.03.2026"), QStringLiteral("08:00"), QStringLiteral(" 8:30"),
                  QStringLiteral("one\nline") },
                { QStringLiteral("03.03.2026"), QStringLiteral("09:00"), QStringLiteral("12:30"), QStringLiteral("b") },
                { QStringLiteral("04.03.2026"), QStringLiteral("10:00"), QStringLiteral("-1:15"),
                    QStringLiteral("c\td") } });
        m->setHeaderData(2, Qt::Horizontal, QStringLiteral("Calc"), kFieldNameRole);
        QTableView grid;
        grid.setModel(m.get());
        grid.setSelectionBehavior(QAbstractItemView::SelectRows);
        grid.setSelectionMode(QAbstractItemView::MultiSelection);
        // Rows 2 and 0 are selected, in that order. The first export lists 02.03 before 04.03 and
        // leaves out 03.03, so the output follows grid order rather than selection order.
        grid.selectRow(2);
        grid.selectRow(0);
        {
            TFormClipboard w(options, true, &grid);
            w.PrepareDBGrid(&grid, true, false);
            EXPECT_EQ(w.Page(), TFormClipboard::pgTimeFormat);
            ExpectButtons(w, { true, false, true, true, "Cancel" });
            w.GoOn();
            auto* list = w.findChild<QListWidget*>(QStringLiteral("ColumnList"));
            ASSERT_EQ(list->count(), 4);
            // The header "Time ▼" appears in the list as plain "Time".
            EXPECT_EQ(list->item(2)->text(), QStringLiteral("Time"));
            w.show();
            // HL_BIN_DIR is pasted in as a string literal, and mkpath creates the screenshots
            // folder if it is missing.
            const QString folder = QStringLiteral(HL_BIN_DIR "/../screenshots");
            ASSERT_TRUE(QDir().mkpath(folder));
            EXPECT_TRUE(w.grab().toImage().save(folder + QStringLiteral("/clipboard_columns.png")));
            w.GoOn();
            w.GoOn();
            const QString text = QApplication::clipboard()->text();
            // A newline or tab inside a cell is exported as a space, so each record stays on one
            // line with four fields. For example, "one\nline" becomes "one line" and "c\td"
            // becomes "c d".
            EXPECT_EQ(PythonRows(text),
                (QList<QStringList> { { "Date", "Start", "Time", "Text" },
                    { "02.03.2026", "08:00", "  8.50", "one line" }, { "04.03.2026", "10:00", " -1.25", "c d" } }));
        }
        {
            TFormClipboard w(options, false, &grid);
            w.PrepareDBGrid(&grid, false, true);
            EXPECT_EQ(w.Page(), TFormClipboard::pgColSelect);
            auto* list = w.findChild<QListWidget*>(QStringLiteral("ColumnList"));
            // Unchecking Start and Text leaves only Date and Time to export.
            list->item(3)->setCheckState(Qt::Unchecked);
            list->item(1)->setCheckState(Qt::Unchecked);
            // Picking the "Semilicon" radio button makes ';' the separator. In the expected text a
            // ';' ends every field, the last one included.
            for (QRadioButton* r : w.findChildren<QRadioButton*>())
                if (r->text() == QStringLiteral("Semilicon"))
                    r->click();
            w.GoOn();
            w.GoOn();
            // This export keeps the times as they are (" 8:30") and includes all three rows,
            // whatever the selection.
            EXPECT_EQ(QApplication::clipboard()->text(),
                QStringLiteral("Date;Time;\r\n02.03.2026; 8:30;\r\n03.03.2026;12:30;\r\n04.03.2026;-1:15;\r\n"));
        }
        EXPECT_EQ(options.Separator, 2);
        // A new wizard on the same options restores the column checks from the previous run.
        TFormClipboard again(options, false, &grid);
        again.PrepareDBGrid(&grid, false, true);
        auto* list = again.findChild<QListWidget*>(QStringLiteral("ColumnList"));
        EXPECT_EQ(list->item(1)->checkState(), Qt::Unchecked);
        EXPECT_EQ(list->item(2)->checkState(), Qt::Checked);
        EXPECT_EQ(list->item(3)->checkState(), Qt::Unchecked);
    }

    TEST(Clipboard, TreeLayoutsLeaveOutCollapsedFolders)
    {
        QTreeWidget tree;
        // The helper adds a child item that carries its id in kIdRole and its folder flag in
        // kGroupRole.
        auto node = [](QTreeWidgetItem* parent, const QString& name, int id, bool group) {
            auto* i = new QTreeWidgetItem(parent, { name });
            i->setData(0, TCostTreeView::kIdRole, id);
            i->setData(0, TCostTreeView::kGroupRole, group);
            return i;
        };
        auto* top = new QTreeWidgetItem(&tree, { QStringLiteral("Book") });
        top->setData(0, TCostTreeView::kGroupRole, true);
        auto* open = node(top, QStringLiteral("Open"), 1, true);
        auto* closed = node(top, QStringLiteral("Closed"), 2, true);
        node(open, QStringLiteral("A"), 10, false);
        node(closed, QStringLiteral("Hidden"), 11, false);
        node(top, QStringLiteral("B"), 12, false);
        // Only Book and Open are expanded, so Hidden, which sits under the collapsed Closed
        // folder, must be missing from every layout.
        tree.expandItem(top);
        tree.expandItem(open);
        // Layout 0 lists only the visible leaf names, B before A. Layouts 2 and 3 list a level's
        // leaves before its folders, write each folder as "/" plus its group path, and indent its
        // contents with a tab. The two differ only in the tab before top-level B. The collapsed
        // folder G2 is still listed, without its child. No line break follows the last line.
        const std::pair<int, QString> cases[] = {
            { 0, QStringLiteral("B\r\nA") },
            { 2, QStringLiteral("\tB\r\n/G1\r\n\tA\r\n/G2") },
            { 3, QStringLiteral("B\r\n/G1\r\n\tA\r\n/G2") },
        };
        for (const auto& [layout, expected] : cases) {
            SCOPED_TRACE(layout);
            TClipboardOptions options;
            options.Layout = layout;
            TFormClipboard w(options, false, &tree);
            // The first function maps a cost id to its path and the second maps a group id to its
            // path. Only the group paths appear in the expected text.
            w.SetPaths([](int id) { return QStringLiteral("C%1").arg(id); },
                [](int id) { return QStringLiteral("G%1").arg(id); });
            w.PrepareTreeView(&tree);
            EXPECT_EQ(w.Page(), TFormClipboard::pgCostUnit);
            w.GoOn();
            // Layout 0 goes straight from pgCostUnit to pgFinish; the other layouts pass through
            // pgColumnDel.
            if (layout != 0) {
                EXPECT_EQ(w.Page(), TFormClipboard::pgColumnDel);
                w.GoOn();
            }
            EXPECT_EQ(w.Page(), TFormClipboard::pgFinish);
            EXPECT_EQ(QApplication::clipboard()->text(), expected);
        }
    }

    TEST(Clipboard, PictureIsCopiedBeforeTheWizardShows)
    {
        QLabel box(QStringLiteral("picture"));
        box.resize(320, 180);
        TClipboardOptions options;
        TFormClipboard w(options, false, &box);
        // The picture is copied while the wizard is being prepared. The wizard opens directly on
        // pgFinish, with Back and GoOn hidden but enabled.
        w.PreparePaintBox(&box);
        EXPECT_EQ(w.Page(), TFormClipboard::pgFinish);
        ExpectButtons(w, { false, true, false, true, "Close" });
        // The copied image has the label's size, 320 × 180.
        EXPECT_EQ(QApplication::clipboard()->image().size(), box.size());
        QStringList topics;
        // The handler records the help topic named by the current page, collected across three
        // wizards into one list.
        w.SetHelpHandler([&topics](const QString& t) { topics << t; });
        Button(w, "HelpButton")->click();

        auto m = Grid({ QString(), QStringLiteral("Hours") }, { { QStringLiteral("a"), QStringLiteral("1:00") } });
        TFormClipboard text(options, false);
        text.SetHelpHandler([&topics](const QString& t) { topics << t; });
        text.PrepareStringGrid(m.get());
        // Help is clicked on each of the three text-export pages, and the tail of the loop calls
        // GoOn once more on pgFinish. Five clicks in total record four topics, so at least one
        // click records none.
        for (int i = 0; i < 3; ++i) {
            Button(text, "HelpButton")->click();
            text.GoOn();
        }
        auto empty = Grid({ QString(), QString() }, {});
        TFormClipboard none(options, false);
        none.SetHelpHandler([&topics](const QString& t) { topics << t; });
        none.PrepareStringGrid(empty.get());
        Button(none, "HelpButton")->click();
        EXPECT_EQ(
            topics, (QStringList { "cb_agenda.htm", "cb_formzeit.htm", "cb_Kostenstellen.htm", "cb_finish.htm" }));
    }

} // namespace
} // namespace hl::test

#include "desktop/app/clipboardwiring.h"
#include "desktop/pages/journalpage.h"
#include "desktop/views/calendarprint.h"
#include "formmain_fixture.h"

#include <QAction>

namespace hl::test {
namespace {

    TEST(Clipboard, MainWindowCopyItemsReachTheWizard)
    {
        TMainFixture f;
        TFormMain& m = f.Create();
        m.SetUser(QStringLiteral("SERVICE"), kAllRights, 1, true);
        TClipboardOptions options;
        WireClipboard(m, f.Demo.Stores(), options);
        // Going through the ternary makes a missing calendar menu fail the assertion instead of
        // being dereferenced.
        ASSERT_NE(m.CalendarMenu() ? m.CalendarMenu()->CopyAction() : nullptr, nullptr);
        EXPECT_TRUE(m.CalendarMenu()->CopyAction()->isEnabled());
        ASSERT_NE(m.JournalPage(), nullptr);
        // The journal grid names its duration column for the decimal export.
        EXPECT_EQ(m.JournalPage()->Grid()->model()->headerData(3, Qt::Horizontal, kFieldNameRole).toString(),
            QStringLiteral("Calc"));
    }

} // namespace
} // namespace hl::test
