/*
 * Drives the category editor through its widgets against the demo database. SetUp adds categories
 * Alpha (50, AL) and Beta (51, BE), rebuilds the category order and opens the editor with a
 * callback that counts work-category refreshes. Each test opens a category with Mutate(name, short
 * text, id) or New and clicks a button. It then checks the Cat and Journal tables, the prompt log,
 * main.DateCalls and the outbox.
 */
#include "desktop/editors/formeditwork.h"

#include "core/journal_texts.h"
#include "mdeditor_fixture.h"

#include <QLineEdit>
#include <QPushButton>

#include <memory>

namespace hl {
namespace {

    using test::Child;
    using test::Click;

    class FormEditWorkTest : public test::EditorTest {
    protected:
        void SetUp() override
        {
            EditorTest::SetUp();
            // Lowest person and cost ids, used by every added entry and in the expected question
            // text.
            persId = Count(QStringLiteral("SELECT MIN(PersID) FROM Pers"));
            costId = Count(QStringLiteral("SELECT MIN(CostId) FROM Cost"));
            Exec(QStringLiteral(
                "INSERT INTO Cat(CatId, CatText, ShortText, SyncID) VALUES(50, 'Alpha', 'AL', 'sid-a')"));
            Exec(
                QStringLiteral("INSERT INTO Cat(CatId, CatText, ShortText, SyncID) VALUES(51, 'Beta', 'BE', 'sid-b')"));
            // Rebuilt so the master store knows the two inserted categories.
            demo.Stores().Master().SetCatOrder();
            const TDesktopContext context { demo.Stores(), demo.Prompt, demo.Clock };
            edit = std::make_unique<test::TOpen<TFormEditWork>>(main, context);
            // Counts the editor's requests to refresh the work categories; the shift test expects
            // exactly one.
            edit->SetRefreshWorkCat([this] { ++workCatRefreshs; });
        }
        // Adds n entries for one category on consecutive days from 40000, named "entry 0", "entry
        // 1" and so on.
        void AddEntries(int catId, int n)
        {
            for (int i = 0; i < n; ++i)
                demo.DM().Db().exec(
                    QStringLiteral("INSERT INTO Journal(ActDate, StartTime, PersId, CostId, EndTime, "
                                   "Time100Min, Text, CatId) VALUES(?, 80000, ?, ?, 90000, 10000, ?, ?)"),
                    { 40000 + i, persId, costId, QStringLiteral("entry %1").arg(i), catId });
        }
        int Entries(int catId)
        {
            return Count(QStringLiteral("SELECT COUNT(*) FROM Journal WHERE CatId = %1").arg(catId));
        }
        // The argument is appended as SQL after WHERE.
        int Cats(const QString& where) { return Count(QStringLiteral("SELECT COUNT(*) FROM Cat WHERE ") + where); }
        QLineEdit* Name() { return Child<QLineEdit>(edit.get(), "EditName"); }
        QLineEdit* Short() { return Child<QLineEdit>(edit.get(), "EditShort"); }

        std::unique_ptr<test::TOpen<TFormEditWork>> edit;
        int persId = 0;
        int costId = 0;
        int workCatRefreshs = 0;
    };

    // One deletion case: the answers in order, entries left in category 50, whether the category
    // stays, the number of questions and whether the editor stays open.
    struct TLoopCase {
        const char* Name;
        std::vector<TPromptAnswer> Answers;
        int EntriesLeft;
        bool CatKept;
        int Questions;
        bool StaysOpen;
    };

