// The working-time report over an in-memory source: the generated day rows,
// the row rule, hidden columns, group bands, progress and cancel, and the
// row colours in the rendered page.

#include "repfixtures.h"

#include "reports/repworkhour.h"
#include "support/fakes.h"

#include <QSignalSpy>

#include <gtest/gtest.h>

namespace hl::test {
namespace {

    // One hour in the journal's time unit: 8 * H prints as the start 08:00, and a four-hour entry
    // prints as the duration 4:00.
    constexpr int H = 10000;

    // Turns a calendar date into the report's day number; the report prints it as m/d/yy, for
    // example 2026-03-02 as 3/2/26.
    int Day(int y, int m, int d) { return DateToDayNo(QDate(y, m, d)); }

    class RepWorkHour : public ::testing::Test {
    protected:
        void SetUp() override
        {
            // Cost 2 differs from cost 1 only in its last field, and the tests treat its entries
            // as non-working time.
            src.CostRows = { { 1, QStringLiteral("Alpha"), 0, 0 }, { 2, QStringLiteral("Leave"), 0, 1 } };
            src.PersonRows = { { 1, QStringLiteral("Anna"), QStringLiteral("Adler") },
                { 2, QStringLiteral("Bert"), QStringLiteral("Brandt") },
                { 3, QStringLiteral("Carl"), QStringLiteral("Cordes") } };
            // Sets the layout-derived values; the colour test changes LayoutType and calls it
            // again.
            settings.ApplyLayout();
        }

        void Add(int day, int start, int end, int pers, int cost)
        {
            // An end of 0 means midnight, so the duration runs to 24 * H; for example 9 * H to 0
            // gives 15 * H, printed as 15:00.
            src.Journal.push_back({ day, start, end, pers, cost, (end == 0 ? 24 * H : end) - start, QString(), -1 });
        }

        // Each call builds a fresh report, so nothing from an earlier Prepare carries over. The
        // default period runs from Monday 2 March to Sunday 8 March 2026.
        TReportDocumentPtr Prepare(
            int pers, bool soll, bool dated = true, int first = Day(2026, 3, 2), int last = Day(2026, 3, 8))
        {
            rep = std::make_unique<TFormRepWorkHour>(TReportContext { src, prompt, settings, clock });
            rep->SetLogo(1, true, timePrint);
            rep->SetPers(pers, soll, false);
            rep->SetDates(dated, first, last);
            return rep->Prepare();
        }

        TMemReportSource src;
        TScriptedPrompt prompt;
        TFixedClock clock;
        TReportSettings settings;
        bool timePrint = true;
        std::unique_ptr<TFormRepWorkHour> rep;
    };

    // The texts of the (last) row that starts with the date.
    QStringList RowOf(const QStringList& texts, const QString& date)
    {
        // The date cell and the six texts after it; a date that is missing gives an empty list,
        // which the caller's assertion reports together with every text.
        const qsizetype i = texts.lastIndexOf(date);
        return i < 0 ? QStringList() : texts.mid(i, 7);
    }

