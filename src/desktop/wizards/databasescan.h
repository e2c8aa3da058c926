#pragma once
// The search for an existing database file below a list of roots, run off
// the GUI thread so the wizard stays responsive. The window polls the folder
// being searched and the outcome; a stop request ends the search within one
// folder.

#include <QString>
#include <QStringList>

#include <atomic>
#include <functional>
#include <mutex>
#include <thread>

namespace hl {

// The roots of a search on this computer: the home folder, then every ready
// mounted volume that holds real files (pseudo file systems left out).
QStringList DefaultScanRoots();

class TDatabaseScan {
public:
    TDatabaseScan() = default;
    ~TDatabaseScan();
    TDatabaseScan(const TDatabaseScan&) = delete;
    TDatabaseScan& operator=(const TDatabaseScan&) = delete;

    // Starts a search for fileName below the roots in this order; a running
    // search is stopped first. The search stops at the first root that holds
    // the file. It never follows symbolic links and stays on each root's file
    // system.
    void Start(const QStringList& roots, const QString& fileName);
    // Asks the search to end and waits for it.
    void Stop();

    bool Running() const { return fRunning.load(); }
    // The folder searched last (empty before the first).
    QString CurrentFolder() const;
    // The folder where the file was found; empty when not (yet) found.
    QString FoundFolder() const;

    // Tests: runs in the search's thread for every folder entered.
    std::function<void(const QString&)> OnFolder;

private:
    void Run(QStringList roots, QString fileName);
    bool ScanRoot(const QString& root, const QString& fileName);
    void SetCurrent(const QString& folder);

    std::thread fThread;
    std::atomic<bool> fStopScan { false };
    std::atomic<bool> fRunning { false };
    mutable std::mutex fMutex;
    QString fCurrent;
    QString fFound;
};

} // namespace hl
