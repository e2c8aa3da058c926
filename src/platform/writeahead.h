#pragma once
// Starts the disk writes of a file's changed pages without waiting for them.
// A long transaction leaves the pages it spills from its cache with the
// system until its commit, whose wait for the disk then freezes the window
// for as long as all of them take to write; started early, the commit waits
// for the last few only; finished before the commit (on a thread of its
// own, while the window answers), the commit's wait is for the pages it
// writes itself.

#include <QString>

namespace hl {

class TWriteAhead {
public:
    // Nothing is started for a file that cannot be opened.
    explicit TWriteAhead(const QString& fileName);
    ~TWriteAhead();
    TWriteAhead(const TWriteAhead&) = delete;
    TWriteAhead& operator=(const TWriteAhead&) = delete;

    // Hands the pages changed so far to the disk and returns at once.
    void Start();
    // Waits until every page changed so far is on the disk. Blocks: a
    // window calls it from a thread of its own.
    void Finish();

private:
    int fFd = -1;
};

} // namespace hl
