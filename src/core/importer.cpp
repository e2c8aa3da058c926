#include "core/importer.h"

#include "core/db.h"
#include "core/importfields.h"
#include "core/inputlimits.h"

#include <QBuffer>
#include <QElapsedTimer>

#include <initializer_list>
#include <utility>

namespace hl {

namespace {

    // The counts of the summary: entries written, one or many.
    QString Entries(int n, const char* one, const char* many)
    {
        return n == 1 ? QString::fromLatin1(one) : QString::fromLatin1(many).arg(n);
    }
    constexpr const char* kNotImported = "The lines from line %1 on were not imported";

    // The fields of a log line, each right-aligned to its width in
    // characters and separated by a blank, as the log has always shown
    // them. Built without a format and its conversions: every line of an
    // import is logged.
    struct TLogField {
        QStringView Text;
        qsizetype Width = 0;
    };
    QString Fixed(std::initializer_list<TLogField> fields)
    {
        QString line;
        line.reserve(64);
        bool first = true;
        for (const auto& [text, width] : fields) {
            if (!std::exchange(first, false))
                line.append(QLatin1Char(' '));
            const qsizetype pad = width - text.size();
            if (pad > 0)
                line.append(QString(pad, QLatin1Char(' ')));
            line.append(text);
        }
        return line;
    }

    // The database's words without the statement that its errors name after
    // them in parentheses: the user cannot act on SQL.
    QString Reason(const EDatabaseError& e)
    {
        const QString text = e.message();
        if (!text.endsWith(QLatin1Char(')')))
            return text;
        for (qsizetype open = text.indexOf(QLatin1String(" (")); open > 0;
             open = text.indexOf(QLatin1String(" ("), open + 1)) {
            const QStringView statement = QStringView(text).sliced(open + 2);
            for (const char* word : { "INSERT ", "SELECT ", "UPDATE ", "DELETE ", "REPLACE ", "WITH " })
                if (statement.startsWith(QLatin1String(word), Qt::CaseInsensitive))
                    return text.left(open);
        }
        return text;
    }

