// Saves two documents in turn, forever, so that a test can kill it in the middle of a save.
// Prints "saved" once the first save is complete.
#include "platform/ini_file.h"

#include <QString>
#include <cstdio>

int main(int argc, char **argv)
{
    if (argc != 2)
        return 2;
    const QString path = QString::fromLocal8Bit(argv[1]);
    morvane::IniFile a, b;
    a.writeString(u"RSS", u"Format", QString(400000, u'a'));
    b.writeString(u"RSS", u"Format", QString(300000, u'b'));
    for (long i = 0;; ++i) {
        if ((i % 2 ? a : b).save(path))
            return 1;
        if (i == 0) {
            std::puts("saved");
            std::fflush(stdout);
        }
    }
}
