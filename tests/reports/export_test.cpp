/*
 * Exports the fixture's journal and expense book as comma-separated, tab-separated and HTML files.
 * The bytes are checked by having python3 parse them with its csv and html modules and comparing
 * the parsed cells with expected texts. Further tests cover which rows a request selects, the
 * progress callback, the error on a device that refuses writes, and the file name and quoting
 * helpers. Tests that set a default QLocale rely on the fixture's TearDown to put en_US back.
 */
#include "exportfixture.h"

#include "core/journal_texts.h"

#include <QFile>

namespace hl::test {
namespace {

    // Returns row i of a parsed file as strings; a cell that is not a JSON string comes out as an
    // empty string.
    QStringList Row(const QJsonArray& rows, int i)
    {
        QStringList r;
        for (const QJsonValue& v : rows.at(i).toArray())
            r << v.toString();
        return r;
    }

    TEST_F(ExportTest, SeparatedFilesAreReadByPythonsCsvReader)
    {
        FillBook();
        // Expected texts depend on the locale: taken while it is set.
        struct TCase {
            std::string Trace;
            bool Expenses;
            bool Cats;
            QStringList First;
            QStringList Texts; // locale-dependent values checked below
        };
        std::vector<TCase> cases;
        std::vector<TPeerFile> files;
        // Each locale writes two formats times three files, 12 files in all. Every one is parsed
        // in the single python3 run below.
        for (const char* loc : { "en_US", "de_DE" }) {
            QLocale::setDefault(QLocale(QString::fromLatin1(loc)));
            // The German decimal point is a comma, so comma-separated amounts can only keep 11
            // cells per row if the export quotes them.
            const QString dp = QLocale().decimalPoint();
            for (const TExportFormat format : { TExportFormat::Comma, TExportFormat::Tab }) {
                const QString sep = format == TExportFormat::Tab ? QStringLiteral("\t") : QStringLiteral(",");
                for (const bool cats : { true, false }) {
                    TExportRequest r = Request(format, false);
                    r.UseWorkCat = cats;
                    files.push_back({ Export(r), sep });
                    // Each file ends with CRLF after its last row.
                    EXPECT_TRUE(files.back().Bytes.endsWith("\r\n"));
                    // Row 0 is the entry from 0 to 10000. Times are in ten-thousandths of an hour,
                    // so its length is 1:00. The category cell " - " follows only when categories
                    // are on, because that entry has category -1. The locale texts are the times
                    // 73333 (7:20) and 240000 (the day's end) and the end day's date.
                    cases.push_back(
                        { QStringLiteral("%1 %2 categories %3").arg(loc, sep).arg(cats).toStdString(), false, cats,
                            QStringList({ jr::DateToStr(D(2)), jr::TimeToStr(0), jr::TimeToStr(10000),
                                QStringLiteral("1:00"), QStringLiteral("night shift"), QStringLiteral("Anna Berg"),
                                QStringLiteral("Alpha") })
                                + (cats ? QStringList { QStringLiteral(" - ") } : QStringList()),
                            { jr::TimeToStr(73333), jr::TimeToStr(240000), jr::DateToStr(D(4)) } });
                }
                files.push_back({ Export(Request(format, true)), sep });
                // Expense row 0 is the first expense: 123450 is written as 1234, the locale's
                // decimal point, and 50. Its zero fields keep their own formats, one of them
                // padded to two decimals. The locale texts are the factors 28.5 and 1.0825.
                cases.push_back({ QStringLiteral("%1 %2 expenses").arg(loc, sep).toStdString(), true, false,
                    { QStringLiteral("EXP0"), jr::DateToStr(D(2)), QStringLiteral("Taxi, airport"),
                        QStringLiteral("Anna Berg"), QStringLiteral("Alpha"), QStringLiteral("0"),
                        QStringLiteral("1234") + dp + QStringLiteral("50"), QStringLiteral("0"),
                        QStringLiteral("  0") + dp + QStringLiteral("00"), QStringLiteral("0"), QString() },
                    { QStringLiteral("28") + dp + QStringLiteral("5"),
                        QStringLiteral("1") + dp + QStringLiteral("0825") } });
            }
        }
        const QJsonArray peer = Python(files);
        // There must be one parsed result per file; anything else means python3 failed or printed
        // something unexpected.
        ASSERT_EQ(peer.size(), static_cast<qsizetype>(cases.size()));
        for (size_t k = 0; k < cases.size(); ++k) {
            const TCase& c = cases[k];
            SCOPED_TRACE(c.Trace);
            const QJsonArray rows = peer.at(static_cast<qsizetype>(k)).toArray();
            if (c.Expenses) {
                // There are four rows, one per expense in the period. Day 5 is left out, and no
                // header line is written.
                ASSERT_EQ(rows.size(), 4);
                for (int i = 0; i < rows.size(); ++i)
                    EXPECT_EQ(rows.at(i).toArray().size(), 11) << i;
                EXPECT_EQ(Row(rows, 0), c.First);
                // The doubled quotes in the file read back as single quote characters.
                EXPECT_EQ(Row(rows, 1).at(2), QStringLiteral("He said \"ok\""));
                EXPECT_EQ(Row(rows, 1).at(5), QStringLiteral("7"));
                // The line break in the remark is written as a bar.
                EXPECT_EQ(Row(rows, 2).at(2), QStringLiteral("two|lines"));
                EXPECT_EQ(Row(rows, 2).at(9), c.Texts.at(0));
                EXPECT_EQ(Row(rows, 3).at(9), c.Texts.at(1));
                EXPECT_EQ(Row(rows, 3).at(10), QStringLiteral("USD, cash"));
                continue;
            }
            ASSERT_EQ(rows.size(), 7); // the period's entries, day 5 left out
            for (int i = 0; i < rows.size(); ++i)
                EXPECT_EQ(rows.at(i).toArray().size(), c.Cats ? 8 : 7) << i;
            EXPECT_EQ(Row(rows, 0), c.First);
            EXPECT_EQ(Row(rows, 1).at(1), c.Texts.at(0));
            // Hours are not zero-padded in every locale, so both forms are accepted.
            EXPECT_TRUE(Row(rows, 1).at(1).startsWith(QStringLiteral("7:20:00"))
                || Row(rows, 1).at(1).startsWith(QStringLiteral("07:20:00")));
            EXPECT_EQ(Row(rows, 1).at(4), QStringLiteral("Say \"hi\", then go"));
            EXPECT_EQ(Row(rows, 2).at(4), QStringLiteral("line1|line2"));
            EXPECT_EQ(Row(rows, 2).at(5), QStringLiteral(u"Jürgen Müller"));
            // The cost centre is written after its tree path "Group/", and the comma in its name
            // does not split the cell.
            EXPECT_EQ(Row(rows, 2).at(6), QStringLiteral("Group/Smith, Jones & Co"));
            EXPECT_EQ(Row(rows, 3).at(2), c.Texts.at(1));
            EXPECT_EQ(Row(rows, 5).at(4), QStringLiteral("\"quoted\""));
            EXPECT_EQ(Row(rows, 6).at(0), c.Texts.at(2)); // the end day is included
            // Category 1 gives MT, and category 2, whose code holds a comma, gives R,D in a single
            // cell. Entries without a category show " - ".
            if (c.Cats) {
                EXPECT_EQ(Row(rows, 1).at(7), QStringLiteral("MT"));
                EXPECT_EQ(Row(rows, 2).at(7), QStringLiteral("R,D"));
                EXPECT_EQ(Row(rows, 3).at(7), QStringLiteral(" - "));
            }
        }
    }

