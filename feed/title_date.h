#pragma once

#include <QByteArray>
#include <QDate>
#include <QString>

namespace morvane {

struct TitleDate
{
    int year = 0;
    int month = 0;
    int day = 0;
    friend bool operator==(const TitleDate &, const TitleDate &) = default;
};

// Reads the date written right after the title's first "(" as YYYY?MM?DD, by byte position.
// Never fails: an unreadable number is 0.
TitleDate ParseTitleDate(const QByteArray &title);

// Expands "#Y4#", "#M2#", "#M#", "#D2#" and "#D#" (any letter case) in the template: each
// placeholder in turn, every occurrence, in the text the previous one left. For many episodes on
// one template, Mp3UrlTemplate does the same without taking the template apart each time.
QByteArray MakeMp3Url(const QString &urlFormat, int year, int month, int day);

// The date as the feed writes it in a title: "(YYYY.MM.DD)". Also the title of a day's episode
// that the feed does not list.
QString DayTitle(QDate day);

} // namespace morvane