    TEST_F(RepWorkHour, DayRowsCollectTheEntriesOfEachDay)
    {
        // The afternoon entry comes first, so the row's start and end cannot depend on entry
        // order: 08:00 to 17:00, 4 + 4 = 8:00 worked, against a target of 8:00, giving 0:00.
        Add(Day(2026, 3, 2), 13 * H, 17 * H, 1, 1);
        Add(Day(2026, 3, 2), 8 * H, 12 * H, 1, 1);
        Add(Day(2026, 3, 3), 9 * H, 17 * H, 1, 2); // non-working only
        // The day starts at 09:00, not 07:00, so the start time comes only from working entries.
        // The day shows 15:00 worked and the one non-working hour.
        Add(Day(2026, 3, 5), 7 * H, 8 * H, 1, 2); // non-working first,
        Add(Day(2026, 3, 5), 9 * H, 0, 1, 1); // then working up to midnight
        Add(Day(2026, 3, 7), 10 * H, 11 * H, 1, 1); // Saturday without target
        const auto doc = Prepare(1, true);
        ASSERT_TRUE(doc);
        const QStringList texts = AllTexts(*doc);
        // Each case checks only as many cells after the date as it lists.
        struct TCase {
            const char* Date;
            QStringList Row;
        } cases[] = {
            { "3/2/26", { "08:00", "17:00", "8:00", "8:00", "0:00" } },
            { "3/3/26", { "--:--", "--:--", "0:00", "8:00" } }, // non-working time follows
            { "3/4/26", { "--:--", "--:--", "0:00", "8:00", "-8:00" } }, // a target day without entries
            { "3/5/26", { "09:00", "24:00", "15:00", "1:00" } },
            { "3/7/26", { "10:00", "11:00", "1:00", "0:00", "1:00" } },
        };
        for (const TCase& c : cases) {
            SCOPED_TRACE(c.Date);
            const QStringList row = RowOf(texts, QString::fromLatin1(c.Date));
            ASSERT_FALSE(row.isEmpty()) << texts.join(QLatin1Char('|')).toStdString();
            EXPECT_EQ(row.mid(1, c.Row.size()), c.Row);
        }
        // Sunday: no target, no entries.
        EXPECT_FALSE(texts.contains(QStringLiteral("3/8/26")));
        EXPECT_TRUE(texts.contains(QStringLiteral("3/6/26")));
        EXPECT_TRUE(texts.contains(QStringLiteral("Workingtime Print")));
        EXPECT_TRUE(texts.contains(QStringLiteral("Worktime from 3/2/26 to 3/8/26")));
        // One person: no group bands, the balances and the stored balance.
        EXPECT_FALSE(texts.contains(QStringLiteral("Anna Adler")));
        EXPECT_TRUE(texts.contains(QStringLiteral("Balance at 3/8/26 :      ####")));
        // Without a stored balance date there is no last balance to name.
        EXPECT_FALSE(texts.join(QLatin1Char('|')).contains(QStringLiteral("Last balance")));
        // The plans are read once per person, not day by day.
        EXPECT_EQ(src.SollRangeReads, 1);
    }

    // Without a target the holiday 4 March and the empty Sunday drop out. Saturday stays for its
    // entry. The target columns and the balance go.
    TEST_F(RepWorkHour, WithoutTargetWorkDaysAndDaysWithEntriesAreListed)
    {
        src.Holidays = { Day(2026, 3, 4) };
        Add(Day(2026, 3, 7), 10 * H, 11 * H, 1, 1);
        // Passed to SetLogo in Prepare; false also hides the start and end columns and their
        // times.
        timePrint = false;
        const auto doc = Prepare(1, false);
        const QStringList texts = AllTexts(*doc);
        for (const char* listed : { "3/2/26", "3/3/26", "3/5/26", "3/6/26", "3/7/26" })
            EXPECT_TRUE(texts.contains(QString::fromLatin1(listed))) << listed;
        for (const char* hidden : { "3/4/26", "3/8/26", "Target Hours", "Difference", "Work Start", "Work End", "10:00",
                 "--:--", "Balance at 3/8/26 :      ####" })
            EXPECT_FALSE(texts.contains(QString::fromLatin1(hidden))) << hidden;
        EXPECT_TRUE(texts.contains(QStringLiteral("Worktime")));
        EXPECT_TRUE(texts.contains(QStringLiteral("Non-Worktime")));
    }

    TEST_F(RepWorkHour, AllPersonsGetGroupBandsAndPersonsWithoutEntriesArePassedOver)
    {
        Add(Day(2026, 3, 2), 8 * H, 12 * H, 1, 1);
        Add(Day(2026, 3, 3), 8 * H, 10 * H, 3, 1);
        Add(Day(2026, 3, 3), 10 * H, 11 * H, 3, 2);
        // Carl's stored balance date lies after the period.
        src.PersonRows[2].SaldoDate = Day(2026, 3, 20);
        // A person of -1 reports every person, each in a group band of their own.
        const auto doc = Prepare(-1, true);
        const QStringList texts = AllTexts(*doc);
        EXPECT_EQ(texts.count(QStringLiteral("Anna Adler")), 2); // header and footer
        EXPECT_EQ(texts.count(QStringLiteral("Carl Cordes")), 2);
        EXPECT_FALSE(texts.contains(QStringLiteral("Bert Brandt")));
        EXPECT_TRUE(texts.contains(QStringLiteral("Balance at 3/2/26 :      ####")));
        EXPECT_TRUE(texts.contains(QStringLiteral("Balance at 3/2/26 :      <<<<")));
        EXPECT_TRUE(texts.contains(QStringLiteral("Balance at 3/8/26 :      <<<<")));
        // Summary of all persons: 4 + 2 hours worked, 2 x 5 x 8 hours target.
        const qsizetype total = texts.lastIndexOf(QStringLiteral("Total"));
        ASSERT_GE(total, 0);
        // The four texts before the Total label: 4 + 2 = 6:00 worked, 2 persons x 5 weekdays x 8
        // hours = 80:00 target, 6 - 80 = -74:00, and Carl's one non-working hour, 1:00.
        EXPECT_EQ(texts.mid(total - 4, 4), (QStringList { "6:00", "-74:00", "80:00", "1:00" }));
        EXPECT_FALSE(texts.join(QLatin1Char('|')).contains(QStringLiteral("Last balance")));
    }

