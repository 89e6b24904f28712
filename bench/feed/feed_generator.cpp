/*
 * Builds the feed by appending to one buffer: a header, then a title, link, description and date
 * for each item, then the closing tags. The words come from a pseudo-random sequence that starts
 * anew in each call. A draw moves that sequence on, so adding or reordering draws changes the text
 * that follows.
 */
#include "bench/feed/feed_generator.h"

#include <cstdint>
#include <cstdio>

namespace morvane::bench {

namespace {

class Words
{
public:
    // One Hangul syllable of KS X 1001: lead 0xB0-0xC8, trail 0xA1-0xFE, two bytes.
    void syllable(QByteArray &out)
    {
        out += static_cast<char>(0xB0 + next() % 25);
        out += static_cast<char>(0xA1 + next() % 94);
    }
    void words(QByteArray &out, int count)
    {
        for (int w = 0; w < count; ++w) {
            if (w)
                out += ' ';
            for (int s = 2 + next() % 3; s > 0; --s)
                syllable(out);
        }
    }
    std::uint32_t next()
    {
        state_ = state_ * 1664525u + 1013904223u;
        // The low bits of such a generator repeat after few steps, so eight are dropped before
        // callers take remainders.
        return state_ >> 8;
    }

private:
    std::uint32_t state_ = 20090421;
};

} // namespace

QByteArray GenerateCp949Feed(int items)
{
    Words words;
    QByteArray out;
    out.reserve(static_cast<qsizetype>(items) * 480 + 512);
    out += "<?xml version=\"1.0\" encoding=\"euc-kr\"?>\n<rss version=\"2.0\">\n<channel>\n<title>";
    words.words(out, 2);
    out += "</title>\n<link>http://radio.example/program/</link>\n";
    char date[128];
    for (int i = 0; i < items; ++i) {
        // Item 335 is dated 2000.12.28 and item 336 is 2001.01.01; days stop at 28, which each
        // month has.
        const int year = 2000 + i / 336 % 30, month = 1 + i / 28 % 12, day = 1 + i % 28;
        out += "<item>\n<title>";
        words.words(out, 2);
        std::snprintf(date, sizeof date, " (%04d.%02d.%02d) ", year, month, day);
        out += date;
        words.words(out, 3);
        out += "</title>\n<link>http://radio.example/program/view.php?pgNo=1&amp;no=";
        out += QByteArray::number(100000 + i);
        out += "</link>\n<description>";
        words.words(out, 40);
        out += " &amp; ";
        words.words(out, 10);
        std::snprintf(date, sizeof date,
                      "</description>\n<pubDate>%02d Apr %04d 07:00:00 +0900</pubDate>\n</item>\n",
                      day, year);
        out += date;
    }
    out += "</channel>\n</rss>\n";
    return out;
}

} // namespace morvane::bench
