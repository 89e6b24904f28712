#pragma once

#include <QByteArray>

namespace morvane::bench {

// An RSS 2.0 feed of `items` episodes in code page 949, Korean titles and descriptions, LF line
// ends as a Unix web server sends them. The same count always gives the same bytes.
QByteArray GenerateCp949Feed(int items);

} // namespace morvane::bench
