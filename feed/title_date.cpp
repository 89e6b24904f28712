#include "feed/title_date.h"

#include "feed/mp3_url_template.h"
#include "platform/str_to_int.h"
#include "platform/text_codec.h"

namespace morvane {

namespace {

int piece(const QByteArray &title, qsizetype from, qsizetype length)
{
    if (from >= title.size())
        return 0; // an empty piece
    const QByteArrayView bytes =
        QByteArrayView(title).sliced(from, qMin(length, title.size() - from));
    // Dates are ASCII; only a piece with other bytes needs the full conversion.
    char16_t units[4];
    for (qsizetype i = 0; i < bytes.size(); ++i) {
        const auto b = static_cast<unsigned char>(bytes[i]);
        if (b >= 0x80)
            return StrToIntDef(FromAnsi(bytes), 0);
        units[i] = b;
    }
    return StrToIntDef(QStringView(units, bytes.size()), 0);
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
    return Mp3UrlTemplate(urlFormat).expand(year, month, day);
}

QString DayTitle(QDate day)
{
    return QString::asprintf("(%04d.%02d.%02d)", day.year(), day.month(), day.day());
}

} // namespace morvane