    TEST_F(ExportTest, HtmlIsReadByPythonsHtmlParser)
    {
        FillBook();
        QLocale::setDefault(QLocale(QStringLiteral("de_DE")));
        std::vector<TPeerFile> files;
        for (const bool cats : { true, false }) {
            TExportRequest r = Request(TExportFormat::Html, false);
            r.UseWorkCat = cats;
            // The markup characters in the group text must be escaped in the file to come back
            // unchanged in row 1.
            r.GroupText = QStringLiteral("R&D <all>");
            files.push_back({ Export(r), QStringLiteral("html") });
            EXPECT_TRUE(files.back().Bytes.contains("witdh=50"));
        }
        TExportRequest r = Request(TExportFormat::Html, false);
        // Not from the cost tab, this is the personnel print, whose column 3 is titled Cost Center
        // instead of Personnel.
        r.FromCostTab = false;
        files.push_back({ Export(r), QStringLiteral("html") });
        files.push_back({ Export(Request(TExportFormat::Html, true)), QStringLiteral("html") });
        // For HTML, the parser returns the text of each td grouped by tr, plus the content of the
        // meta tag.
        const QJsonArray peer = Python(files);
        ASSERT_EQ(peer.size(), 4);

        for (const bool cats : { true, false }) {
            SCOPED_TRACE(cats ? "categories" : "no categories");
            const QJsonObject doc = peer.at(cats ? 0 : 1).toObject();
            EXPECT_EQ(doc.value(QStringLiteral("meta")).toString(), QStringLiteral("text/html; charset=utf-8"));
            const QJsonArray rows = doc.value(QStringLiteral("rows")).toArray();
            // Six columns, plus the category column when categories are on.
            const int cols = cats ? 7 : 6;
            QStringList header { QStringLiteral(" Date "), QStringLiteral(" From "), QStringLiteral("  To "),
                QStringLiteral(" Personnel "), QStringLiteral("Remark") };
            if (cats)
                header << QStringLiteral(" Cat. ");
            header << QStringLiteral(" Time ");
            // The rows are the header, the group row, the seven entries of the period, then three
            // closing rows. Row 10 of these holds the total and row 11 the print stamp.
            ASSERT_EQ(rows.size(), 2 + 7 + 3);
            EXPECT_EQ(Row(rows, 0), header);
            EXPECT_EQ(Row(rows, 1), QStringList { QStringLiteral("R&D <all>") });
            for (int i = 2; i < 9; ++i)
                EXPECT_EQ(rows.at(i).toArray().size(), cols) << i;
            // Row 5 is the fourth entry. Its <, & and umlauts must be escaped or encoded so the
            // parser returns them unchanged.
            EXPECT_EQ(Row(rows, 5).at(4), QStringLiteral(u"a < b & c; äöü"));
            EXPECT_EQ(Row(rows, 5).at(3), QStringLiteral(u"Jürgen Müller"));
            // The total sums the seven durations: 10000 + 6667 + 46667 + 20000 + 40000 + 45000 +
            // 10000 = 178334, that is 17.8334 hours.
            EXPECT_EQ(Row(rows, 10),
                QStringList({ QStringLiteral("Total:"),
                    Time100MinToStr(false, 10000 + 6667 + 46667 + 20000 + 40000 + 45000 + 10000) }));
            // The stamp joins the fixture clock's date and time with the print's title.
            EXPECT_EQ(Row(rows, 11).join(QLatin1Char('|')).simplified(),
                QStringLiteral("09.03.26 14:05:07| Cost Center Print"));
        }
        // The title names the first and last days of the period in the German short date form.
        EXPECT_TRUE(files[0].Bytes.contains("<title>Journal from 02.03.26 to 04.03.26</title>"));

        const QJsonArray pers = peer.at(2).toObject().value(QStringLiteral("rows")).toArray();
        EXPECT_EQ(Row(pers, 0).at(3), QStringLiteral(" Cost Center "));
        EXPECT_EQ(Row(pers, 4).at(3), QStringLiteral("Group/Smith, Jones & Co"));
        // The last row carries the personnel print's title.
        EXPECT_EQ(Row(pers, pers.size() - 1).at(1).trimmed(), QStringLiteral("Personnel Print"));

        const QJsonArray exp = peer.at(3).toObject().value(QStringLiteral("rows")).toArray();
        // One header row, the four expenses of the period, and three closing rows.
        ASSERT_EQ(exp.size(), 1 + 4 + 3);
        EXPECT_EQ(Row(exp, 0),
            QStringList({ QStringLiteral("Date"), QStringLiteral("Cost Center"), QStringLiteral("Personnel"),
                QStringLiteral("Remark"), QStringLiteral("Amount") }));
        EXPECT_EQ(Row(exp, 2).at(3), QStringLiteral("He said \"ok\""));
        // The total is 123450 + 1500 + 4275 + 10000 = 139225 hundredths.
        EXPECT_EQ(Row(exp, 6), QStringList({ QStringLiteral("Total:"), AmountToStr(123450 + 1500 + 4275 + 10000) }));
        EXPECT_EQ(Row(exp, 7).at(1).trimmed(), QStringLiteral("Expenses Report"));
    }

