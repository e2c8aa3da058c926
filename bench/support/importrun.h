#pragma once
// What the import benchmarks share: a file of journal lines (20 known
// persons, one cost centre, no questions), a database with the persons and
// the cost centre they name, one import through the import window, the peak
// resident memory of the process and the longest pause of the event loop.

#include "benchdb.h"
#include "core/datastores.h"
#include "core/masterdata.h"
#include "desktop/dialogs/formimport.h"
#include "platform/inifile.h"

#include <QElapsedTimer>
#include <QFile>
#include <QTimer>

#include <malloc.h>

#include <algorithm>
#include <fstream>
#include <functional>
#include <map>
#include <memory>
#include <stdexcept>
#include <string>

namespace hl::bench {

inline constexpr int kImportPersons = 20;
inline constexpr int kImportSlots = 14; // half-hour entries from 07:00 per person and day

// Peak resident memory since the last reset, in MB.
inline double PeakRssMb()
{
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line))
        if (line.rfind("VmHWM:", 0) == 0)
            return std::stod(line.substr(6)) / 1024.0;
    return -1;
}

inline void ResetPeakRss()
{
    // What an earlier run freed would still count as resident.
    malloc_trim(0);
    std::ofstream clear("/proc/self/clear_refs");
    clear << "5";
}

// The line of number i: person, day and half hour as the file has them.
struct TImportLine {
    int Pers;
    QDate Day;
    int Minutes; // start, from midnight
};

inline TImportLine ImportLine(int i)
{
    return { (i / kImportSlots) % kImportPersons + 1, QDate(2030, 1, 1).addDays(i / (kImportSlots * kImportPersons)),
        7 * 60 + (i % kImportSlots) * 30 };
}

inline QString WriteImportLines(const QString& fileName, int lines)
{
    QFile f(fileName);
    if (!f.open(QIODevice::WriteOnly))
        throw std::runtime_error("cannot write the import file");
    QByteArray chunk;
    for (int i = 0; i < lines; ++i) {
        const TImportLine l = ImportLine(i);
        chunk += QStringLiteral("%1/%2/%3,%4:%5,%6:%7,,work,P%8 Person,Alpha\n")
                     .arg(l.Day.month())
                     .arg(l.Day.day())
                     .arg(l.Day.year())
                     .arg(l.Minutes / 60)
                     .arg(l.Minutes % 60, 2, 10, QLatin1Char('0'))
                     .arg((l.Minutes + 30) / 60)
                     .arg((l.Minutes + 30) % 60, 2, 10, QLatin1Char('0'))
                     .arg(l.Pers)
                     .toLatin1();
        if (chunk.size() > (1 << 20)) {
            f.write(chunk);
            chunk.clear();
        }
    }
    f.write(chunk);
    return fileName;
}

// The file of so many lines, written once for the program's run.
inline const QString& ImportLinesFile(int lines)
{
    static QTemporaryDir dir;
    static std::map<int, QString> files;
    auto it = files.find(lines);
    if (it == files.end())
        it = files.emplace(lines, WriteImportLines(dir.filePath(QStringLiteral("lines%1.csv").arg(lines)), lines))
                 .first;
    return it->second;
}

// A new database with the persons and the cost centre the lines name (with
// SIDs, as synchronisation needs them); withAccount: one that synchronises.
inline std::unique_ptr<TBenchDataMain> ImportDatabase(bool withAccount = false)
{
    auto b = std::make_unique<TBenchDataMain>(QDateTime(QDate(2026, 3, 18), QTime(9, 0)), [withAccount](TIniFile& ini) {
        if (withAccount)
            ini.WriteString(QStringLiteral("AccountID"), QStringLiteral("bench"));
    });
    TDatabase& db = b->DM->Db();
    db.execScript(QStringLiteral("DELETE FROM Journal; DELETE FROM Pers; DELETE FROM Cost;"));
    for (int p = 1; p <= kImportPersons; ++p)
        db.exec(QStringLiteral(
                    "INSERT INTO Pers (PersID, FirstName, LastName, Style, SyncID) VALUES (?, ?, 'Person', 0, ?)"),
            { p, QStringLiteral("P%1").arg(p), QStringLiteral("SP%1").arg(p) });
    db.execScript(
        QStringLiteral("INSERT INTO Cost (CostId, CostName, Color, GroupID, SyncID) VALUES (1, 'Alpha', 0, 0, 'SC1')"));
    b->Stores->Master().SetPersOrder();
    b->Stores->Master().SetCostOrder();
    return b;
}

inline int JournalRows(TBenchDataMain& b)
{
    return b.DM->Db().scalar(QStringLiteral("SELECT COUNT(*) FROM Journal"))->toInt();
}

// One import of the file through the window; progress is told the window
// and the percentage, finished is called once the log waits for Ok.
inline void WindowImport(TBenchDataMain& b, const QString& fileName,
    const std::function<void(TFormImport&, int)>& progress = {}, const std::function<void()>& finished = {})
{
    TFormImport form(TDesktopContext { *b.Stores, b.Prompt, b.Clock }, nullptr, nullptr);
    form.AskFile = [fileName](QWidget*) { return fileName; };
    form.OnProgress = [&](int percent) {
        if (progress)
            progress(form, percent);
    };
    form.OnFinished = [&] {
        if (finished)
            finished();
        form.accept();
    };
    form.Start();
}

// The longest time between two turns of a 5 ms timer while it runs: how long
// the window could not answer.
class TEventLoopGap {
public:
    TEventLoopGap()
    {
        QObject::connect(&fTimer, &QTimer::timeout, [this] {
            const qint64 now = fClock.nsecsElapsed();
            fLongestNs = std::max(fLongestNs, now - fLastNs);
            fLastNs = now;
        });
        fClock.start();
        fTimer.start(5);
    }
    double LongestMs() const { return double(std::max(fLongestNs, fClock.nsecsElapsed() - fLastNs)) / 1e6; }

private:
    QTimer fTimer;
    QElapsedTimer fClock;
    qint64 fLastNs = 0;
    qint64 fLongestNs = 0;
};

} // namespace hl::bench