    TEST_P(FormEditWorkTest, DeleteAsksForEachEntry)
    {
        // With two entries, All answers both after one question. A No keeps one entry and the
        // category. Abort after one Yes leaves one entry, keeps the category and leaves the editor
        // open.
        const std::vector<TLoopCase> cases {
            { "yes yes", { TPromptAnswer::Yes, TPromptAnswer::Yes }, 0, false, 2, false },
            { "yes no", { TPromptAnswer::Yes, TPromptAnswer::No }, 1, true, 2, false },
            { "all", { TPromptAnswer::All }, 0, false, 1, false },
            { "yes abort", { TPromptAnswer::Yes, TPromptAnswer::Abort }, 1, true, 2, true },
        };
        for (const TLoopCase& c : cases) {
            SCOPED_TRACE(c.Name);
            // Each case resets category 50 with two entries; INSERT OR IGNORE re-creates it after
            // a case that deleted it.
            Exec(QStringLiteral("DELETE FROM Journal WHERE CatId = 50"));
            Exec(QStringLiteral(
                "INSERT OR IGNORE INTO Cat(CatId, CatText, ShortText, SyncID) VALUES(50, 'Alpha', 'AL', 'sid-a')"));
            demo.Stores().Master().SetCatOrder();
            AddEntries(50, 2);
            outbox.Sent.clear();
            demo.Prompt.Questions.clear();
            demo.Prompt.Messages.clear();
            demo.Prompt.Answers.assign(c.Answers.begin(), c.Answers.end());
            edit->Mutate(QStringLiteral("Alpha"), QStringLiteral("AL"), 50);
            Click(edit.get(), "ButtonDel");
            EXPECT_EQ(Entries(50), c.EntriesLeft);
            EXPECT_EQ(Cats(QStringLiteral("CatId = 50")), c.CatKept ? 1 : 0);
            ASSERT_EQ(demo.Prompt.Questions.size(), c.Questions);
            // The question names the entry text, its date and the person's name from the master
            // store.
            EXPECT_EQ(demo.Prompt.Questions.first(),
                QStringLiteral("Shall the entry \"entry 0\" at %1 from ").arg(jr::DateToStr(40000))
                    + demo.Stores().Master().PersName().value(persId) + QStringLiteral(" to be deleted?"));
            EXPECT_EQ(Sent(soDeleteJournal), Expected(2 - c.EntriesLeft));
            EXPECT_EQ(Sent(soDeleteCat), Expected(c.CatKept ? 0 : 1));
            // The not-deleted message is expected only for a kept category after a run that was
            // not aborted.
            if (c.CatKept && !c.StaysOpen) {
                EXPECT_EQ(demo.Prompt.Messages,
                    QStringList { "The category \"Alpha\" was not deleted: it stays with the entry kept." });
            }
            EXPECT_EQ(edit->isVisible(), c.StaysOpen);
            edit->hide();
        }
    }

    TEST_P(FormEditWorkTest, ShortTextOfAnotherCategoryIsRefused)
    {
        edit->Mutate(QStringLiteral("Alpha"), QStringLiteral("AL"), 50);
        // BE belongs to category 51, so Ok is refused with a message and the editor stays open.
        Short()->setText(QStringLiteral("BE"));
        Click(edit.get(), "ButtonOk");
        EXPECT_EQ(demo.Prompt.Messages, QStringList { QStringLiteral("The short cut BE is already in use") });
        EXPECT_TRUE(edit->isVisible());

        // Its own short text is no clash; a new name is written.
        Short()->setText(QStringLiteral("AL"));
        Name()->setText(QStringLiteral("Alpha 2"));
        Click(edit.get(), "ButtonOk");
        EXPECT_FALSE(edit->isVisible());
        EXPECT_EQ(Cats(QStringLiteral("CatId = 50 AND CatText = 'Alpha 2'")), 1);
        // The short text is unchanged here, so no date refresh reaches the main window.
        EXPECT_EQ(main.DateCalls, 0);
        EXPECT_EQ(Sent(soInsertOrUpdateCat), Expected(1));
    }

    TEST_P(FormEditWorkTest, ShortTextChangeRedrawsThePeriodOnce)
    {
        edit->Mutate(QStringLiteral("Alpha"), QStringLiteral("AL"), 50);
        Short()->setText(QStringLiteral("AX"));
        Click(edit.get(), "ButtonOk");
        // Changing the short text calls the main window's date refresh exactly once.
        EXPECT_EQ(main.DateCalls, 1);
        EXPECT_EQ(Cats(QStringLiteral("CatId = 50 AND ShortText = 'AX'")), 1);
    }

    TEST_P(FormEditWorkTest, OkWithoutChangeWritesNothing)
    {
        // Ok with the loaded values unchanged must add no audit row and send nothing.
        const int audits = Count(QStringLiteral("SELECT COUNT(*) FROM AuditTrail"));
        edit->Mutate(QStringLiteral("Alpha"), QStringLiteral("AL"), 50);
        Click(edit.get(), "ButtonOk");
        EXPECT_FALSE(edit->isVisible());
        EXPECT_EQ(Count(QStringLiteral("SELECT COUNT(*) FROM AuditTrail")), audits);
        EXPECT_TRUE(outbox.Sent.isEmpty());
    }