    TEST_F(ExportTest, HtmlRowsAlternateAndAnEmptyExportHasAZeroTotal)
    {
        FillBook();
        const QString html = QString::fromUtf8(Export(Request(TExportFormat::Html, false)));
        // Lines end in CRLF, so splitting on it yields one HTML line per line written.
        const QStringList lines = html.split(QStringLiteral("\r\n"));
        QStringList openings;
        // Only data rows, recognised by their right-aligned cell, are collected, each noted by
        // whether it opens with the grey background.
        for (const QString& l : lines)
            if (l.startsWith(QStringLiteral("<tr><td")) && l.contains(QStringLiteral("align=\"right\"")))
                openings << (l.contains(QStringLiteral("<tr><td bgcolor=\"#C0C0C0\">")) ? QStringLiteral("grey")
                                                                                        : QStringLiteral("plain"));
        // The first four data rows alternate plain and grey, starting with plain.
        EXPECT_EQ(openings.mid(0, 4),
            QStringList(
                { QStringLiteral("plain"), QStringLiteral("grey"), QStringLiteral("plain"), QStringLiteral("grey") }));

        TExportRequest none = Request(TExportFormat::Comma, false);
        // No entry falls on day 20.
        none.FirstDay = none.LastDay = D(20);
        // A separated file with no rows is entirely empty, with no header line.
        EXPECT_TRUE(Export(none).isEmpty());
        none.Format = TExportFormat::Html;
        const QString empty = QString::fromUtf8(Export(none));
        // The HTML still holds its header and a total of zero time.
        EXPECT_TRUE(empty.contains(QStringLiteral(" Date ")));
        EXPECT_TRUE(empty.contains(QStringLiteral("<font size=\"4\" face=\"Arial\">") + Time100MinToStr(false, 0)));
    }

