#include "platform/writeahead.h"

#include <QFile>

#include <fcntl.h>
#include <unistd.h>

namespace hl {

TWriteAhead::TWriteAhead(const QString& fileName)
    : fFd(fileName.isEmpty() ? -1 : ::open(QFile::encodeName(fileName).constData(), O_RDONLY | O_CLOEXEC))
{
}

TWriteAhead::~TWriteAhead()
{
    if (fFd >= 0)
        ::close(fFd);
}

void TWriteAhead::Start()
{
    // Only a hint: a file system without it writes the pages at the commit as before.
    if (fFd >= 0)
        ::sync_file_range(fFd, 0, 0, SYNC_FILE_RANGE_WRITE);
}

void TWriteAhead::Finish()
{
    // Only a head start as well: the commit still makes the file durable.
    if (fFd >= 0)
        ::fdatasync(fFd);
}

} // namespace hl