    // A category needs a name and a short name, new or changed: Ok with
    // either empty keeps the dialog open on that field and writes nothing.
    TEST_P(FormEditWorkTest, EmptyNameOrShortNameIsRefused)
    {
        struct Case {
            const char* Name;
            const char* Short;
            const char* Focused;
        };
        // Blank text counts as empty; when both fields are empty, the name is reported and focused
        // first.
        const Case cases[] = {
            { "", "", "EditName" },
            { "", "GA", "EditName" },
            { "  ", "GA", "EditName" },
            { "Gamma", "", "EditShort" },
            { "Gamma", " ", "EditShort" },
        };
        // Each case runs for a new category and for a change of Alpha, which must stay as stored.
        for (const bool modify : { false, true }) {
            for (const Case& c : cases) {
                SCOPED_TRACE(std::string(modify ? "modify " : "new ") + c.Name + "/" + c.Short);
                const int cats = Count(QStringLiteral("SELECT COUNT(*) FROM Cat"));
                if (modify)
                    edit->Mutate(QStringLiteral("Alpha"), QStringLiteral("AL"), 50);
                else
                    edit->New();
                // Activated so the focus check below sees the widget the editor focused.
                edit->activateWindow();
                Name()->setText(QString::fromLatin1(c.Name));
                Short()->setText(QString::fromLatin1(c.Short));
                demo.Prompt.Messages.clear();
                Click(edit.get(), "ButtonOk");
                EXPECT_TRUE(edit->isVisible());
                EXPECT_EQ(demo.Prompt.Messages,
                    QStringList { QByteArray(c.Focused) == "EditName" ? "The category needs a name!"
                                                                      : "The category needs a short cut!" });
                EXPECT_EQ(Count(QStringLiteral("SELECT COUNT(*) FROM Cat")), cats);
                EXPECT_EQ(Cats(QStringLiteral("CatId = 50 AND CatText = 'Alpha' AND ShortText = 'AL'")), 1);
                EXPECT_TRUE(outbox.Sent.isEmpty());
                EXPECT_EQ(edit->focusWidget(), Child<QLineEdit>(edit.get(), c.Focused));
                Click(edit.get(), "ButtonCancel");
            }
        }
    }

    TEST_P(FormEditWorkTest, NewCategoryIsWrittenWithFreeId)
    {
        edit->New();
        Name()->setText(QStringLiteral("Gamma"));
        Short()->setText(QStringLiteral("GA"));
        Click(edit.get(), "ButtonOk");
        // Ids 50 and 51 are taken, so the new category gets 52, with a non-empty SyncID.
        EXPECT_EQ(Cats(QStringLiteral("CatId = 52 AND CatText = 'Gamma' AND ShortText = 'GA' AND SyncID <> ''")), 1);
        EXPECT_EQ(Sent(soInsertOrUpdateCat), Expected(1));
    }

    TEST_P(FormEditWorkTest, ShiftDownThenCancelKeepsTheOrder)
    {
        // One entry in category 50 shows that entries follow the category when it is shifted.
        AddEntries(50, 1);
        edit->Mutate(QStringLiteral("Alpha"), QStringLiteral("AL"), 50);
        auto* down = Child<QPushButton>(edit.get(), "btnShiftDown");
        // Category 50 is not last, so it can move down; after one shift it is last and the button
        // is disabled.
        ASSERT_TRUE(down->isEnabled());
        Click(edit.get(), "btnShiftDown");
        EXPECT_FALSE(down->isEnabled());
        // Cancel keeps the shift: ids 50 and 51 traded rows, as their SyncIDs show, the entry now
        // has CatId 51, and the refresh ran once.
        Click(edit.get(), "ButtonCancel");
        EXPECT_EQ(Cats(QStringLiteral("CatId = 51 AND SyncID = 'sid-a'")), 1);
        EXPECT_EQ(Cats(QStringLiteral("CatId = 50 AND SyncID = 'sid-b'")), 1);
        EXPECT_EQ(Entries(51), 1);
        EXPECT_EQ(workCatRefreshs, 1);
    }

    TEST_P(FormEditWorkTest, CategoriesWithoutSyncIdAreDeletedByTheirId)
    {
        // With no SyncID on either category, deleting 50 goes by CatId and keeps 51; nothing is
        // sent.
        Exec(QStringLiteral("UPDATE Cat SET SyncID = NULL WHERE CatId IN (50, 51)"));
        demo.Stores().Master().SetCatOrder();
        edit->Mutate(QStringLiteral("Alpha"), QStringLiteral("AL"), 50);
        Click(edit.get(), "ButtonDel");
        EXPECT_EQ(Cats(QStringLiteral("CatId = 50")), 0);
        EXPECT_EQ(Cats(QStringLiteral("CatId = 51")), 1);
        EXPECT_TRUE(outbox.Sent.isEmpty());
    }

    TEST_P(FormEditWorkTest, StoredNameLongerThanTheLimitStaysWhole)
    {
        // A stored 40-character name is shown whole, and typing at its end adds nothing; the short
        // field keeps only 3 of the 4 typed characters.
        const QString longName(40, QLatin1Char('n'));
        edit->Mutate(longName, QStringLiteral("AL"), 50);
        EXPECT_EQ(Name()->text(), longName);
        Name()->setFocus();
        Name()->end(false);
        QTest::keyClicks(Name(), QStringLiteral("xy"));
        EXPECT_EQ(Name()->text().size(), 40);
        Short()->setFocus();
        QTest::keyClicks(Short(), QStringLiteral("LONG"));
        EXPECT_EQ(Short()->text().size(), 3);
    }

    INSTANTIATE_TEST_SUITE_P(Outbox, FormEditWorkTest, ::testing::Bool());

} // namespace
} // namespace hl