    TEST_F(ExportTest, RowSelection)
    {
        FillBook();
        struct TCase {
            const char* Name;
            bool Expenses;
            bool FromCostTab;
            bool OnlyOwn;
            QList<int> Suppressed;
            int CostId;
            int PersId;
            bool Dated;
            int Rows;
        };
        // Each case sets one request. Person 1 is the user's own person, and a CostId or PersId of
        // -1 leaves that filter off. For example, "own entries only" counts person 1's four period
        // entries: two on day 2 and one each on days 3 and 4.
        const TCase cases[] = {
            { "all journal", false, true, false, {}, -1, -1, true, 7 },
            { "no period", false, true, false, {}, -1, -1, false, 8 },
            { "own entries only", false, true, true, {}, -1, -1, true, 4 },
            { "own entries beat unticked", false, true, true, { 1 }, -1, -1, true, 4 },
            { "unticked on the cost tab", false, true, false, { 2 }, -1, -1, true, 4 },
            { "unticked do not reach the personnel tab", false, false, false, { 2 }, -1, -1, true, 7 },
            { "one cost centre", false, true, false, {}, 1, 3, true, 3 },
            { "cost centre 'All' (0)", false, true, false, {}, 0, 3, true, 7 },
            { "one person on the personnel tab", false, false, false, {}, 3, 2, true, 3 },
            { "expenses all", true, true, false, {}, -1, -1, true, 4 },
            { "expenses ignore unticked and the own right", true, true, true, { 1, 2 }, -1, -1, true, 4 },
            { "expenses of a cost centre", true, true, false, {}, 1, -1, true, 2 },
            { "expenses of a person", true, true, false, {}, -1, 2, false, 3 },
            { "expenses of cost centre and person", true, true, false, {}, 1, 2, true, 1 },
        };
        // "One cost centre" gives the three entries of cost centre 1, none of them person 3's, so
        // PersId does not narrow rows on the cost tab. On the personnel tab, PersId 2 gives its
        // three entries, so CostId 3 is not applied there.
        for (const TCase& c : cases) {
            SCOPED_TRACE(c.Name);
            TExportRequest r = Request(TExportFormat::Tab, c.Expenses);
            r.FromCostTab = c.FromCostTab;
            r.OnlyOwn = c.OnlyOwn;
            r.OwnPersonId = 1;
            r.Suppressed = c.Suppressed;
            r.CostId = c.CostId;
            r.PersId = c.PersId;
            r.Dated = c.Dated;
            // A tab file writes one CRLF per row and no header, so counting them counts rows.
            EXPECT_EQ(Export(r).count("\r\n"), c.Rows);
        }
    }

