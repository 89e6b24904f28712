#pragma once

#include <QString>

namespace morvane {

// The run-time library's file-name helpers, on this platform's "/" delimiter.
QString ChangeFileExt(const QString &path, const QString &ext);
QString ExtractFilePath(const QString &path); // up to and including the last delimiter
QString ExtractFileName(const QString &path); // after the last delimiter
QString ExeName();                            // the running executable's full path

} // namespace morvane
