/*
 * Test fixture on top of SmallBookTest. It builds a report source over the test database, fills a
 * small journal and expense book, writes exports to a memory buffer, and hands exported bytes to
 * python3 as an independent reader. SetUp runs the base SetUp first because the source uses its db
 * and tree. TearDown drops the source before the base TearDown and restores the default locale
 * that tests change. A test calls FillBook, then builds a Request, passes it to Export, and may
 * check the bytes through Python.
 */
#pragma once
// A small journal and expense book for the export tests: texts with quotes,
// commas, line breaks and markup, 07:20 and midnight, unnumbered expenses,
// categories (one with a comma), a cost centre whose name holds a comma.
// Rows are written in the order the export reads them, so a re-import
// gives the same row order.

#include "reports/dbreportsource.h"
#include "reports/exportwriter.h"
#include "support/smallbook.h"

#include <QBuffer>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLocale>
#include <QProcess>

#include <memory>

namespace hl::test {

class ExportTest : public SmallBookTest {
protected:
    void SetUp() override
    {
        SmallBookTest::SetUp();
        // The second lambda reads the clock each time it is called, so the time set on the next
        // line is what the source sees.
        source = std::make_unique<TDbReportSource>(
            db, tree, [](TDateTime) { return 80000; }, [this] { return clock.NowDateTime(); });
        clock.Set(QDateTime(QDate(2026, 3, 9), QTime(14, 5, 7)));
    }
    void TearDown() override
    {
        // The source refers to the base fixture's database and tree, so it must go before they do.
        source.reset();
        // Tests set a process-wide default locale; putting en_US back keeps later tests from
        // inheriting it.
        QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
        SmallBookTest::TearDown();
    }
    // A cost centre whose name holds a comma, and a category with one.
    void AddOwnMasterData() override
    {
        AddCost(3, QStringLiteral("Smith, Jones & Co"), 1, 0, QStringLiteral("SC3"));
        AddCat(2, QStringLiteral("R,D"), QStringLiteral("Research, development"), QStringLiteral("SK2"));
    }

    // Maps a day of the fixed month to the day number the journal stores.
    static int D(int d) { return DateToDayNo(QDate(2026, 3, d)); }

    void Entry(int day, int start, int end, int pers, int cost, const QString& text, int cat)
    {
        // Start and end are in ten-thousandths of an hour, from 0 up to 240000, and a category of
        // -1 means none.
        ASSERT_TRUE(journal->InsertInJournal(pers, cost, day, start, end, text, QStringLiteral("seed"), cat, uaNone));
    }
    void Expense(int day, int typ, int pers, int cost, int belegNo, const QString& text, int amount, int p1, int p2,
        double p3, const QString& p4)
    {
        // Amounts are in hundredths, so 123450 exports as 1234.50.
        ASSERT_TRUE(journal->InsertOrUpdateExpense(
            day, typ, pers, cost, belegNo, text, amount, p1, p2, p3, p4, QStringLiteral("seed"), uaNone));
    }

    // Days 2 to 4 of March 2026; day 5 lies after the usual period.
    void FillBook()
    {
        // Seven entries fall in the period: four on day 2, two on day 3 and one on day 4. Two of
        // the day-2 entries start at 73333, which is 7:20.
        Entry(D(2), 0, 10000, 1, 1, QStringLiteral("night shift"), -1);
        Entry(D(2), 73333, 80000, 1, 2, QStringLiteral("Say \"hi\", then go"), 1);
        Entry(D(2), 73333, 120000, 2, 3, QStringLiteral("line1\nline2"), 2);
        Entry(D(2), 220000, 240000, 2, 1, QStringLiteral(u"a < b & c; äöü"), -1);
        Entry(D(3), 80000, 120000, 1, 1, QString(), 1);
        Entry(D(3), 130000, 175000, 2, 2, QStringLiteral("\"quoted\""), -1);
        Entry(D(4), 90000, 100000, 1, 3, QStringLiteral("end day"), 2);
        // The day-5 entry and expense lie after the period Request sets, so only undated requests
        // include them.
        Entry(D(5), 90000, 100000, 2, 1, QStringLiteral("outside"), -1);

        // Four expenses lie in the period, one for each type from 0 to 3.
        Expense(D(2), 0, 1, 1, 0, QStringLiteral("Taxi, airport"), 123450, 0, 0, 0.0, QString());
        Expense(D(2), 1, 2, 3, 7, QStringLiteral("He said \"ok\""), 1500, 3, 500, 0.0, QStringLiteral("pcs"));
        Expense(D(3), 2, 1, 2, 0, QStringLiteral("two\nlines"), 4275, 0, 150, 28.5, QStringLiteral("km"));
        Expense(D(4), 3, 2, 1, 0, QStringLiteral("foreign"), 10000, 0, 0, 1.0825, QStringLiteral("USD, cash"));
        Expense(D(5), 0, 2, 2, 0, QStringLiteral("outside"), 100, 0, 0, 0.0, QString());
    }

