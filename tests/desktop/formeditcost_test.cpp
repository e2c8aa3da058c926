/*
 * Drives the cost centre editor against a cost tree view built on the demo database, with one test
 * folder, two cost centres in it and one person added in SetUp. Each test opens cost centre 900 by
 * selecting its tree node and calling MutateId, acts through the dialog's named widgets, and then
 * reads back the Cost, Journal and Expense rows, the tree nodes and their images, the prompt's
 * recorded questions and messages, and the outbox. The colour dialog is replaced by a callback
 * that records the colour it is offered and returns the one the test has put in chosen. Every test
 * runs once for each value of the Bool suite parameter.
 */
#include "desktop/editors/formeditcost.h"

#include "core/journal_texts.h"
#include "desktop/views/calendargeometry.h"
#include "desktop/views/costtreeview.h"
#include "mdeditor_fixture.h"

#include <QCheckBox>
#include <QFrame>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

#include <memory>

namespace hl {
namespace {

    using test::Child;
    using test::Click;

    // The folder and the cost centre both have the id 900; FindNode's second argument says whether
    // a folder or a cost centre node is meant.
    constexpr int kFolder = 900;
    constexpr int kCost = 900;
    constexpr int kOther = 901;
    constexpr int kPers = 70;

    class FormEditCostTest : public test::EditorTest {
    protected:
        void SetUp() override
        {
            EditorTest::SetUp();
            // The folder's parent is 0, so it sits at the top of the tree; both cost centres below
            // are placed in it through GroupID 900.
            Exec(QStringLiteral("INSERT INTO CostGrp(GroupID, GroupName, Parent, SyncID) "
                                "VALUES(900, 'Test folder', 0, 'gsid-900')"));
            // Only this row has an address, and it is not typed anywhere in the dialog, so
            // StoredAddressSurvivesARename can see whether an update keeps it.
            Exec(QStringLiteral("INSERT INTO Cost(CostId, CostName, Color, GroupID, Attrib, Address, SyncID) "
                                "VALUES(900, 'Target', 255, 900, 0, 'Main street 1', 'csid-900')"));
            Exec(QStringLiteral("INSERT INTO Cost(CostId, CostName, Color, GroupID, Attrib, Address, SyncID) "
                                "VALUES(901, 'Other', 65280, 900, 0, '', 'csid-901')"));
            Exec(QStringLiteral("INSERT INTO Pers(PersID, FirstName, LastName, ID, Style, SyncID) "
                                "VALUES(70, 'Anna', 'Muster', '', 1, 'psid-70')"));
            // The orders are set again after the raw inserts, and the tree is only built and
            // reloaded afterwards, so the new person and cost centres are known to both.
            demo.Stores().Master().SetPersOrder();
            demo.Stores().Master().SetCostOrder();
            tree = std::make_unique<TCostTreeView>(demo.Stores().CostTree(), demo.Prompt, demo.DM().Audit());
            tree->Reload();
            title = std::make_unique<QLabel>();
            const TDesktopContext context { demo.Stores(), demo.Prompt, demo.Clock };
            // The editor is built after the tree and the title label, which it is then handed; the
            // deletion test checks that tree nodes disappear, so the editor works on this same
            // tree.
            edit = std::make_unique<test::TOpen<TFormEditCost>>(main, context);
            edit->SetTree(tree.get());
            edit->SetCostTitle(title.get());
            // Stands in for the colour dialog: whatever colour the editor offers ends up in
            // offered, and the editor gets back chosen, which each test sets before clicking the
            // colour button.
            edit->SetColourChooser([this](const QColor& current, QWidget*) {
                offered = current;
                return chosen;
            });
        }

