/*
 * Checks how a rights mask shapes the main window. RightsViewFor and PageButtonsFor are tested as
 * plain functions first. Then a real window from TMainFixture is tested after SetUser. ExpectedFor
 * derives the expected pages, enabled commands and journal and expense all-persons flags from bit
 * numbers of the key. KeyCases feeds it no rights, all rights and every single bit, so each bit is
 * checked on its own. Further tests check that New and Modify follow the active page, and that a
 * command stays disabled until SetCommandHandler gives it a handler.
 */
#include "core/rights.h"
#include "desktop/mainwindow/formmain_rights.h"
#include "formmain_fixture.h"

#include <QAction>
#include <QTabWidget>

#include <gtest/gtest.h>

#include <set>

namespace hl::test {
namespace {

    using C = TMainCommand;

    // What a user with the given rights finds, written down from the rights list
    // of the user editor rather than from the window's code.
    struct TExpected {
        // The journal page is always expected; other pages join by bit.
        std::set<TMainPage> Pages;
        std::set<C> Enabled; // among the rights-bound commands below
        bool JournalAll = false;
        bool ExpenseAll = false;
    };

    // The commands whose enabled state is compared with Enabled; NewEntry and ModifyEntry are
    // checked separately because they follow the page, not these bits.
    const C kRightsBound[] = { C::Settings, C::Reorganize, C::Export, C::Import, C::Planning, C::Print, C::PrintSetup };

    TExpected ExpectedFor(std::uint32_t key)
    {
        TExpected e;
        e.Pages.insert(pgJournal);
        // bit(n) tests bit n of the key, e.g. key 0x5 sets bits 0 and 2, so the cost centre and
        // calendar pages are expected besides the journal.
        const auto bit = [key](int n) { return ((key >> n) & 1u) != 0; };
        const std::pair<int, TMainPage> pages[] = { { 0, pgCostCenter }, { 1, pgPersonnel }, { 2, pgCalendar },
            { 3, pgUser }, { 15, pgCategory }, { 16, pgWorkingHours }, { 22, pgExpenses } };
        for (const auto& [n, page] : pages)
            if (bit(n))
                e.Pages.insert(page);
        // One bit grants two commands at once.
        if (bit(7))
            e.Enabled.insert({ C::Settings, C::Reorganize });
        if (bit(9))
            e.Enabled.insert(C::Export);
        if (bit(10))
            e.Enabled.insert(C::Import);
        if (bit(17))
            e.Enabled.insert(C::Planning);
        // This bit works in reverse: when set it removes Print and PrintSetup, so key 0 expects
        // printing enabled and key 1u << 18 expects it disabled.
        if (!bit(18))
            e.Enabled.insert({ C::Print, C::PrintSetup });
        e.JournalAll = bit(4);
        e.ExpenseAll = bit(23);
        return e;
    }

    std::vector<std::uint32_t> KeyCases()
    {
        // Zero, all rights and the 27 single-bit keys for bits 0 to 26, making 29 keys in all.
        std::vector<std::uint32_t> keys { 0u, kAllRights };
        for (int n = 0; n < 27; ++n)
            keys.push_back(1u << n);
        return keys;
    }

    TEST(Rights, KnownMasks)
    {
        // With the category setting on and debug mode off, an empty key leaves only the journal
        // page and still allows printing.
        const TRightsView none = RightsViewFor(0, true, false);
        for (int p = 0; p < kMainPageCount; ++p)
            EXPECT_EQ(none.PageVisible[p], p == pgJournal) << p;
        EXPECT_TRUE(none.Print);
        EXPECT_FALSE(none.Export || none.Import || none.Settings || none.Planning);

        const TRightsView all = RightsViewFor(kAllRights, true, false);
        for (int p = 0; p < kMainPageCount; ++p)
            EXPECT_EQ(all.PageVisible[p], p != pgAuditTrail) << p;
        EXPECT_TRUE(all.Print && all.Export && all.Import && all.Settings && all.Planning);

        // Categories need the setting as well; the audit trail only the debug mode.
        EXPECT_FALSE(RightsViewFor(kAllRights, false, false).PageVisible[pgCategory]);
        // Debug mode shows the audit trail even with no rights at all.
        EXPECT_TRUE(RightsViewFor(0, false, true).PageVisible[pgAuditTrail]);
    }

