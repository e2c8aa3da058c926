// At the designed size (1024 x 700) what a person reads first is not cut:
// the expense grid's columns hold their texts, and a long cost path shows
// its head (the folder) in the editor's cost-centre field.

#include "core/datastores.h"
#include "core/db.h"
#include "core/encodings.h"
#include "core/rights.h"
#include "desktop/editors/editorparts.h"
#include "desktop/editors/formeditexp.h"
#include "desktop/pages/journalpage.h"
#include "desktop/views/journalgrids.h"
#include "desktop/widgets/formpopupcost.h"
#include "formmain_fixture.h"
#include "support/fakeformmain.h"

#include <QComboBox>
#include <QDialog>
#include <QHeaderView>
#include <QLineEdit>
#include <QPushButton>
#include <QTableView>
#include <QTest>
#include <QTimer>
#include <QVBoxLayout>

#include <gtest/gtest.h>

namespace hl::test {
namespace {

    TEST(DesignedSize, ExpenseColumnsHoldTheirTexts)
    {
        TMainFixture f;
        TProgramSettings& s = f.Demo.Stores().Settings();
        // Both settings are on, so their columns join the grid; ecCalc is asserted visible below.
        s.UseExpCalc = true;
        s.UseExpRefNo = true;
        // A driving expense and a foreign one: the longest calculations.
        TDatabase& db = f.Demo.DM().Db();
        const int day = DateToDayNo(QDate(2026, 3, 17));
        // Lowest positive cost id, so both rows point at an existing cost centre.
        const int cost = db.scalar(QStringLiteral("SELECT MIN(CostId) FROM Cost WHERE CostId > 0"))->toInt();
        db.exec(QStringLiteral("INSERT INTO Expense(ActDate, PersId, CostId, BelegNo, Text, Typ, Amount, Param1, "
                               "Param2, Param3, Param4) VALUES(?, 1, ?, 901, 'Drive', 2, 1234567, 0, 70, 17636.67, "
                               "'miles'), (?, 1, ?, 902, 'Abroad', 3, 9500000, 0, 10000000, 0.95, 'USD')"),
            { day, cost, day, cost });
        TFormMain& m = f.Create();
        m.SetUser(QStringLiteral("SERVICE"), kAllRights, 1, true);
        m.resize(1024, 700);
        m.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&m));
        m.ActivatePage(pgExpenses);
        // Re-reads the expenses so the two new rows reach the grid; processEvents then lets the
        // columns settle.
        f.Demo.Stores().Journal().RefreshSpesen();
        QCoreApplication::processEvents();

        QTableView* grid = m.ExpensePage()->Grid();
        ASSERT_GE(grid->model()->rowCount(), 2);
        ASSERT_FALSE(grid->isColumnHidden(ecCalc));
        // Every visible column except the remark must fit each cell's text in the grid's font.
        for (int c = 0; c < grid->model()->columnCount(); ++c) {
            if (grid->isColumnHidden(c) || c == ecRemark)
                continue;
            SCOPED_TRACE(grid->model()->headerData(c, Qt::Horizontal).toString().toStdString());
            for (int r = 0; r < grid->model()->rowCount(); ++r) {
                const QString text = grid->model()->index(r, c).data().toString();
                EXPECT_LE(grid->fontMetrics().horizontalAdvance(text), grid->columnWidth(c)) << text.toStdString();
            }
        }
        // The remark column still keeps at least 40 pixels.
        EXPECT_GE(grid->columnWidth(ecRemark), 40);
    }

    class TShownEditExp : public TFormEditExp {
    public:
        using TFormEditExp::TFormEditExp;

    protected:
        // A plain show instead of a modal run, so New returns and the test can inspect the open
        // editor.
        void ShowModal() override { show(); }
    };

    TEST(DesignedSize, ALongCostPathShowsItsHead)
    {
        TDemoData demo;
        TDatabase& db = demo.DM().Db();
        // Two nested groups and a cost centre in the inner one make a path too long for the field.
        db.exec(QStringLiteral("INSERT INTO CostGrp (GroupID, GroupName, Parent) VALUES "
                               "(70, 'International Research Programmes', 0), "
                               "(71, 'Laboratory Equipment and Maintenance', 70)"));
        db.exec(QStringLiteral("INSERT INTO Cost (CostId, CostName, Color, GroupID, Attrib) VALUES "
                               "(700, 'Spectrometer calibration and yearly service contract', 255, 71, 0)"));
        TFakeFormMain main;
        TFormPopupCost picker(demo.Stores().CostTree(), demo.Prompt);
        TShownEditExp edit(main, TDesktopContext { demo.Stores(), demo.Prompt, demo.Clock }, picker);
        edit.New();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&edit));
        auto* combo = edit.findChild<QComboBox*>(QStringLiteral("ComboBoxCostPos"));
        ASSERT_NE(combo, nullptr);
        // The combo items carry the cost id as their data.
        const int item = combo->findData(700);
        ASSERT_GE(item, 0);
        combo->setCurrentIndex(item);
        // Lets the combo finish handling the new item before its line edit is read.
        QCoreApplication::processEvents();
        const QString path = combo->currentText();
        ASSERT_TRUE(path.startsWith(QStringLiteral("International Research Programmes")));
        QLineEdit* line = combo->lineEdit();
        ASSERT_GT(line->fontMetrics().horizontalAdvance(path), line->width()) << "the path must not fit";
        // The head is in view: the caret stands at the start, at the left edge.
        EXPECT_EQ(line->cursorPosition(), 0);
        // A caret left of the width of the first three characters means the text is not scrolled.
        EXPECT_LT(line->inputMethodQuery(Qt::ImCursorRectangle).toRect().left(),
            line->fontMetrics().horizontalAdvance(QStringLiteral("Int")));
        EXPECT_EQ(combo->toolTip(), path);
    }

    // A dialog shown for the first time is centred on the main window like
    // every later time: its size is known before it is placed.
    TEST(DesignedSize, ADialogOpensCentredTheFirstTime)
    {
        QWidget mainWindow;
        mainWindow.setGeometry(100, 100, 1000, 700);
        mainWindow.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&mainWindow));
        QDialog dialog(&mainWindow);
        auto* layout = new QVBoxLayout(&dialog);
        auto* field = new QLineEdit(&dialog);
        field->setMinimumWidth(300);
        layout->addWidget(field);
        auto* button = new QPushButton(QStringLiteral("Ok"), &dialog);
        layout->addWidget(button);
        QObject::connect(button, &QPushButton::clicked, &dialog, &QDialog::accept);
        QPoint centre;
        // Runs once the dialog's event loop has started, records where the dialog was placed and
        // then ends it.
        QTimer::singleShot(0, &dialog, [&] {
            centre = dialog.geometry().center();
            dialog.accept();
        });
        ExecCentredOn(dialog, &mainWindow);
        const QPoint expected = mainWindow.frameGeometry().center();
        // Allows up to 4 pixels between the two centres.
        EXPECT_LE((centre - expected).manhattanLength(), 4) << centre.x() << "," << centre.y();
    }

} // namespace
} // namespace hl::test