        // Each round adds one journal entry and one expense for person 70 on cost centre 900, on
        // day 40000 + i; with n = 2 the texts are "entry 0", "entry 1", "expense 0" and "expense
        // 1" and the receipt numbers are 1 and 2.
        void AddBookings(int n)
        {
            for (int i = 0; i < n; ++i) {
                Exec(QStringLiteral("INSERT INTO Journal(ActDate, StartTime, PersId, CostId, EndTime, Time100Min, "
                                    "Text, CatId) VALUES(%1, 80000, 70, 900, 90000, 10000, 'entry %2', -1)")
                         .arg(40000 + i)
                         .arg(i));
                Exec(QStringLiteral("INSERT INTO Expense(ActDate, PersId, CostId, BelegNo, Text, Typ, Amount) "
                                    "VALUES(%1, 70, 900, %2, 'expense %3', 0, 100)")
                         .arg(40000 + i)
                         .arg(i + 1)
                         .arg(i));
            }
        }
        // Counts the rows of the given table that still point to cost centre 900.
        int Rows(const char* table)
        {
            return Count(
                QStringLiteral("SELECT COUNT(*) FROM %1 WHERE CostId = %2").arg(QLatin1String(table)).arg(kCost));
        }
        // Gives an invalid QVariant when the row is gone, so toInt() reads 0 and toString() reads
        // empty.
        QVariant Stored(const char* column, int id = kCost)
        {
            return demo.DM()
                .Db()
                .scalar(QStringLiteral("SELECT %1 FROM Cost WHERE CostId = ?").arg(QLatin1String(column)), { id })
                .value_or(QVariant());
        }
        QTreeWidgetItem* Node(int id) const { return tree->FindNode(id, false); }
        // The node's image as an index into the tree's image list.
        static int ImageOf(const QTreeWidgetItem* node)
        {
            // Icons are matched by cacheKey, so a node counts only when it carries one of these
            // very images; -1 means none of them.
            const QList<QIcon>& images = CostTreeImages();
            for (int i = 0; i < images.size(); ++i)
                if (images[i].cacheKey() == node->icon(0).cacheKey())
                    return i;
            return -1;
        }
        void OpenTarget()
        {
            tree->setCurrentItem(Node(kCost));
            // ASSERT_TRUE here only leaves this helper, so a test calling it goes on to its own
            // checks after a failure.
            ASSERT_TRUE(edit->MutateId(kCost));
        }
        void SetName(const QString& name)
        {
            auto* e = Child<QLineEdit>(edit.get(), "EditName");
            // Selecting first makes the typed keys replace the old name; an empty name types
            // nothing and leaves the old text selected, so EmptyNameKeepsTheDialogOpen clears the
            // field as well.
            e->selectAll();
            QTest::keyClicks(e, name);
        }
        // Counts every payload in the outbox, whatever its operation, unlike Sent which counts a
        // single operation.
        int AllSent() const { return static_cast<int>(outbox.Sent.size()); }

        std::unique_ptr<TCostTreeView> tree;
        std::unique_ptr<QLabel> title;
        std::unique_ptr<test::TOpen<TFormEditCost>> edit;
        std::optional<QColor> chosen;
        QColor offered;
    };

    using test::TLoopCase;