    // An amount field, read as the editors read amounts. A text that is no
    // amount is an error of the line, never an amount of 0; only the optional
    // amount (Param2) may be left empty.
    int ReadAmountField(const QString& text, const QLocale& locale, bool optional)
    {
        if (optional && text.trimmed().isEmpty())
            return 0;
        const TAmountReading r = ReadAmount(text, locale);
        if (r.State == TAmountReading::TooLarge)
            throw EConvertError(AmountRefusal(text, r).replace(QLatin1Char('\n'), QLatin1Char(' ')));
        if (!r.IsValid())
            throw EConvertError(QStringLiteral("'%1' is not a valid amount").arg(text.trimmed()));
        return static_cast<int>(r.Amount);
    }

} // namespace

TImporter::TImporter(IImportStore& store, IPrompt& prompt, const QLocale& locale, int clockYear)
    : fStore(store)
    , fPrompt(prompt)
    , fFormat(locale)
    , fClockYear(clockYear)
{
}

void TImporter::Log(const QString& text)
{
    if (OnLog)
        OnLog(text);
}

TImportResult TImporter::Run(const QString& fileName, const QByteArray& bytes)
{
    QBuffer buffer;
    buffer.setData(bytes);
    buffer.open(QIODevice::ReadOnly);
    return Run(fileName, buffer);
}

TImportResult TImporter::Run(const QString& fileName, QIODevice& file)
{
    fCounter = 1;
    fAdded = 0;
    fReplaced = 0;
    fUnchanged = 0;
    fKept = 0;
    fFirstOpen = 1;
    fLine = 1;
    fStopAsked = false;
    Log(QStringLiteral("Import file:") + fileName);
    const QChar sep = fileName.toUpper().endsWith(QLatin1String(".CSV")) ? QLatin1Char(',') : QLatin1Char('\t');
    TImportResult result = TImportResult::Done;
    try {
        TImportText text(file);
        result = Lines(sep, text);
        if (result == TImportResult::Cancelled)
            fStore.Rollback();
        else
            fStore.Commit();
    } catch (const EDatabaseError& e) {
        // Nothing of the open transaction stays, and nothing is written after
        // the error: the user learns the line and the database's reason.
        fStore.Rollback();
        // Rows go to the file many at a time: the line is the one in hand
        // when the database refused, the last one at the end of the file.
        fAdded = fKept;
        const QString msg = Reason(e) + QStringLiteral(" Line: ") + QString::number(fLine);
        Log(msg);
        fPrompt.ShowMessage(msg + QLatin1Char('\n') + StopSummary().join(QLatin1Char('\n')), TPromptKind::Error);
        result = TImportResult::Stopped;
    }
    if (result == TImportResult::Done) {
        // The count is of the entries added: a line whose entry was there
        // already, alike or replaced, adds nothing.
        if (fReplaced > 0)
            Log(Entries(fReplaced, "1 entry replaced", "%1 entries replaced"));
        if (fUnchanged > 0)
            Log(Entries(fUnchanged, "1 entry was there already", "%1 entries were there already"));
        Log(Entries(fAdded, "1 entry imported", "%1 entries imported"));
        if (OnProgress)
            OnProgress(100);
    } else {
        // However the run stopped, the log ends with what stays of it.
        if (result == TImportResult::Cancelled)
            fAdded = fKept;
        for (const QString& line : StopSummary())
            Log(line);
    }
    // A stop still shows what was written and the persons and cost centres made.
    try {
        fStore.Finish();
    } catch (const EDatabaseError& e) {
        Log(Reason(e));
        fPrompt.ShowMessage(Reason(e), TPromptKind::Error);
    }
    return result;
}

TImportResult TImporter::Lines(QChar sep, TImportText& text)
{
    int lastPercent = -1;
    QElapsedTimer sinceProgress;
    sinceProgress.start();
    QStringView line;
    QStringList fields;
    while (text.NextLine(line)) {
        if (line.endsWith(QLatin1Char('\r')))
            line.chop(1);
        if (line.isEmpty() || line.startsWith(QLatin1Char(';')))
            continue;
        const qsizetype size = qMax<qsizetype>(text.Size(), 1);
        const int percent = static_cast<int>(qMin(text.Position(), size) * 100 / size);
        if (OnProgress && (percent != lastPercent || sinceProgress.hasExpired(ProgressInterval))) {
            lastPercent = percent;
            fStore.Flush();
            OnProgress(percent);
            sinceProgress.start();
        }
        if (fStopAsked) {
            Log(QStringLiteral("Import cancelled in line %1").arg(fCounter));
            return TImportResult::Cancelled;
        }
        fLine = fCounter;
        SplitImportLine(line, sep, fields);
        TAnswer answer = TAnswer::Go;
        try {
            const int typ = ReadExpenseType(fields.value(0));
            answer = typ >= 0 ? ImportExpense(fields, typ) : ImportJournal(fields);
        } catch (const EConvertError& e) {
            Commit();
            const QString msg = QString::fromUtf8(e.what()) + QStringLiteral(" Line: ") + QString::number(fCounter);
            Log(msg);
            fPrompt.ShowMessage(msg + QLatin1Char('\n') + StopSummary().join(QLatin1Char('\n')), TPromptKind::Error);
            return TImportResult::Stopped;
        }
        if (answer == TAnswer::Stop)
            return TImportResult::Cancelled;
        ++fCounter;
    }
    return TImportResult::Done;
}

void TImporter::Commit()
{
    fStore.Commit();
    fFirstOpen = fCounter;
    fKept = fAdded;
}

void TImporter::Count(TImportWrite done)
{
    switch (done) {
    case TImportWrite::Inserted:
        ++fAdded;
        break;
    case TImportWrite::Replaced:
        ++fReplaced;
        break;
    case TImportWrite::Unchanged:
        ++fUnchanged;
        break;
    }
}

QStringList TImporter::StopSummary() const
{
    return { Entries(fKept, "1 entry was imported before the stop", "%1 entries were imported before the stop"),
        QString::fromLatin1(kNotImported).arg(fFirstOpen) };
}

TImporter::TAnswer TImporter::Ask(const QString& fmt, const QString& what, int& id, const std::function<int()>& create)
{
    Commit();
    const auto a = fPrompt.Question(fmt.arg(fCounter).arg(what),
        { TPromptAnswer::Yes, TPromptAnswer::No, TPromptAnswer::Cancel }, TPromptKind::Confirmation);
    if (a == TPromptAnswer::Cancel)
        return TAnswer::Stop;
    if (a != TPromptAnswer::Yes)
        return TAnswer::Skip;
    // A record the user declined after all (-1) leaves the line out.
    id = create();
    return id < 0 ? TAnswer::Skip : TAnswer::Go;
}

TImporter::TAnswer TImporter::AskCategory(const QString& shortText, int& id)
{
    return Ask(QStringLiteral("Unknown category in line %1\nWould you like to create the category \"%2\" now?"),
        shortText, id, [&] {
            // Cancel in the text box takes the Yes back; a category left
            // without a text is named by its short text, never blank.
            QString catText;
            if (!fPrompt.InputQuery(QStringLiteral("Category text for %1").arg(shortText),
                    QStringLiteral("Fill in the category text:"), catText))
                return -1;
            catText = catText.trimmed();
            return fStore.CreateCat(shortText, catText.isEmpty() ? shortText.trimmed() : catText);
        });
}

TImporter::TAnswer TImporter::ErrorBox(const QString& text)
{
    Commit();
    const auto a = fPrompt.Question(text, { TPromptAnswer::Ok, TPromptAnswer::Cancel }, TPromptKind::Error);
    return a == TPromptAnswer::Cancel ? TAnswer::Stop : TAnswer::Skip;
}

// A line cut short or broken names nobody: an empty name is an error of the
// line, never a new record. A path with an empty folder or cost-centre name
// is refused unless it is already there.
TImporter::TAnswer TImporter::EmptyNames(const QString& persName, const QString& costPath, int cost)
{
    const auto blank = [](QStringView name) { return name.trimmed().isEmpty(); };
    const char* what = nullptr;
    if (blank(persName))
        what = "collaborator";
    else if (cost < 0) {
        for (QStringView part : QStringView(costPath).tokenize(QLatin1Char('/')))
            if (blank(part))
                what = "cost center";
    }
    if (!what)
        return TAnswer::Go;
    return ErrorBox(QStringLiteral("Empty name of the %1 in line %2").arg(QLatin1String(what)).arg(fCounter));
}

static const QString kUnknownCost
    = QStringLiteral("Unknown cost center in line %1\nWould you like to create the cost center \"%2\" now?");
static const QString kUnknownPers
    = QStringLiteral("Unknown personnel entry in line %1\nWould you like to create the collaborator \"%2\" now?");

// The cost centre is asked for even when an earlier question skips the line,
// the person only while the line is still to be written.
TImporter::TAnswer TImporter::AskCostAndPers(
    TAnswer a, const QString& costPath, int& cost, const QString& persName, int& pers)
{
    if (a == TAnswer::Stop)
        return a;
    if (cost < 0) {
        const TAnswer c = Ask(kUnknownCost, costPath, cost, [&] { return fStore.CreateCost(costPath); });
        if (c != TAnswer::Go)
            a = c;
    }
    if (a == TAnswer::Go && pers < 0)
        a = Ask(kUnknownPers, persName, pers, [&] { return fStore.CreatePers(persName); });
    return a;
}

TImporter::TAnswer TImporter::ImportJournal(const QStringList& f)
{
    if (OnLog)
        OnLog(Fixed({ { f.value(0), 8 }, { f.value(1), 8 }, { f.value(5), 10 }, { f.value(6), 20 } }));
    const int date = ReadImportDate(f.value(0), fFormat, fClockYear);
    const int start = ReadImportTime(f.value(1), fFormat) % kUnitsPerDay;
    int end = ReadImportTime(f.value(2), fFormat);
    if (end == 0)
        end = kUnitsPerDay;
    int duration = ReadImportDuration(f.value(3), fFormat);
    const QString text = ReadImportText(f.value(4));
    const QString persName = f.value(5);
    const QString costPath = f.value(6);
    const QString shortText = f.value(7);

    int cost = fStore.FindCost(costPath);
    int pers = fStore.FindPers(persName);
    TAnswer a = EmptyNames(persName, costPath, cost);
    if (a != TAnswer::Go)
        return a;
    int cat = -1;
    if (!shortText.trimmed().isEmpty() && shortText != QLatin1String(" - ")) {
        cat = fStore.FindCat(shortText);
        if (cat < 0)
            a = AskCategory(shortText, cat);
    }
    a = AskCostAndPers(a, costPath, cost, persName, pers);
    if (a != TAnswer::Go)
        return a;

    const auto timesError = [&] {
        return ErrorBox(
                   QStringLiteral("Start time, end time and duration do not match! Line: ") + QString::number(fCounter))
                == TAnswer::Stop
            ? TAnswer::Stop
            : TAnswer::Go;
    };
    if (end <= start)
        return timesError();
    const int calc = static_cast<int>(Round((end - start) / 10.0));
    if (duration == 0)
        duration = calc;
    if (qAbs(duration - calc) >= 5)
        return timesError();

    const auto overlapBox = [&] {
        return ErrorBox(QStringLiteral("The journal already holds another entry at this time \r%1 %2 for this "
                                       "person\r%3 in line %4\rDo you want to ignore this line and continue the "
                                       "import?")
                            .arg(f.value(0), f.value(1), persName)
                            .arg(fCounter));
    };
    switch (fStore.SearchJournal2(date, start, end, pers, cost, text, cat)) {
    case 0:
        Count(fStore.InsertJournal(pers, cost, date, start, end, text, cat));
        return TAnswer::Go;
    case -1:
        Count(TImportWrite::Unchanged);
        return TAnswer::Go;
    case 2:
    case 3:
        if (fStore.OverlapsOther(date, start, end, pers, start))
            return overlapBox() == TAnswer::Stop ? TAnswer::Stop : TAnswer::Go;
        Count(fStore.ReplaceJournal(pers, cost, date, start, end, text, cat));
        return TAnswer::Go;
    default:
        return overlapBox() == TAnswer::Stop ? TAnswer::Stop : TAnswer::Go;
    }
}

TImporter::TAnswer TImporter::ImportExpense(const QStringList& f, int typ)
{
    if (OnLog)
        OnLog(Fixed({ { f.value(1), 8 }, { f.value(3), 8 }, { f.value(4), 10 }, { f.value(2), 20 } }));
    const int date = ReadImportDate(f.value(1), fFormat, fClockYear);
    const QString text = ReadImportText(f.value(2));
    const QString persName = f.value(3);
    const QString costPath = f.value(4);
    const int belegNo = ReadImportInt(f.value(5));
    const int amount = ReadAmountField(f.value(6), fFormat.Locale, false);
    const int param1 = ReadImportInt(f.value(7));
    const int param2 = ReadAmountField(f.value(8), fFormat.Locale, true);
    const double param3 = ReadImportReal(f.value(9), fFormat.Locale);
    const QString param4 = f.value(10);

    int cost = fStore.FindCost(costPath);
    int pers = fStore.FindPers(persName);
    if (const TAnswer a = EmptyNames(persName, costPath, cost); a != TAnswer::Go)
        return a;
    if (const TAnswer a = AskCostAndPers(TAnswer::Go, costPath, cost, persName, pers); a != TAnswer::Go)
        return a;
    Count(fStore.InsertExpense(date, typ, pers, cost, belegNo, text, amount, param1, param2, param3, param4));
    return TAnswer::Go;
}

} // namespace hl
