#include "platform/replace_file.h"

#include <QSaveFile>

namespace morvane {

std::optional<QString> ReplaceFile(const QString &path, const QByteArray &bytes)
{
    QSaveFile file(path);
    // Rename over the target only; never fall back to writing it in place.
    file.setDirectWriteFallback(false);
    // Unbuffered: a buffered write that fails only inside commit() goes unseen there, and the
    // short temporary file would be renamed over the good one.
    if (!file.open(QIODevice::WriteOnly | QIODevice::Unbuffered) ||
        file.write(bytes) != bytes.size() || !file.flush() || !file.commit())
        return QStringLiteral("%1: %2").arg(path, file.errorString());
    return std::nullopt;
}

} // namespace morvane
