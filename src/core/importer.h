#pragma once
// The import of journal and expense lines from a text file: line rules,
// questions through IPrompt, log and progress through callbacks. Writes go
// through IImportStore, so the rules run against the database or a fake.

#include "core/importfields.h"
#include "core/prompt.h"

#include <QByteArray>
#include <QLocale>
#include <QString>
#include <QStringList>

#include <functional>

namespace hl {

// What a write of the store did with a line's entry: added it, replaced the
// record under its key, or left an identical record as it was.
enum class TImportWrite { Inserted, Replaced, Unchanged };

class IImportStore {
public:
    virtual ~IImportStore() = default;
    // -1 when unknown.
    virtual int FindPers(const QString& name) = 0;
    virtual int FindCost(const QString& path) = 0;
    virtual int FindCat(const QString& shortText) = 0;
    virtual int CreatePers(const QString& name) = 0;
    virtual int CreateCost(const QString& path) = 0;
    virtual int CreateCat(const QString& shortText, const QString& catText) = 0;
    // 0 none, -1 identical, 1 another start, 2 same times other data, 3 same start other end.
    virtual int SearchJournal2(int date, int start, int end, int pers, int cost, const QString& text, int cat) = 0;
    // True when start..end collides with an entry of the person other than the one starting at ignoreStart.
    virtual bool OverlapsOther(int date, int start, int end, int pers, int ignoreStart) = 0;
    virtual TImportWrite InsertJournal(int pers, int cost, int date, int start, int end, const QString& text, int cat)
        = 0;
    // Replaces the person's entry of that day and start.
    virtual TImportWrite ReplaceJournal(int pers, int cost, int date, int start, int end, const QString& text, int cat)
        = 0;
    // An expense under the key of a stored one (day, person, cost centre and
    // reference number) replaces it, unless the two are alike.
    virtual TImportWrite InsertExpense(int date, int typ, int pers, int cost, int belegNo, const QString& text,
        int amount, int param1, int param2, double param3, const QString& param4)
        = 0;
    // Writes what the store holds back for a batch, before anything else may
    // reach the database (the caller's progress handler processes events).
    virtual void Flush() { }
    // Ends the transaction holding the lines written since the last question.
    virtual void Commit() = 0;
    // Drops that transaction and whatever the store holds back for it.
    virtual void Rollback() = 0;
    // Views, maps and lists after the run, also after a stop.
    virtual void Finish() = 0;
};

// Cancelled: a question answered with Cancel, or Stop(). Stopped: a field
// that cannot be read, or a database error (the open transaction rolled back).
enum class TImportResult { Done, Cancelled, Stopped };

class TImporter {
public:
    TImporter(IImportStore& store, IPrompt& prompt, const QLocale& locale, int clockYear);

    std::function<void(const QString&)> OnLog;
    // Called when the percentage changes and at least every ProgressInterval
    // milliseconds, so a caller that processes events there stays responsive.
    std::function<void(int percent)> OnProgress;
    int ProgressInterval = 50;

    // fileName decides the separator: "," for ".CSV" in any case, else tab.
    TImportResult Run(const QString& fileName, const QByteArray& bytes);
    // The file read as it goes, so its length costs no memory.
    TImportResult Run(const QString& fileName, QIODevice& file);
    // Asked for from OnProgress (a Cancel button): the run stops after the
    // line in hand and rolls the lines since the last question back.
    void Stop() { fStopAsked = true; }
    // Data lines handled or skipped.
    int Count() const { return fCounter - 1; }
    // Entries the run added (after a stop: those kept), replaced, and found
    // alike in the database.
    int Added() const { return fAdded; }
    int Replaced() const { return fReplaced; }
    int Unchanged() const { return fUnchanged; }

private:
    enum class TAnswer { Go, Skip, Stop };
    TAnswer ImportJournal(const QStringList& f);
    TAnswer ImportExpense(const QStringList& f, int typ);
    TAnswer Ask(const QString& fmt, const QString& what, int& id, const std::function<int()>& create);
    TAnswer AskCostAndPers(TAnswer a, const QString& costPath, int& cost, const QString& persName, int& pers);
    TAnswer AskCategory(const QString& shortText, int& id);
    TAnswer ErrorBox(const QString& text);
    TAnswer EmptyNames(const QString& persName, const QString& costPath, int cost);
    void Commit();
    // Counts what the store did with the line's entry.
    void Count(TImportWrite done);
    // What stays of a stopped run: the entries kept, and the first line not imported.
    QStringList StopSummary() const;
    TImportResult Lines(QChar sep, TImportText& text);
    void Log(const QString& text);

    IImportStore& fStore;
    IPrompt& fPrompt;
    TImportFormat fFormat;
    int fClockYear;
    int fCounter = 1;
    int fAdded = 0;
    int fReplaced = 0;
    int fUnchanged = 0;
    // Entries added and committed: what a rollback leaves.
    int fKept = 0;
    // The first line of the open transaction, and the line in hand.
    int fFirstOpen = 1;
    int fLine = 1;
    bool fStopAsked = false;
};

} // namespace hl