    TEST(Rights, PageButtons)
    {
        struct Case {
            TMainPage Page;
            std::uint32_t Key;
            bool New;
            bool Modify;
        };
        const std::uint32_t all = kAllRights;
        // Journal, user and category pages allow both buttons with no rights. On personnel, bit 13
        // gives only Modify and bit 14 only New, and on expenses bit 24 gives both.
        const Case cases[] = {
            { pgJournal, 0, true, true },
            { pgUser, 0, true, true },
            { pgCategory, 0, true, true },
            { pgCalendar, all, true, false },
            { pgWorkingHours, all, false, false },
            { pgPersonnel, 0, false, false },
            { pgPersonnel, 1u << 13, false, true },
            { pgPersonnel, 1u << 14, true, false },
            { pgExpenses, 0, false, false },
            { pgExpenses, 1u << 24, true, true },
        };
        for (const auto& c : cases) {
            SCOPED_TRACE(::testing::Message() << "page " << c.Page << " key " << c.Key);
            const TPageButtons b = PageButtonsFor(c.Page, c.Key, false);
            // Every page listed here sets its buttons; only the audit trail leaves them Unchanged.
            EXPECT_EQ(b.Rule, TButtonRule::Set);
            EXPECT_EQ(b.New, c.New);
            EXPECT_EQ(b.Modify, c.Modify);
        }
        // The cost page needs a tree node as well as the right.
        EXPECT_FALSE(PageButtonsFor(pgCostCenter, all, false).New);
        // With a tree node present, bit 12 gives New and bit 11 Modify on the cost page.
        EXPECT_TRUE(PageButtonsFor(pgCostCenter, 1u << 12, true).New);
        EXPECT_FALSE(PageButtonsFor(pgCostCenter, 1u << 12, true).Modify);
        EXPECT_TRUE(PageButtonsFor(pgCostCenter, 1u << 11, true).Modify);
        EXPECT_EQ(PageButtonsFor(pgAuditTrail, all, true).Rule, TButtonRule::Unchanged);
    }

    // The real window: pages, View items and rights-bound commands for no rights,
    // all rights and each single right.
    TEST(Rights, WindowFollowsTheRights)
    {
        TMainFixture f;
        // The category setting is on, so the Category page depends only on bit 15.
        f.Demo.Stores().Settings().UseWorkCat = true;
        for (const std::uint32_t key : KeyCases()) {
            SCOPED_TRACE(::testing::Message() << "KeyBit " << key);
            TFormMain& m = f.Create();
            m.SetUser(QStringLiteral("TEST"), key, 2, true);
            const TExpected e = ExpectedFor(key);
            for (int p = 0; p < kMainPageCount; ++p) {
                const auto page = static_cast<TMainPage>(p);
                const bool visible = e.Pages.count(page) > 0;
                EXPECT_EQ(m.Pages()->isTabVisible(p), visible) << "page " << p;
                QAction* view = m.ViewAction(page);
                // The View items of these three pages are hidden with their page. The other items
                // are only disabled, and the journal's is exempt because its page is always
                // present.
                if (page == pgCategory || page == pgExpenses || page == pgAuditTrail)
                    EXPECT_EQ(view->isVisible(), visible) << "view item " << p;
                else
                    EXPECT_TRUE(view->isEnabled() == visible || page == pgJournal) << "view item " << p;
            }
            for (C c : kRightsBound)
                EXPECT_EQ(m.Action(c)->isEnabled(), e.Enabled.count(c) > 0) << m.Action(c)->text().toStdString();
            // Bits 4 and 23 reach the journal store rather than the window.
            EXPECT_EQ(f.Demo.Stores().Journal().JournalAllPersons(), e.JournalAll);
            EXPECT_EQ(f.Demo.Stores().Journal().SpesenAllPersons(), e.ExpenseAll);
            // Bits 20, 21 and 19 map one to one onto these window flags.
            EXPECT_EQ(m.AnalyseOne(), ((key >> 20) & 1u) != 0);
            EXPECT_EQ(m.PrintExpOne(), ((key >> 21) & 1u) != 0);
            EXPECT_EQ(m.CalendarOne(), ((key >> 19) & 1u) != 0);
            // The first page is the calendar when the user may see it.
            EXPECT_EQ(m.ActivePage(), e.Pages.count(pgCalendar) ? pgCalendar : pgJournal);
            // New and Modify on the journal page need no right.
            m.ViewAction(pgJournal)->trigger();
            EXPECT_TRUE(m.Action(C::NewEntry)->isEnabled());
            EXPECT_TRUE(m.Action(C::ModifyEntry)->isEnabled());
        }
    }

