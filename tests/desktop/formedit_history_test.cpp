/*
 * Tests the editor's text history: each saved entry's text joins a list of up to nine distinct
 * texts, newest first, that the PopupMenuHist actions offer and that SaveOnExit writes, with the
 * remembered cost centre and person, to the control table for the next run. A final test checks
 * HistoryToText and HistoryFromText, the stored form of a multi-line text: lines joined by "|", a
 * line quoted when it holds "|" or a quote, and quotes inside doubled.
 */
#include "desktop/editors/formedit.h"
#include "desktop/editors/texthistory.h"

#include "formedit_fixture.h"

#include <QMenu>
#include <QToolButton>

#include <gtest/gtest.h>

namespace hl {
namespace {

    using test::FormEditTest;

    // ---------------------------------------------------------------- text history

    TEST_F(FormEditTest, TheTextHistoryKeepsNineDistinctTextsNewestFirst)
    {
        // Saves one half-hour entry at the given hour, so every call takes its own slot on the
        // free day and no call is refused as an overlap.
        auto save = [this](int hour, const QString& text) {
            edit->New(2);
            SetDate(kFreeDay);
            // Pads the hour to two digits: 3 gives "03:00" and "03:30".
            const QString s = QStringLiteral("%1:00").arg(hour, 2, 10, QLatin1Char('0'));
            const QString e = QStringLiteral("%1:30").arg(hour, 2, 10, QLatin1Char('0'));
            TypeTime(Start(), s.toLatin1().constData());
            TypeTime(End(), e.toLatin1().constData());
            TypeText(text);
            Cost()->setCurrentIndex(0);
            ClickOk();
            // The streamed text names which save left the dialog open.
            ASSERT_FALSE(edit->isVisible()) << text.toStdString();
        };
        save(0, QStringLiteral("Meeting"));
        save(1, QStringLiteral("Meeting"));
        // The same text saved twice takes a single slot.
        EXPECT_EQ(edit->History(1), QStringList { QStringLiteral("Meeting") });
        EXPECT_TRUE(edit->History(2).isEmpty());

        // Hours 2 to 10 with texts "Text 1" to "Text 9"; with "Meeting" that makes ten distinct
        // texts for nine slots.
        for (int i = 1; i <= 9; ++i)
            save(i + 1, QStringLiteral("Text %1").arg(i));
        // Ten distinct texts: the oldest one has gone.
        EXPECT_EQ(edit->History(1), QStringList { QStringLiteral("Text 9") });
        EXPECT_EQ(edit->History(9), QStringList { QStringLiteral("Text 1") });
        for (int slot = 1; slot <= 9; ++slot)
            EXPECT_NE(edit->History(slot), QStringList { QStringLiteral("Meeting") });
        // A text used again moves to the top.
        save(12, QStringLiteral("Text 5"));
        // Before this save slots 1 to 9 held Text 9 down to Text 1; Text 5 moves from slot 5 to
        // the top, Text 9 to Text 6 shift down one, and slot 6 keeps Text 4.
        EXPECT_EQ(edit->History(1), QStringList { QStringLiteral("Text 5") });
        EXPECT_EQ(edit->History(2), QStringList { QStringLiteral("Text 9") });
        EXPECT_EQ(edit->History(6), QStringList { QStringLiteral("Text 4") });

        // The menu offers the slots; choosing one replaces the text.
        edit->New(2);
        auto* menu = W<QMenu>("PopupMenuHist");
        // Pop3 shows slot 3, which after the move holds Text 8.
        QAction* pop3 = menu->findChild<QAction*>(QStringLiteral("Pop3"));
        ASSERT_NE(pop3, nullptr);
        EXPECT_TRUE(pop3->isVisible());
        EXPECT_EQ(pop3->text(), QStringLiteral("Text 8"));
        pop3->trigger();
        EXPECT_EQ(W<QPlainTextEdit>("MemoText")->toPlainText(), QStringLiteral("Text 8"));
        edit->reject();
    }

