#include "feed/title_date.h"

#include "platform/str_to_int.h"
#include "platform/text_codec.h"

namespace morvane {

namespace {

int piece(const QByteArray &title, qsizetype from, qsizetype length)
{
    return StrToIntDef(FromAnsi(title.mid(from, length)), 0);
}

} // namespace

TitleDate ParseTitleDate(const QByteArray &title)
{
    // p is the 1-based position of "(", 0 without one; the pieces start at p+1, p+6 and p+9.
    const qsizetype p = title.indexOf('(') + 1;
    return TitleDate{piece(title, p, 4), piece(title, p + 5, 2), piece(title, p + 8, 2)};
}

QByteArray MakeMp3Url(const QString &urlFormat, int year, int month, int day)
{
    const QString y4 = QString::asprintf("%4d", year);
    const QString m2 = QString::asprintf("%02d", month);
    const QString m = QString::asprintf("%2d", month);
    const QString d2 = QString::asprintf("%02d", day);
    const QString d = QString::asprintf("%2d", day);

    QString url = urlFormat;
    url.replace(QStringLiteral("#Y4#"), y4, Qt::CaseInsensitive);
    url.replace(QStringLiteral("#M2#"), m2, Qt::CaseInsensitive);
    url.replace(QStringLiteral("#M#"), m, Qt::CaseInsensitive);
    url.replace(QStringLiteral("#D2#"), d2, Qt::CaseInsensitive);
    url.replace(QStringLiteral("#D#"), d, Qt::CaseInsensitive);
    return ToAnsi(url);
}

} // namespace morvane
