#pragma once

#include <QDir>
#include <QString>
#include <QTemporaryDir>

// A folder of the fuzz target's own for the files a round trip writes, removed when the process
// ends; in memory where the system offers it, as the targets write a file on every input.
inline QString ScratchFolder()
{
    static QTemporaryDir dir(QDir(QStringLiteral("/dev/shm")).exists()
                                 ? QStringLiteral("/dev/shm/morvane-fuzz-XXXXXX")
                                 : QDir::tempPath() + QStringLiteral("/morvane-fuzz-XXXXXX"));
    if (!dir.isValid())
        __builtin_trap();
    return dir.path();
}
