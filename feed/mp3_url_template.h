#pragma once

#include <QByteArray>
#include <QString>
#include <vector>

namespace morvane {

// The address template taken apart once: the text between the placeholders and which number each
// placeholder stands for. expand() gives what the five replacements in turn give (see MakeMp3Url),
// without searching the template again for every episode of a feed.
class Mp3UrlTemplate
{
public:
    explicit Mp3UrlTemplate(const QString &urlFormat);

    QByteArray expand(int year, int month, int day) const;

private:
    enum class Slot : unsigned char { Text, Y4, M2, M, D2, D };
    struct Part
    {
        Slot slot = Slot::Text;
        QString text;    // while taking apart; Text parts only
        QByteArray ansi; // the 8-bit form of `text`
    };
    std::vector<Part> parts_;
    qsizetype textBytes_ = 0;
};

} // namespace morvane
