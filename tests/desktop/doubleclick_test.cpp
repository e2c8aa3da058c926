// A double-click on a grid row opens its editor only where the command
// Modify would: the rights that disable Modify disable the double-click too.

#include "core/datastores.h"
#include "core/rights.h"
#include "desktop/mainwindow/formmain.h"
#include "desktop/pages/journalpage.h"
#include "desktop/pages/listpages.h"
#include "formmain_fixture.h"

#include <QAction>
#include <QTableView>
#include <QTest>

#include <cctype>

#include <gtest/gtest.h>

namespace hl::test {
namespace {

    // The person id passed to SetUser; rows whose PersId equals it count as the user's own.
    constexpr int kOwnPerson = 1;

    enum class TWhose { Own, Foreign };

    // Key is the rights mask given to SetUser; Opens says whether the double-click must open
    // exactly one editor.
    struct TCase {
        const char* Name;
        std::uint32_t Key;
        TMainPage Page;
        TWhose Whose;
        bool Opens;
    };

    // Each case clears one right from kAllRights. For example, an own expense without
    // rtExpenseOthers still opens, because that bit only limits other persons' rows.
    const TCase kCases[] = {
        { "expense, all rights", kAllRights, pgExpenses, TWhose::Own, true },
        { "expense without the expense right", kAllRights & ~(1u << rtExpenseEdit), pgExpenses, TWhose::Own, false },
        { "foreign expense, all rights", kAllRights, pgExpenses, TWhose::Foreign, true },
        { "foreign expense without the right for others", kAllRights & ~(1u << rtExpenseOthers), pgExpenses,
            TWhose::Foreign, false },
        { "own expense without the right for others", kAllRights & ~(1u << rtExpenseOthers), pgExpenses, TWhose::Own,
            true },
        { "person, all rights", kAllRights, pgPersonnel, TWhose::Own, true },
        { "person without the right to change persons", kAllRights & ~(1u << rtChangePers), pgPersonnel, TWhose::Own,
            false },
        { "journal, all rights", kAllRights, pgJournal, TWhose::Foreign, true },
        { "foreign journal entry without the right", kAllRights & ~(1u << rtChangeAll), pgJournal, TWhose::Foreign,
            false },
        { "user, all rights", kAllRights, pgUser, TWhose::Own, true },
        { "category, all rights", kAllRights, pgCategory, TWhose::Own, true },
    };

    class DoubleClick : public ::testing::TestWithParam<TCase> {
    protected:
        // The grid's row of the page whose person is (or is not) the user's.
        static int RowOf(TFormMain& m, TDataStores& stores, TMainPage page, TWhose whose)
        {
            // True when the row's ownership matches whose: persId 1 with Own matches, and persId 1
            // with Foreign does not.
            const auto matches = [whose](int persId) { return (persId == kOwnPerson) == (whose == TWhose::Own); };
            if (page == pgExpenses) {
                const auto& rows = stores.Journal().ExpenseRows();
                for (size_t i = 0; i < rows.size(); ++i)
                    if (matches(rows[i].PersId))
                        return static_cast<int>(i);
                return -1;
            }
            if (page == pgJournal) {
                const auto& rows = stores.Journal().JournalRows();
                for (size_t i = 0; i < rows.size(); ++i)
                    if (matches(rows[i].PersId))
                        return static_cast<int>(i);
                return -1;
            }
            // The remaining pages take their first row whatever whose says, and return -1 on an
            // empty grid.
            QTableView* grid = Grid(m, page);
            return grid->model()->rowCount() > 0 ? 0 : -1;
        }
        static QTableView* Grid(TFormMain& m, TMainPage page)
        {
            switch (page) {
            case pgExpenses:
                return m.ExpensePage()->Grid();
            case pgJournal:
                return m.JournalPage()->Grid();
            case pgPersonnel:
                return m.PersonnelList()->Grid();
            case pgUser:
                return m.UserPage()->Grid();
            // pgCategory and any other page fall through to the category grid.
            default:
                return m.CategoryPage()->Grid();
            }
        }
    };

    TEST_P(DoubleClick, OpensOnlyWhereModifyWould)
    {
        const TCase& c = GetParam();
        TMainFixture f;
        f.Demo.Stores().Settings().UseWorkCat = true;
        TFormMain& m = f.Create();
        m.SetUser(QStringLiteral("SERVICE"), c.Key, kOwnPerson, true);
        // Counts the expense and list hook calls; journal rows have no hook here and are counted
        // through f.Editor.Mutated instead.
        int opened = 0;
        m.ExpensePage()->SetModifyHandler([&](const TExpenseRow&) { ++opened; });
        for (TListPage* list : { static_cast<TListPage*>(m.PersonnelList()), static_cast<TListPage*>(m.UserPage()),
                 static_cast<TListPage*>(m.CategoryPage()) })
            list->SetOpenHandler([&](int) { ++opened; });
        // Reloaded after SetUser; RowOf needs at least one row in these grids.
        m.UserPage()->Reload();
        m.CategoryPage()->Reload();
        m.PersonnelList()->Reload();
        // The window is shown on the journal page and only switched to the case's page once it is
        // exposed.
        m.ActivatePage(pgJournal);
        m.resize(1024, 700);
        m.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&m));
        m.ActivatePage(c.Page);
        ASSERT_EQ(m.ActivePage(), c.Page);

        const int row = RowOf(m, f.Demo.Stores(), c.Page, c.Whose);
        ASSERT_GE(row, 0) << "the demo data has no such row";
        QTableView* grid = Grid(m, c.Page);
        const QModelIndex index = grid->model()->index(row, 0);
        // Scrolling first puts the row's visualRect inside the viewport, so the click point hits
        // the row.
        grid->scrollTo(index);
        const QPoint at = grid->visualRect(index).center();
        // The single click makes the row current before the double-click.
        QTest::mouseClick(grid->viewport(), Qt::LeftButton, {}, at);
        QTest::mouseDClick(grid->viewport(), Qt::LeftButton, {}, at);
        // Hook calls and journal editor calls are summed, so each case expects 0 or 1 whichever
        // page it is on.
        const int openedByDoubleClick = opened + static_cast<int>(f.Editor.Mutated.size());
        EXPECT_EQ(openedByDoubleClick, c.Opens ? 1 : 0);
        // Modify offered exactly where the double-click opens; F4 and the
        // double-click give one answer.
        if (c.Whose == TWhose::Own || c.Opens) {
            // Skipped only for a foreign row that does not open; in every other case Modify's
            // state must equal Opens.
            EXPECT_EQ(m.Action(TMainCommand::ModifyEntry)->isEnabled(), c.Opens);
        }
    }

    // Test names come from Name with every non-alphanumeric character replaced, so "expense, all
    // rights" becomes expense__all_rights. The unsigned char cast keeps isalnum defined for bytes
    // above 127.
    INSTANTIATE_TEST_SUITE_P(
        Rights, DoubleClick, ::testing::ValuesIn(kCases), [](const ::testing::TestParamInfo<TCase>& info) {
            std::string n;
            for (const char* p = info.param.Name; *p; ++p)
                n += std::isalnum(static_cast<unsigned char>(*p)) ? *p : '_';
            return n;
        });

} // namespace
} // namespace hl::test
