#pragma once

#include <QByteArray>
#include <QString>

namespace morvane {

// What reading a file left on disk gave. Whatever sits at such a name may be a pipe, a device,
// a folder or something huge; only a regular file of bounded size is read.
struct SmallFile
{
    enum class Status { Read, Missing, NotRegular, TooLarge, Failed };
    Status status = Status::Failed;
    QByteArray bytes; // all of the file, for Read
    int error = 0;    // errno, for Failed

    bool read() const { return status == Status::Read; }
    // Why nothing was read, for a message; empty for Read and Missing.
    QString reason() const;
};

enum class FollowLinks { Yes, No };

// Reads the file at `path` when it is a regular file of at most `maxBytes`. Nothing here waits:
// a pipe or device is never read, and opened at most without blocking (to see what a name that
// changed under us now holds). With FollowLinks::No a symbolic link counts as not regular.
SmallFile ReadSmallFile(const QString &path, qint64 maxBytes, FollowLinks links = FollowLinks::Yes);

} // namespace morvane