    TEST_P(FormEditCostTest, DeleteAsksForEachEntryAndExpense)
    {
        using A = TPromptAnswer;
        // Fields in order: name, queued answers, journal rows left, expenses left, cost centre
        // kept, questions asked, dialog still open. The four questions with two bookings go to
        // entry 0, entry 1, expense 0 and expense 1; "All" answers the first and no question
        // follows, and aborting at the last expense keeps one expense and the cost centre.
        const std::vector<TLoopCase> cases {
            { "yes all", { A::Yes, A::Yes, A::Yes, A::Yes }, 0, 0, false, 4, false },
            { "one no", { A::Yes, A::No, A::Yes, A::Yes }, 1, 0, true, 4, false },
            { "all carries into the expenses", { A::All }, 0, 0, false, 1, false },
            { "abort in the expenses", { A::Yes, A::Yes, A::Yes, A::Abort }, 0, 1, true, 4, true },
        };
        for (const TLoopCase& c : cases) {
            SCOPED_TRACE(c.Name);
            // Each case starts from the same state: old bookings removed, the cost centre put back
            // if a previous case deleted it, the tree reloaded and two fresh bookings added.
            Exec(QStringLiteral("DELETE FROM Journal WHERE CostId = 900"));
            Exec(QStringLiteral("DELETE FROM Expense WHERE CostId = 900"));
            Exec(QStringLiteral("INSERT OR IGNORE INTO Cost(CostId, CostName, Color, GroupID, Attrib, Address, SyncID) "
                                "VALUES(900, 'Target', 255, 900, 0, 'Main street 1', 'csid-900')"));
            tree->Reload();
            AddBookings(2);
            // The outbox and the prompt's records are cleared so that each case counts only its
            // own questions, messages and sent deletes.
            outbox.Sent.clear();
            demo.Prompt.Questions.clear();
            demo.Prompt.Messages.clear();
            demo.Prompt.Answers.assign(c.Answers.begin(), c.Answers.end());
            OpenTarget();
            // The counter is read only after OpenTarget, so the one extra call expected below is
            // caused by the delete itself.
            const int costPosBefore = main.CostPosCalls;
            Click(edit.get(), "ButtonDel");
            EXPECT_EQ(Rows("Journal"), c.JournalLeft);
            EXPECT_EQ(Rows("Expense"), c.ExpensesLeft);
            EXPECT_EQ(Count(QStringLiteral("SELECT COUNT(*) FROM Cost WHERE CostId = 900")), c.Kept ? 1 : 0);
            EXPECT_EQ(Node(kCost) != nullptr, c.Kept);
            ASSERT_EQ(demo.Prompt.Questions.size(), c.Questions);
            EXPECT_EQ(demo.Prompt.Questions.first(),
                QStringLiteral("Should the journal entry \"entry 0\" from the %1 of Anna Muster be deleted?")
                    .arg(jr::DateToStr(40000)));
            // With four questions the journal entries come first, so index 2 is the first expense
            // question.
            if (c.Questions == 4) {
                EXPECT_EQ(demo.Prompt.Questions[2],
                    QStringLiteral("Should the expense entry \"expense 0\" from the %1 of Anna Muster be deleted?")
                        .arg(jr::DateToStr(40000)));
            }
            // A cost centre kept for an entry says so; its figures follow what was deleted.
            if (c.Kept && !c.StaysOpen) {
                EXPECT_EQ(demo.Prompt.Messages,
                    QStringList { "The cost center \"Target\" was not deleted: it stays with the entry kept." });
            } else {
                EXPECT_TRUE(demo.Prompt.Messages.isEmpty());
            }
            if (c.Kept) {
                EXPECT_EQ(main.CostPosCalls, costPosBefore + 1);
            }
            // Every journal entry and expense that is gone has sent one delete command; the cost
            // centre sends its own delete only when it is removed.
            EXPECT_EQ(Sent(soDeleteJournal), Expected(2 - c.JournalLeft));
            EXPECT_EQ(Sent(soDeleteExpense), Expected(2 - c.ExpensesLeft));
            EXPECT_EQ(Sent(soDeleteCost), Expected(c.Kept ? 0 : 1));
            EXPECT_EQ(edit->isVisible(), c.StaysOpen);
            // Hidden so that the next case opens the editor again from a closed state.
            edit->hide();
        }
    }

    // The record is gone already: the message, and the node stays until the
    // tree is reloaded.
    TEST_P(FormEditCostTest, FailedDeleteKeepsTheNode)
    {
        // The row is deleted after the editor was opened on it, so the editor still holds cost
        // centre 900 when the delete is clicked.
        OpenTarget();
        Exec(QStringLiteral("DELETE FROM Cost WHERE CostId = 900"));
        Click(edit.get(), "ButtonDel");
        EXPECT_EQ(
            demo.Prompt.Messages, QStringList { "Deleting the cost center failed due to missing database entry" });
        EXPECT_NE(Node(kCost), nullptr);
        EXPECT_EQ(AllSent(), 0);
    }

    TEST_P(FormEditCostTest, CheckBoxesGiveAttribAndImages)
    {
        // Attrib adds 1 for an unchecked hour box and 2 for an unchecked activate box, and the
        // tree image is 2 + 2 * Attrib, e.g. both unchecked gives Attrib 3 and image 8.
        const struct {
            bool IstHour, Activate;
            int Attrib, Image;
        } cases[] = {
            { true, true, 0, 2 },
            { false, true, 1, 4 },
            { true, false, 2, 6 },
            { false, false, 3, 8 },
        };
        for (const auto& c : cases) {
            SCOPED_TRACE(c.Attrib);
            // Each case starts with both boxes checked (Attrib 0) and the tree reloaded, so the
            // clicks below only move away from that state.
            Exec(QStringLiteral("UPDATE Cost SET Attrib = 0 WHERE CostId = 900"));
            tree->Reload();
            outbox.Sent.clear();
            OpenTarget();
            auto* hour = Child<QCheckBox>(edit.get(), "CheckBoxIstHour");
            auto* active = Child<QCheckBox>(edit.get(), "CheckBoxActivate");
            if (hour->isChecked() != c.IstHour)
                QTest::mouseClick(hour, Qt::LeftButton);
            if (active->isChecked() != c.Activate)
                QTest::mouseClick(active, Qt::LeftButton);
            // Shown live in the tree.
            EXPECT_EQ(ImageOf(Node(kCost)), c.Image);
            // For the same Attrib, CostImage with true gives the image one above the one the node
            // shows.
            EXPECT_EQ(CostImage(c.Attrib, true), c.Image + 1);
            Click(edit.get(), "ButtonOk");
            EXPECT_FALSE(edit->isVisible());
            EXPECT_EQ(Stored("Attrib").toInt(), c.Attrib);
            // Unchanged: nothing written, nothing sent.
            EXPECT_EQ(Sent(soInsertOrUpdateCost), Expected(c.Attrib == 0 ? 0 : 1));
            // Opened again, the boxes show what was stored.
            OpenTarget();
            // The check box pointers taken earlier still fit, since the same editor is opened
            // again.
            EXPECT_EQ(hour->isChecked(), c.IstHour);
            EXPECT_EQ(active->isChecked(), c.Activate);
            edit->hide();
        }
    }

