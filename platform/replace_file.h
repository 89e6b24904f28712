#pragma once

#include <QByteArray>
#include <QString>
#include <optional>

namespace morvane {

// Replaces the file at `path` with `bytes` through a rename, so that the old file stays whole
// until the new one is written in full. The error names the path and the reason.
std::optional<QString> ReplaceFile(const QString &path, const QByteArray &bytes);

} // namespace morvane