    TExportRequest Request(TExportFormat format, bool expenses) const
    {
        // These are the defaults most tests start from: a dated period of days 2 to 4, categories
        // on, and group text All. Callers change single fields afterwards.
        TExportRequest r;
        r.Format = format;
        r.Expenses = expenses;
        r.Dated = true;
        r.FirstDay = D(2);
        r.LastDay = D(4);
        r.UseWorkCat = true;
        r.GroupText = QStringLiteral("All");
        return r;
    }

    QByteArray Export(const TExportRequest& r, std::vector<double>* progress = nullptr)
    {
        // Writing to a QBuffer keeps the export in memory, so its bytes can be returned without a
        // file.
        QBuffer buf;
        buf.open(QIODevice::WriteOnly);
        TExportWriter w(db, *source, clock);
        if (progress)
            w.OnProgress = [progress](double p) { progress->push_back(p); };
        w.Write(r, buf);
        return buf.data();
    }

    // What python3 reads from each file, in one run (its start is slow):
    // mode "," or TAB gives the csv rows, "html" the rows of cells and the
    // content type of the page.
    struct TPeerFile {
        QByteArray Bytes;
        QString Mode;
    };
    QJsonArray Python(const std::vector<TPeerFile>& files)
    {
        // The script is passed with python3 -c, followed by one path and mode pair per file.
        QStringList args { QStringLiteral("-c"), QString::fromLatin1(kPeerReader) };
        for (size_t i = 0; i < files.size(); ++i) {
            // Each file is written as peerN.dat in the test folder. f is closed when it leaves
            // scope at the end of the iteration, before python3 starts.
            const QString path = dir() + QStringLiteral("/peer%1.dat").arg(i);
            QFile f(path);
            EXPECT_TRUE(f.open(QIODevice::WriteOnly));
            f.write(files[i].Bytes);
            args << path << files[i].Mode;
        }
        QProcess p;
        p.start(QStringLiteral("python3"), args);
        // A missing or hanging python3 fails here after at most 60 seconds.
        EXPECT_TRUE(p.waitForFinished(60000)) << "python3 missing or hanging";
        const QByteArray err = p.readAllStandardError();
        // Any output on stderr, such as a csv.Error raised by strict parsing, fails the test and
        // is shown.
        EXPECT_TRUE(err.isEmpty()) << err.constData();
        // The JSON array holds one element per file, in the order given.
        return QJsonDocument::fromJson(p.readAllStandardOutput()).array();
    }

    // The HTML parser starts a new list at each tr and appends a cell's collected text at its
    // closing td; text outside a td is dropped. Separated files are opened with newline='' so the
    // csv module handles CRLF and quoted line breaks itself, and strict=True turns bad quoting
    // into an error.
    static constexpr const char* kPeerReader = R"(
import csv, json, sys
from html.parser import HTMLParser
class P(HTMLParser):
    def __init__(self):
        super().__init__()
        self.rows, self.row, self.cell, self.meta = [], None, None, ''
    def handle_starttag(self, tag, attrs):
        if tag == 'tr':
            self.row = []
            self.rows.append(self.row)
        elif tag == 'td':
            self.cell = ''
        elif tag == 'meta':
            self.meta = dict(attrs).get('content', '')
    def handle_endtag(self, tag):
        if tag == 'td' and self.cell is not None and self.row is not None:
            self.row.append(self.cell)
            self.cell = None
    def handle_data(self, data):
        if self.cell is not None:
            self.cell += data
out = []
for path, mode in zip(sys.argv[1::2], sys.argv[2::2]):
    if mode == 'html':
        p = P()
        p.feed(open(path, encoding='utf-8').read())
        p.close()
        out.append({'rows': p.rows, 'meta': p.meta})
    else:
        with open(path, newline='', encoding='utf-8') as f:
            out.append(list(csv.reader(f, delimiter=mode, strict=True)))
print(json.dumps(out))
)";

    // Created in SetUp and released in TearDown.
    std::unique_ptr<TDbReportSource> source;
};

} // namespace hl::test
