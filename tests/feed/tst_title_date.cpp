/*
 * Follows a date from an episode's title into the address of its MP3: ParseTitleDate reads three
 * numbers at fixed byte positions, and MakeMp3Url writes such numbers into a template's
 * placeholders. Both are checked with tables of examples. The last test compares Mp3UrlTemplate,
 * which is parsed once and expanded for several dates, with plain text replacement over a large
 * set of generated templates.
 */
#include "feed/mp3_url_template.h"
#include "feed/title_date.h"

#include <QTest>
#include <vector>

using namespace morvane;

class TestTitleDate : public QObject
{
    Q_OBJECT
private slots:
    void parseTitleDate_data();
    void parseTitleDate();
    void makeMp3Url_data();
    void makeMp3Url();
    void templateMatchesReplacingInTurn();
};

void TestTitleDate::parseTitleDate_data()
{
    QTest::addColumn<QByteArray>("title");
    QTest::addColumn<int>("year");
    QTest::addColumn<int>("month");
    QTest::addColumn<int>("day");

    const auto row = [](const char *name, const char *title, int y, int m, int d) {
        QTest::newRow(name) << QByteArray(title) << y << m << d;
    };
    // Counted from the parenthesis, the year is bytes 1 to 4, the month 6 and 7, the day 9 and 10.
    // The bytes between them are skipped unread.
    row("typical", "오를로의 아침 (2009.04.21) 다시 듣기", 2009, 4, 21);
    row("separators are not looked at", "(2009x04-21)", 2009, 4, 21);
    row("empty", "", 0, 0, 0);
    // Without a parenthesis the same layout starts at the first byte, so the year is bytes 0 to 3.
    row("no parenthesis reads from the start", "2009.04.21 방송", 2009, 4, 21);
    row("no parenthesis, hangul first", "방송 2009.04.21", 0, 0, 0);
    // Bytes 2-5 "reru", 7-8 ") ", 10-11 "20": the earlier word is the year.
    row("only the first parenthesis", "(rerun) (2009.04.21)", 0, 0, 20);
    row("hangul word in first parenthesis", "(재방송) (2009.04.21)", 0, 0, 0);
    // The month's two bytes are "4." and the day's start at ")". A piece that is not a number as a
    // whole gives 0, and the other pieces keep their values.
    row("no leading zeros", "(2009.4.7)", 2009, 0, 0);
    // A blank before the digit is accepted, but in the next row "4 " and "7 " have it behind the
    // digit and give 0.
    row("leading blank", "(2009. 4. 7)", 2009, 4, 7);
    row("trailing blank", "(2009.4 .7 )", 2009, 0, 0);
    row("year zero", "(0000.00.00)", 0, 0, 0);
    // A piece cut short by the end of the title is read from what is left, here "2"; one with
    // nothing left gives 0.
    row("cut at the end", "(2009.04.2", 2009, 4, 2);
    row("day beyond the end", "(2009.04", 2009, 4, 0);
    row("short year", "(20", 20, 0, 0);
    row("parenthesis last", "제목(", 0, 0, 0);
    row("signs", "(-200.-1.+5)", -200, -1, 5);
    // A leading "x" or "$" marks a hex number: x10A is 266 and $F is 15. The month's "0x" has no
    // digits after its prefix and gives 0.
    row("hex forms", "(x10A.0x.$F)", 266, 0, 15);
    // Hangul takes three bytes in the 8-bit text here, so the pieces fall inside it.
    row("hangul inside the parenthesis", "(가나.04.21)", 0, 0, 0);
    row("line break before", "\r\n  (2009.04.21)", 2009, 4, 21);
}

void TestTitleDate::parseTitleDate()
{
    QFETCH(QByteArray, title);
    QFETCH(int, year);
    QFETCH(int, month);
    QFETCH(int, day);
    QCOMPARE(ParseTitleDate(title), (TitleDate{year, month, day}));
}