    TEST_P(FormEditCostTest, WhiteAndSlashAreRefused)
    {
        OpenTarget();
        // White is chosen first; the refusal only comes on Ok, so the colour button itself accepts
        // it.
        chosen = QColor(255, 255, 255);
        Click(edit.get(), "ButtonColor");
        EXPECT_EQ(offered, QColor(255, 0, 0)); // stored 255 is red
        Click(edit.get(), "ButtonOk");
        EXPECT_EQ(demo.Prompt.Messages, QStringList { "The white color is not visible in the view!" });
        EXPECT_TRUE(edit->isVisible());
        EXPECT_EQ(Stored("Color").toInt(), 255);

        // A visible colour is chosen before the name test, so the slash is the only reason left
        // for the refusal that follows.
        chosen = QColor(10, 20, 30);
        Click(edit.get(), "ButtonColor");
        SetName(QStringLiteral("A/B/C"));
        Click(edit.get(), "ButtonOk");
        EXPECT_EQ(demo.Prompt.Messages.last(), "The special character \"/\" is not permitted!");
        // The refused slashes are replaced by backslashes in the field, so the next Ok stores that
        // corrected name without any further typing.
        EXPECT_EQ(Child<QLineEdit>(edit.get(), "EditName")->text(), "A\\B\\C");
        EXPECT_TRUE(edit->isVisible());
        EXPECT_EQ(Stored("CostName").toString(), "Target");
        EXPECT_EQ(AllSent(), 0);

        // The second Ok stores the corrected name and the colour chosen earlier in the same
        // opening.
        Click(edit.get(), "ButtonOk");
        EXPECT_FALSE(edit->isVisible());
        EXPECT_EQ(Stored("CostName").toString(), "A\\B\\C");
        // Windows colour value: blue in the high byte.
        EXPECT_EQ(Stored("Color").toInt(), 0x1E140A);
        EXPECT_EQ(Sent(soInsertOrUpdateCost), Expected(1));
    }

    TEST_P(FormEditCostTest, ChosenColourShowsInThePageTitle)
    {
        // Kept so the check after Cancel can tell that the title got its earlier text colour back.
        const QPalette before = title->palette();
        const struct {
            QColor Colour;
            QColor Background;
        } cases[] = { { QColor(10, 20, 30), Qt::white }, { QColor(250, 240, 100), Qt::black } };
        for (const auto& c : cases) {
            OpenTarget();
            chosen = c.Colour;
            Click(edit.get(), "ButtonColor");
            EXPECT_EQ(title->palette().color(QPalette::WindowText), c.Colour);
            EXPECT_EQ(title->palette().color(QPalette::Window), c.Background);
            // A colour turned into the stored value and back is the same RGB, so nothing is lost
            // in storing.
            EXPECT_EQ(StoredColourToRgb(RgbToStoredColour(c.Colour)), c.Colour.rgb());
            Click(edit.get(), "ButtonCancel");
            // Cancel puts the title's text colour back; the chosen colour was only shown, and no
            // case sends anything.
            EXPECT_EQ(title->palette().color(QPalette::WindowText), before.color(QPalette::WindowText));
        }
        EXPECT_EQ(AllSent(), 0);
    }

