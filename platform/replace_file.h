#pragma once

#include <QByteArray>
#include <QString>
#include <optional>

namespace morvane {

// Replaces the file at `path` with `bytes` through a rename, so that the old file stays whole
// until the new one is written in full. Every file the program keeps goes through here.
//
// It refuses unless what the name finally leads to (after following symbolic links) is missing
// or a regular file: a pipe, a device or a folder is left as it was. A link to a regular file
// is written through: its target is replaced and the link stays. The error names the path and
// the reason.
std::optional<QString> ReplaceFile(const QString &path, const QByteArray &bytes);

// Where `path` finally leads, following symbolic links (also to a target that does not exist);
// nothing for a loop or a link that cannot be read.
std::optional<QString> FinalTarget(const QString &path);

// Moves a damaged file out of the way as `path` + ".bad", replacing an older one there (a
// regular file or a link; anything else stays, and so does `path`). A link at `path` is moved
// itself, its target left as it is. The error names the path and the reason.
std::optional<QString> MoveAside(const QString &path);

} // namespace morvane