    TEST_F(RepWorkHour, WithoutPeriodTheRangeSpansEveryReportedPerson)
    {
        Add(Day(2026, 3, 2), 8 * H, 12 * H, 1, 1);
        Add(Day(2026, 3, 3), 8 * H, 12 * H, 1, 1);
        Add(Day(2026, 2, 20), 9 * H, 10 * H, 2, 1);
        Add(Day(2026, 4, 20), 9 * H, 11 * H, 2, 1);
        // Undated: the range runs from the earliest entry of any reported person to one day past
        // the latest, so 20 April gives an EndeD of 21 April.
        Prepare(-1, true, false);
        EXPECT_EQ(rep->StartD, Day(2026, 2, 20));
        EXPECT_EQ(rep->EndeD, Day(2026, 4, 21));
        EXPECT_EQ(rep->TitleStr, QStringLiteral("Worktime"));
        // The same report object prepares again with the range it already derived.
        const QStringList texts = AllTexts(*rep->Prepare());
        EXPECT_EQ(RowOf(texts, QStringLiteral("4/20/26")).mid(1, 3), (QStringList { "09:00", "11:00", "2:00" }));
        // One person: that person's own days.
        Prepare(1, true, false);
        // Person 1 alone: entries on 2 and 3 March give 2 March up to 4 March.
        EXPECT_EQ(rep->StartD, Day(2026, 3, 2));
        EXPECT_EQ(rep->EndeD, Day(2026, 3, 4));
    }

    TEST_F(RepWorkHour, ProgressRunsToTheEndAndCancelStops)
    {
        for (int d = Day(2026, 1, 1); d < Day(2026, 12, 31); ++d)
            Add(d, 8 * H, 9 * H, 1 + d % 3, 1);
        rep = std::make_unique<TFormRepWorkHour>(TReportContext { src, prompt, settings, clock });
        rep->SetPers(-1, true, false);
        rep->SetDates(true, Day(2026, 1, 1), Day(2026, 12, 31));
        QList<int> seen;
        // Collects every progress value; they must never go down and must end at exactly 100.
        QObject::connect(rep.get(), &TFormRepBasis::Progress, [&](int p) { seen << p; });
        ASSERT_TRUE(rep->Prepare());
        ASSERT_GE(seen.size(), 3);
        EXPECT_TRUE(std::is_sorted(seen.begin(), seen.end()));
        EXPECT_EQ(seen.last(), 100);
        // This connection is added to the first one; cancelling once progress reaches 40 makes the
        // second Prepare return nothing.
        QObject::connect(rep.get(), &TFormRepBasis::Progress, [&](int p) {
            if (p >= 40)
                rep->Cancel();
        });
        EXPECT_FALSE(rep->Prepare());
    }