    TEST_P(FormEditCostTest, NewLandsInTheFolderOfTheSelection)
    {
        const struct {
            const char* Name;
            int SelectId;
            bool SelectFolder;
        } cases[] = { { "cost centre selected", kOther, false }, { "folder selected", kFolder, true } };
        for (const auto& c : cases) {
            SCOPED_TRACE(c.Name);
            outbox.Sent.clear();
            tree->Reload();
            tree->setCurrentItem(tree->FindNode(c.SelectId, c.SelectFolder));
            // New creates the node and the id before anything is stored; the node shows a single
            // blank as its name and the image of Attrib 0, and the delete button stays hidden.
            edit->New();
            const int id = edit->CostId();
            QTreeWidgetItem* node = Node(id);
            ASSERT_NE(node, nullptr);
            EXPECT_EQ(tree->currentItem(), node);
            EXPECT_EQ(node->text(0), " ");
            EXPECT_EQ(ImageOf(node), 2);
            EXPECT_EQ(TCostTreeView::IdOf(node->parent()), kFolder);
            EXPECT_TRUE(TCostTreeView::IsGroup(node->parent()));
            EXPECT_FALSE(Child<QPushButton>(edit.get(), "ButtonDel")->isVisible());
            // The name typed shows in the tree node at once, before Ok.
            SetName(QStringLiteral("Fresh %1").arg(id));
            EXPECT_EQ(node->text(0), QStringLiteral("Fresh %1").arg(id));
            Click(edit.get(), "ButtonOk");
            EXPECT_EQ(Stored("GroupID", id).toInt(), kFolder);
            EXPECT_EQ(Stored("CostName", id).toString(), QStringLiteral("Fresh %1").arg(id));
            EXPECT_EQ(Stored("Attrib", id).toInt(), 0);
            // A new cost centre gets Attrib 0 and colour 0 unless changed, and a sync id of its
            // own.
            EXPECT_EQ(Stored("Color", id).toInt(), 0);
            EXPECT_FALSE(Stored("SyncID", id).toString().isEmpty());
            EXPECT_EQ(Sent(soInsertOrUpdateCost), Expected(1));
        }
        // Cancelled, the placeholder goes again and nothing is written.
        tree->setCurrentItem(Node(kCost));
        // New is started once more, this time to be cancelled, so a placeholder node exists again
        // until Cancel.
        edit->New();
        const int id = edit->CostId();
        ASSERT_NE(Node(id), nullptr);
        Click(edit.get(), "ButtonCancel");
        EXPECT_EQ(Node(id), nullptr);
        // Cancelling a new cost centre takes its node out of the tree and leaves no Cost row for
        // its id.
        EXPECT_EQ(Count(QStringLiteral("SELECT COUNT(*) FROM Cost WHERE CostId = %1").arg(id)), 0);
    }

    TEST_P(FormEditCostTest, CancelRestoresNameAndImages)
    {
        OpenTarget();
        SetName(QStringLiteral("Renamed"));
        // Unchecking activate gives Attrib 2, which the tree shows live as image 6.
        QTest::mouseClick(Child<QCheckBox>(edit.get(), "CheckBoxActivate"), Qt::LeftButton);
        EXPECT_EQ(Node(kCost)->text(0), "Renamed");
        EXPECT_EQ(ImageOf(Node(kCost)), 6);
        Click(edit.get(), "ButtonCancel");
        EXPECT_EQ(Node(kCost)->text(0), "Target");
        EXPECT_EQ(ImageOf(Node(kCost)), 2);
        EXPECT_EQ(Stored("CostName").toString(), "Target");
        EXPECT_EQ(AllSent(), 0);
        // Cancel has called CostPos on the main window at least once.
        EXPECT_GE(main.CostPosCalls, 1);
    }

    TEST_P(FormEditCostTest, StoredAddressSurvivesARename)
    {
        // Only the name is changed; the address and sync id are not in the dialog and must come
        // through the update as stored.
        OpenTarget();
        SetName(QStringLiteral("Renamed"));
        Click(edit.get(), "ButtonOk");
        EXPECT_EQ(Stored("CostName").toString(), "Renamed");
        EXPECT_EQ(Stored("Address").toString(), "Main street 1");
        EXPECT_EQ(Stored("SyncID").toString(), "csid-900");
        EXPECT_EQ(Sent(soInsertOrUpdateCost), Expected(1));
        // Only when the suite parameter is true is the sent payload itself checked, with the
        // address as its fourth string.
        if (GetParam()) {
            EXPECT_EQ(outbox.Sent.back().PS[3], "Main street 1");
        }
    }

    TEST_P(FormEditCostTest, EmptyNameKeepsTheDialogOpen)
    {
        OpenTarget();
        // Typing nothing changes nothing, so the field is also cleared directly.
        SetName(QString());
        Child<QLineEdit>(edit.get(), "EditName")->clear();
        Click(edit.get(), "ButtonOk");
        EXPECT_TRUE(edit->isVisible());
        EXPECT_EQ(Stored("CostName").toString(), "Target");
        EXPECT_EQ(AllSent(), 0);
    }