    // New and Modify follow the active page: the buttons of the tool bar and the
    // menu items are one action each.
    TEST(Rights, NewAndModifyFollowTheActivePage)
    {
        TMainFixture f;
        f.Demo.Stores().Settings().UseWorkCat = true;
        TFormMain& m = f.Create();
        m.SetUser(QStringLiteral("SERVICE"), kAllRights, 1, true);
        struct Case {
            TMainPage Page;
            bool New;
            bool Modify;
        };
        // Calendar offers New but not Modify. Working hours and the cost centre offer neither,
        // matching PageButtonsFor on the cost page without a tree node.
        const Case cases[] = {
            { pgJournal, true, true },
            { pgCalendar, true, false },
            { pgWorkingHours, false, false },
            { pgPersonnel, true, true },
            { pgExpenses, true, true },
            { pgUser, true, true },
            { pgCategory, true, true },
            { pgCostCenter, false, false },
        };
        for (const auto& c : cases) {
            SCOPED_TRACE(c.Page);
            m.ViewAction(c.Page)->trigger();
            EXPECT_EQ(m.ActivePage(), c.Page);
            EXPECT_TRUE(m.ViewAction(c.Page)->isChecked());
            EXPECT_EQ(m.Action(C::NewEntry)->isEnabled(), c.New);
            EXPECT_EQ(m.Action(C::ModifyEntry)->isEnabled(), c.Modify);
            // NewFolder stays disabled on every one of these pages.
            EXPECT_FALSE(m.Action(C::NewFolder)->isEnabled());
        }
        // Without the personnel rights the page shows but offers neither.
        m.SetUser(QStringLiteral("SERVICE"), kAllRights & ~((1u << 13) | (1u << 14)), 1, false);
        m.ViewAction(pgPersonnel)->trigger();
        EXPECT_FALSE(m.Action(C::NewEntry)->isEnabled());
        EXPECT_FALSE(m.Action(C::ModifyEntry)->isEnabled());
    }

    // A command whose window is not there yet stays disabled whatever the rights.
    TEST(Rights, CommandsWithoutTheirWindowStayDisabled)
    {
        TMainFixture f;
        // The window is created with false here, and every command listed below is expected
        // disabled even with all rights.
        TFormMain& m = f.Create(false);
        m.SetUser(QStringLiteral("SERVICE"), kAllRights, 1, true);
        for (C c : { C::Export, C::Import, C::Print, C::Settings, C::Planning, C::Search, C::About, C::Reorganize })
            EXPECT_FALSE(m.Action(c)->isEnabled()) << m.Action(c)->text().toStdString();
        // A handler alone enables Export; the rights are not touched again.
        m.SetCommandHandler(C::Export, [] {});
        EXPECT_TRUE(m.Action(C::Export)->isEnabled());
    }

} // namespace
} // namespace hl::test