    TEST_F(RepWorkHour, LetterFormPlacesAddressAndTitle)
    {
        Add(Day(2026, 3, 2), 8 * H, 12 * H, 1, 1);
        // The address lines are split at CRLF; the letter form draws each line as a text of its
        // own.
        src.Addresses[1] = QStringLiteral("Anna Adler\r\nMain Street 5");
        for (bool letter : { true, false }) {
            SCOPED_TRACE(letter);
            rep = std::make_unique<TFormRepWorkHour>(TReportContext { src, prompt, settings, clock });
            rep->SetPers(1, true, letter);
            rep->SetDates(true, Day(2026, 3, 2), Day(2026, 3, 6));
            const auto doc = rep->Prepare();
            const QRectF content = doc->Setup.ContentPx();
            // The content top plus the 80 px page header, the origin for every offset below.
            const double bandTop = content.top() + 80; // below the page header
            QHash<QString, QRectF> boxes;
            for (const TDrawCmd& c : doc->Pages[0])
                if (c.Kind == TDrawKind::Text)
                    boxes.insert(c.Text, c.Rect);
            if (letter) {
                ASSERT_TRUE(boxes.contains(QStringLiteral("Anna Adler")));
                // The address block is right-aligned, starting 255 px before the band's right edge
                // and 100 px below the band top.
                EXPECT_DOUBLE_EQ(boxes[QStringLiteral("Anna Adler")].left(), content.left() + rep->BandWidth() - 255);
                EXPECT_DOUBLE_EQ(boxes[QStringLiteral("Anna Adler")].top(), bandTop + 100);
                // The date comes from the fixed clock, not from the report period.
                const QRectF date = boxes.value(QStringLiteral("Tuesday, 17. March 2026"));
                // Four empty lines of 14 px each lie between the last address line and the date.
                EXPECT_GT(date.top(), boxes[QStringLiteral("Main Street 5")].top() + 4 * 14); // four empty lines
                EXPECT_LE(date.bottom(), bandTop + 280);
                const QRectF title = boxes.value(QStringLiteral("Worktime from 3/2/26 to 3/6/26"));
                EXPECT_DOUBLE_EQ(title.top(), bandTop + 280);
                EXPECT_DOUBLE_EQ(title.left(), content.left());
                // The header cell's text sits 3 px below the cell top. The column header starts
                // 350 px down in letter form and 63 px down without it.
                EXPECT_DOUBLE_EQ(boxes.value(QStringLiteral("Date")).top() - 3, bandTop + 350);
            } else {
                EXPECT_FALSE(boxes.contains(QStringLiteral("Anna Adler")));
                EXPECT_DOUBLE_EQ(boxes.value(QStringLiteral("Date")).top() - 3, bandTop + 63);
            }
        }
    }

    TEST_F(RepWorkHour, AFailingJournalReadShowsTheFilter)
    {
        src.FailJournal = true;
        // The failure is reported while the journal is read, which already happens in SetDates,
        // before Prepare is called.
        rep = std::make_unique<TFormRepWorkHour>(TReportContext { src, prompt, settings, clock });
        rep->SetPers(-1, true, false);
        rep->SetDates(true, Day(2026, 3, 2), Day(2026, 3, 6));
        ASSERT_EQ(prompt.Messages.size(), 1);
        EXPECT_EQ(prompt.Messages[0],
            QStringLiteral("Error in:(ActDate>=%1) AND (ActDate<=%2)").arg(Day(2026, 3, 2)).arg(Day(2026, 3, 6)));
        EXPECT_TRUE(rep->Prepare()); // the report still prints its frame
    }

    TEST_F(RepWorkHour, RowsAlternateWhiteAndTheListColour)
    {
        // This layout has a list colour other than white; ApplyLayout must run again for
        // ListBgndCol to follow.
        settings.LayoutType = 1;
        settings.ApplyLayout();
        // ListBgndCol is stored in BGR order and is converted before it is compared with pixels.
        const QColor list = BgrToColor(settings.ListBgndCol);
        ASSERT_NE(list, QColor(Qt::white));
        for (int d = Day(2026, 3, 2); d <= Day(2026, 3, 6); ++d)
            Add(d, 8 * H, 12 * H, 1, 1);
        for (int pers : { 1, -1 }) {
            SCOPED_TRACE(pers);
            const auto doc = Prepare(pers, true);
            const QImage img = doc->RenderPage(0, 1.0);
            // Down the left edge of the content: left of every text.
            const int x = static_cast<int>(doc->Setup.ContentPx().left()) + 1;
            // Row height: NoTextLine lines of 15 px each plus 1 px.
            const int rowH = rep->NoTextLine * 15 + 1;
            int top = -1;
            // Scans down the edge for list, white, list at row spacing: the first list-coloured
            // band that starts the alternation.
            for (int y = 0; y < img.height() && top < 0; ++y)
                if (img.pixelColor(x, y) == list && img.pixelColor(x, y + rowH) == QColor(Qt::white)
                    && img.pixelColor(x, y + 2 * rowH) == list)
                    top = y;
            ASSERT_GE(top, 0);
            // A group header is list-coloured too; its first row is white.
            const int first = pers == -1 ? top + rowH : top - rowH;
            QStringList colours;
            for (int i = 0; i < 5; ++i)
                colours << img.pixelColor(x, first + i * rowH + rowH / 2).name();
            EXPECT_EQ(colours, (QStringList { "#ffffff", list.name(), "#ffffff", list.name(), "#ffffff" }));
        }
    }

} // namespace
} // namespace hl::test