    TEST_P(FormEditCostTest, OkWithoutChangeWritesNothing)
    {
        // The audit trail count before opening; an Ok that writes nothing must leave it unchanged.
        const int audits = Count(QStringLiteral("SELECT COUNT(*) FROM AuditTrail"));
        OpenTarget();
        // A colour chosen and chosen back is no change either.
        chosen = QColor(1, 2, 3);
        Click(edit.get(), "ButtonColor");
        // 255, 0, 0 is the red of the stored value 255, so the colour ends where it started.
        chosen = QColor(255, 0, 0);
        Click(edit.get(), "ButtonColor");
        Click(edit.get(), "ButtonOk");
        EXPECT_FALSE(edit->isVisible());
        EXPECT_EQ(Count(QStringLiteral("SELECT COUNT(*) FROM AuditTrail")), audits);
        EXPECT_EQ(AllSent(), 0);
    }

    // In debug mode the sync id is shown and may be edited; an edited id is
    // a change of its own.
    TEST_P(FormEditCostTest, DebugSyncIdIsAChange)
    {
        // Debug mode is switched on before the editor opens, since the sync id field only shows
        // when it opens in debug mode.
        demo.DM().DebugMode = true;
        OpenTarget();
        auto* sid = Child<QLineEdit>(edit.get(), "edtSID");
        EXPECT_TRUE(sid->isVisible());
        EXPECT_EQ(sid->text(), "csid-900");
        EXPECT_EQ(Child<QLabel>(edit.get(), "lblSID")->text(), "CostId: 900, GroupId: 900, SID:");
        // The blanks around the new id are cut off before it is stored, and the name stays as it
        // was.
        sid->setText(QStringLiteral(" csid-new "));
        Click(edit.get(), "ButtonOk");
        EXPECT_EQ(Stored("SyncID").toString(), "csid-new");
        EXPECT_EQ(Stored("CostName").toString(), "Target");
        // Switched off again before the next opening, which then hides the sync id field.
        demo.DM().DebugMode = false;
        OpenTarget();
        EXPECT_FALSE(Child<QLineEdit>(edit.get(), "edtSID")->isVisible());
    }

    // Blanks alone are no name: neither a new nor a renamed cost centre is
    // stored with them, and the dialog waits for a name.
    TEST_P(FormEditCostTest, ANameOfBlanksIsRefused)
    {
        const int before = Count(QStringLiteral("SELECT COUNT(*) FROM Cost"));
        // Select all and Delete clear the field before typing, so even the empty string leaves it
        // empty.
        const auto typeName = [this](const QString& name) {
            auto* e = Child<QLineEdit>(edit.get(), "EditName");
            e->selectAll();
            QTest::keyClick(e, Qt::Key_Delete);
            QTest::keyClicks(e, name);
        };
        for (const QString& blank : { QString(), QStringLiteral(" "), QStringLiteral("   ") }) {
            SCOPED_TRACE(blank.toStdString());
            OpenTarget();
            typeName(blank);
            // Cleared after typing, so only the message from this Ok is compared.
            demo.Prompt.Messages.clear();
            Click(edit.get(), "ButtonOk");
            EXPECT_TRUE(edit->isVisible());
            EXPECT_EQ(demo.Prompt.Messages, QStringList { "The cost center needs a name!" });
            EXPECT_EQ(Stored("CostName").toString(), QStringLiteral("Target"));
            Click(edit.get(), "ButtonCancel");
            // Selecting cost centre 900 again before New places the new cost centre in its folder.
            tree->setCurrentItem(Node(kCost));
            edit->New();
            typeName(blank);
            Click(edit.get(), "ButtonOk");
            EXPECT_TRUE(edit->isVisible());
            Click(edit.get(), "ButtonCancel");
        }
        // Neither the refused rename nor the refused new cost centre left a Cost row or a sent
        // command behind.
        EXPECT_EQ(Count(QStringLiteral("SELECT COUNT(*) FROM Cost")), before);
        EXPECT_EQ(AllSent(), 0);
    }

    // Runs each test once with false and once with true.
    INSTANTIATE_TEST_SUITE_P(Outbox, FormEditCostTest, ::testing::Bool());

} // namespace
} // namespace hl
