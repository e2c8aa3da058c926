/*
 * Checks the comma-text helpers (reading, writing and name=value items), the generated default
 * SIDs and the audit trigger chosen for each update action.
 */
#include "core/md_common.h"

#include <gtest/gtest.h>

namespace hl {
namespace {

    // Quotes keep blanks and commas inside an item, and a doubled quote becomes one. Outside
    // quotes a blank also separates items, and spaces around items are dropped. A trailing comma
    // adds an empty item, and empty text gives no items.
    TEST(MdCommaText, ReadsQuotedAndBareItems)
    {
        const struct {
            const char* text;
            QStringList items;
        } cases[] = {
            { "", {} },
            { "a,b", { QStringLiteral("a"), QStringLiteral("b") } },
            { "\"Main Street 5\",Town", { QStringLiteral("Main Street 5"), QStringLiteral("Town") } },
            { "two words", { QStringLiteral("two"), QStringLiteral("words") } },
            { "\"say \"\"hi\"\"\",x", { QStringLiteral("say \"hi\""), QStringLiteral("x") } },
            { "a,", { QStringLiteral("a"), QString() } },
            { "  a , b", { QStringLiteral("a"), QStringLiteral("b") } },
            { "7=50000,3=125000", { QStringLiteral("7=50000"), QStringLiteral("3=125000") } },
        };
        for (const auto& c : cases) {
            SCOPED_TRACE(c.text);
            EXPECT_EQ(CommaTextToList(QString::fromUtf8(c.text)), c.items);
        }
    }

    // Items with a blank, comma or quote are quoted with inner quotes doubled, and an empty item
    // is written as a pair of quotes, so reading back gives the same list.
    TEST(MdCommaText, WritesWhatItReads)
    {
        const QStringList items = { QStringLiteral("plain"), QStringLiteral("with blank"), QStringLiteral("a,b"),
            QStringLiteral("q\"uote"), QString() };
        const QString text = ListToCommaText(items);
        EXPECT_EQ(text, QStringLiteral("plain,\"with blank\",\"a,b\",\"q\"\"uote\",\"\""));
        EXPECT_EQ(CommaTextToList(text), items);
    }

    // A missing name reads as a null QString; setting an existing name replaces it in place, a new
    // name is appended, and an empty value removes the item.
    TEST(MdCommaText, NameValueItems)
    {
        QStringList items = CommaTextToList(QStringLiteral("7=50000,3=125000"));
        EXPECT_EQ(ListValue(items, QStringLiteral("3")), QStringLiteral("125000"));
        EXPECT_EQ(ListValue(items, QStringLiteral("4")), QString());
        SetListValue(items, QStringLiteral("7"), QStringLiteral("1"));
        SetListValue(items, QStringLiteral("9"), QStringLiteral("2"));
        EXPECT_EQ(ListToCommaText(items), QStringLiteral("7=1,3=125000,9=2"));
        SetListValue(items, QStringLiteral("3"), QString());
        EXPECT_EQ(ListToCommaText(items), QStringLiteral("7=1,9=2"));
    }

    TEST(MdSid, DefaultSidsAre22CharactersOfTheId64Alphabet)
    {
        const QString a = DefaultSidGenerator();
        const QString b = DefaultSidGenerator();
        EXPECT_EQ(a.size(), 22);
        EXPECT_NE(a, b);
        for (const QChar c : a)
            EXPECT_TRUE(c.isLetterOrNumber() || c == QLatin1Char('_') || c == QLatin1Char('-')) << a.toStdString();
    }

    TEST(MdTrigger, FollowsTheUpdateAction)
    {
        EXPECT_EQ(TriggerOfAction(uaCloudSynch), taUser);
        EXPECT_EQ(TriggerOfAction(uaGUI), taCloud);
        EXPECT_EQ(TriggerOfAction(uaGUIDelayed), taCloud);
        EXPECT_EQ(TriggerOfAction(uaNone), taDB);
    }

} // namespace
} // namespace hl