    TEST_F(ExportTest, ProgressEndsAtOneAndARefusingDeviceRaises)
    {
        FillBook();
        std::vector<double> progress;
        // The progress values are collected while a comma file is written.
        Export(Request(TExportFormat::Comma, false), &progress);
        ASSERT_FALSE(progress.empty());
        EXPECT_DOUBLE_EQ(progress.back(), 1.0);
        // The values never go down, and the last one is exactly 1.0.
        EXPECT_TRUE(std::is_sorted(progress.begin(), progress.end()));

        // The database file opened read-only gives a device that refuses writes.
        QFile readOnly(dbFile());
        ASSERT_TRUE(readOnly.open(QIODevice::ReadOnly));
        TExportWriter w(db, *source, clock);
        // Write raises EExportWrite when the device refuses the data.
        EXPECT_THROW(w.Write(Request(TExportFormat::Html, true), readOnly), EExportWrite);
    }

    TEST(ExportNames, DefaultExtensionFollowsTheFilter)
    {
        // The three filters come in comma, tab and HTML order, each listing its extension in both
        // cases.
        EXPECT_EQ(ExportFilters(),
            QStringList({ QStringLiteral("Kommadateien (*.csv *.CSV)"),
                QStringLiteral("Tabulatordateien (*.txt *.TXT)"), QStringLiteral("HTML (*.htm *.HTM)") }));
        // A name without an extension gets the extension of the chosen format; the HTML filter
        // maps to .htm.
        EXPECT_EQ(ExportFileName(QStringLiteral("/tmp/year"), ExportFormatOfFilter(ExportTexts::FilterHtml)),
            QStringLiteral("/tmp/year.htm"));
        EXPECT_EQ(ExportFileName(QStringLiteral("/tmp/year"), TExportFormat::Tab), QStringLiteral("/tmp/year.txt"));
        // A name that already has an extension keeps it, even one belonging to another format.
        EXPECT_EQ(
            ExportFileName(QStringLiteral("/tmp/year.CSV"), TExportFormat::Html), QStringLiteral("/tmp/year.CSV"));
        // CRLF, CR and LF each become one bar, a tab becomes a space, a quote is doubled, and the
        // whole text is wrapped in quotes.
        EXPECT_EQ(QuoteExportText(QStringLiteral("a\r\nb\rc\nd\te\"")), QStringLiteral("\"a|b|c|d e\"\"\""));
    }

} // namespace
} // namespace hl::test
