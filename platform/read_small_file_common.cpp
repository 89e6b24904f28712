/*
 * Builds results that carry a status but no bytes, and words why a file was not read.
 */
#include "platform/read_small_file_parts.h"

namespace morvane {

SmallFile SmallFileWith(SmallFile::Status status)
{
    SmallFile f;
    f.status = status;
    return f;
}

QString SmallFile::reason() const
{
    switch (status) {
    case Status::Read:
    case Status::Missing:
        return QString();
    case Status::NotRegular:
        return QStringLiteral("일반 파일이 아닙니다.");
    case Status::TooLarge:
        return QStringLiteral("파일이 너무 큽니다.");
    case Status::Failed:
        break;
    }
    // Only Failed gets here, the status whose `error` holds an errno.
    return SmallFileErrorText(error);
}

} // namespace morvane
