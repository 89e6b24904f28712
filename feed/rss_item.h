#pragma once

#include <QByteArray>
#include <vector>

namespace morvane {

// One episode. Texts are 8-bit "ANSI" text (UTF-8 here), as the feed gave them.
struct RSSItem
{
    QByteArray title;
    QByteArray link;
    QByteArray description;
    QByteArray pubDate;
    int year = 0;
    int month = 0;
    int day = 0;
    QByteArray mp3Url;
    // The feed's channel the episode came in: its title and the address of its image (empty
    // when the feed has none). Every item of one feed shares the same text.
    QByteArray channelTitle;
    QByteArray channelImage;
};

using RSSItems = std::vector<RSSItem>;

} // namespace morvane