void TestTitleDate::makeMp3Url_data()
{
    QTest::addColumn<QString>("urlFormat");
    QTest::addColumn<int>("year");
    QTest::addColumn<int>("month");
    QTest::addColumn<int>("day");
    QTest::addColumn<QByteArray>("expected");

    const auto row = [](const char *name, const char *format, int y, int m, int d,
                        const char *expected) {
        QTest::newRow(name) << QString::fromUtf8(format) << y << m << d << QByteArray(expected);
    };
    row("default file name", "http://podcast.example/ruveda/mp3/2fm/orlo_#Y4##M2##D2#_down.mp3",
        2009, 4, 21, "http://podcast.example/ruveda/mp3/2fm/orlo_20090421_down.mp3");
    // #Y4# is padded with blanks to four places, #M2# and #D2# with zeros to two, #M# and #D# with
    // blanks to two.
    row("all five", "#Y4#|#M2#|#M#|#D2#|#D#", 2009, 4, 7, "2009|04| 4|07| 7");
    row("#M# pads with a space", "#M#", 2009, 4, 7, " 4");
    row("#M# for 12", "#M#", 2009, 12, 7, "12");
    row("#D# for 31", "#D#", 2009, 12, 31, "31");
    row("year zero", "#Y4#|#M2#|#M#|#D2#|#D#", 0, 0, 0, "   0|00| 0|00| 0");
    row("lower case", "#y4##m2##d2#/#m#/#d#", 2009, 4, 7, "20090407/ 4/ 7");
    row("mixed case", "#Y4##m2##D2#", 2009, 4, 7, "20090407");
    row("every occurrence", "#D2#-#D2#-#d2#", 2009, 4, 7, "07-07-07");
    // The widths are minimums: a longer number is written in full, not cut.
    row("wider than the field", "#M2#/#M#/#Y4#", 12345, 123, 1, "123/123/12345");
    // The minus sign takes up one place of the width, so -1 already fills two and gets no zero.
    row("negative", "#Y4#|#M2#|#M#|#D2#", -5, -1, -3, "  -5|-1|-1|-3");
    // "#M2#" goes first and takes the "#" that "#M#" would have begun with.
    row("#M2# before #M#", "#M2#M#", 2009, 4, 7, "04M#");
    // "#M#" goes before "#D#", so "#M#D#" loses its "#D#".
    row("order of replacement", "#M#D#", 2009, 4, 7, " 4D#");
    // The first match uses up the middle "#", and what remains, "Y4#", is plain text.
    row("no rescan of inserted text", "#Y4#Y4#", 2009, 4, 7, "2009Y4#");
    row("no placeholders", "http://h/fixed.mp3", 2009, 4, 7, "http://h/fixed.mp3");
    row("empty template", "", 2009, 4, 7, "");
    row("incomplete placeholders", "#Y4 #M2 M2# ##", 2009, 4, 7, "#Y4 #M2 M2# ##");
    row("hangul kept", "http://h/오를로_#Y4#.mp3", 2009, 4, 7, "http://h/오를로_2009.mp3");
}

void TestTitleDate::makeMp3Url()
{
    QFETCH(QString, urlFormat);
    QFETCH(int, year);
    QFETCH(int, month);
    QFETCH(int, day);
    QFETCH(QByteArray, expected);
    QCOMPARE(MakeMp3Url(urlFormat, year, month, day), expected);
}

// The template taken apart once must give what the five replacements give done one after the
// other on the text, for every short template over the characters that make placeholders.
void TestTitleDate::templateMatchesReplacingInTurn()
{
    // The order of these calls is part of the expected result, since neighbouring placeholders can
    // share a "#" and the earlier call takes it. The inserted numbers contain no "#" of their own.
    const auto inTurn = [](QString url, int y, int m, int d) {
        url.replace(QStringLiteral("#Y4#"), QString::asprintf("%4d", y), Qt::CaseInsensitive);
        url.replace(QStringLiteral("#M2#"), QString::asprintf("%02d", m), Qt::CaseInsensitive);
        url.replace(QStringLiteral("#M#"), QString::asprintf("%2d", m), Qt::CaseInsensitive);
        url.replace(QStringLiteral("#D2#"), QString::asprintf("%02d", d), Qt::CaseInsensitive);
        url.replace(QStringLiteral("#D#"), QString::asprintf("%2d", d), Qt::CaseInsensitive);
        return url.toUtf8();
    };
    // The characters placeholders are made of; letter case has rows of its own above.
    const QString alphabet = QStringLiteral("#YMD24");
    // One ordinary date, and one with negative numbers and a day wider than its field.
    const int dates[][3] = {{2009, 4, 7}, {-5, -1, 123}};
    int checked = 0;
    for (int length = 0; length <= 6; ++length) {
        // One index into the alphabet for each character, counted up like an odometer whose first
        // wheel turns fastest: for length 2 the templates run "##", "Y#", "M#" and so on up to
        // "44".
        std::vector<int> digits(static_cast<size_t>(length), 0);
        for (;;) {
            QString format;
            for (int digit : digits)
                format += alphabet[digit];
            const Mp3UrlTemplate parsed(format);
            for (const auto &date : dates) {
                const QByteArray want = inTurn(format, date[0], date[1], date[2]);
                if (parsed.expand(date[0], date[1], date[2]) != want)
                    QFAIL(qPrintable(format + u" -> " + QString::fromUtf8(want)));
                ++checked;
            }
            int i = 0;
            // A digit that reaches the alphabet's size goes back to 0 and carries into the next.
            // When the carry runs off the end, this length is done; length 0 stops right after its
            // single empty template.
            while (i < length && ++digits[static_cast<size_t>(i)] == alphabet.size())
                digits[static_cast<size_t>(i++)] = 0;
            if (i == length)
                break;
        }
    }
    // Guards against the loops ending early: lengths 0 to 6 over six characters make 55987
    // templates, which with two dates each is 111974 comparisons.
    QVERIFY(checked > 100000);
}

QTEST_GUILESS_MAIN(TestTitleDate)
#include "tst_title_date.moc"