    TEST_F(FormEditTest, RememberedValuesAndHistoryReachTheControlTableAtTheEnd)
    {
        // Never opened: nothing is written.
        edit->SaveOnExit();
        // SaveOnExit before the dialog was ever opened leaves the control table untouched.
        EXPECT_EQ(Stored("Cost"), QStringLiteral("<none>"));

        edit->New(2);
        SetDate(kFreeDay);
        TypeTime(Start(), "08:00");
        TypeTime(End(), "09:00");
        auto* memo = W<QPlainTextEdit>("MemoText");
        // Quotes, a "|" and line breaks test the stored form; the Journal row keeps the breaks as
        // \r\n.
        memo->setPlainText(QStringLiteral("Call \"ACME\"\nplan | review\nlast line"));
        ChooseCost("Products/Product Beta");
        W<QComboBox>("ComboBoxPersonal")->setCurrentIndex(1);
        ClickOk();
        ASSERT_FALSE(edit->isVisible());
        EXPECT_EQ(Row(2, kFreeDay, 80000)->Text, QStringLiteral("Call \"ACME\"\r\nplan | review\r\nlast line"));

        edit->SaveOnExit();
        // The cost centre is stored as its index in the combo, not as its id.
        EXPECT_EQ(Stored("Cost"), QString::number(Cost()->findText(QStringLiteral("Products/Product Beta"))));
        EXPECT_EQ(Stored("Pers"), QStringLiteral("1"));
        EXPECT_EQ(Stored("Work"), QStringLiteral("0"));
        // The quote-holding line is quoted with its quotes doubled, the "|" line is quoted, and
        // the plain line stays bare.
        EXPECT_EQ(Stored("Hist1"), QStringLiteral("\"Call \"\"ACME\"\"\"|\"plan | review\"|last line"));
        EXPECT_EQ(Stored("Hist2"), QStringLiteral("<none>"));

        // The next run starts with them.
        Create();
        edit->New(2);
        EXPECT_EQ(edit->History(1),
            (QStringList {
                QStringLiteral("Call \"ACME\""), QStringLiteral("plan | review"), QStringLiteral("last line") }));
        EXPECT_EQ(Cost()->currentText(), QStringLiteral("Products/Product Beta"));
        EXPECT_TRUE(W<QToolButton>("btnBrowserHist")->isEnabled());
        QAction* pop1 = W<QMenu>("PopupMenuHist")->findChild<QAction*>(QStringLiteral("Pop1"));
        // The caption joins the lines with two spaces and keeps 23 characters before "..".
        EXPECT_EQ(pop1->text(), QStringLiteral("Call \"ACME\"  plan | rev.."));
        edit->reject();
    }

    TEST(FormEditHistoryText, StoredFormRoundTrips)
    {
        // Cases include an empty line, surrounding blanks and a trailing "|", each of which must
        // survive the round trip.
        const QStringList cases[] = {
            { QStringLiteral("plain") },
            { QStringLiteral("two"), QStringLiteral("lines") },
            { QStringLiteral("a|b"), QStringLiteral("say \"hi\"") },
            { QStringLiteral("first"), QString(), QStringLiteral("after an empty line") },
            { QStringLiteral(" blanks "), QStringLiteral("end|") },
        };
        for (const QStringList& lines : cases) {
            SCOPED_TRACE(lines.join(QLatin1Char('/')).toStdString());
            EXPECT_EQ(HistoryFromText(HistoryToText(lines)), lines);
        }
        EXPECT_EQ(HistoryToText({ QStringLiteral("a|b"), QStringLiteral("c") }), QStringLiteral("\"a|b\"|c"));
        // An empty stored text gives no lines.
        EXPECT_TRUE(HistoryFromText(QString()).isEmpty());
    }

} // namespace
} // namespace hl
