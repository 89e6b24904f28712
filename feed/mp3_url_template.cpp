#include "feed/mp3_url_template.h"

#include "platform/text_codec.h"

#include <cstring>

namespace morvane {

namespace {

// printf's "%<width>d" (spaces) or "%0<width>d" (zeros after the sign); returns the length.
int formatNumber(char *out, int value, int width, bool zeros)
{
    char digits[12];
    int n = 0;
    unsigned magnitude =
        value < 0 ? 0u - static_cast<unsigned>(value) : static_cast<unsigned>(value);
    do {
        digits[n++] = static_cast<char>('0' + magnitude % 10);
        magnitude /= 10;
    } while (magnitude);
    int pad = width - n - (value < 0 ? 1 : 0);
    int k = 0;
    while (!zeros && pad-- > 0)
        out[k++] = ' ';
    if (value < 0)
        out[k++] = '-';
    while (zeros && pad-- > 0)
        out[k++] = '0';
    while (n)
        out[k++] = digits[--n];
    return k;
}

} // namespace

// Each placeholder in turn splits the text parts around its occurrences (any letter case, left to
// right, without overlap). Numbers that replaced an earlier placeholder never take part in a later
// match: they hold no "#" and no two digits of a placeholder, so treating them as walls between
// text parts gives exactly the result of replacing in place.
Mp3UrlTemplate::Mp3UrlTemplate(const QString &urlFormat)
{
    parts_.push_back(Part{Slot::Text, urlFormat, {}});
    const std::pair<QStringView, Slot> placeholders[] = {
        {u"#Y4#", Slot::Y4}, {u"#M2#", Slot::M2}, {u"#M#", Slot::M},
        {u"#D2#", Slot::D2}, {u"#D#", Slot::D},
    };
    for (const auto &[name, slot] : placeholders) {
        std::vector<Part> next;
        for (Part &part : parts_) {
            if (part.slot != Slot::Text) {
                next.push_back(std::move(part));
                continue;
            }
            const QString &text = part.text;
            qsizetype from = 0;
            for (qsizetype at; (at = text.indexOf(name, from, Qt::CaseInsensitive)) >= 0;
                 from = at + name.size()) {
                if (at > from)
                    next.push_back(Part{Slot::Text, text.mid(from, at - from), {}});
                next.push_back(Part{slot, {}, {}});
            }
            if (from < text.size())
                next.push_back(Part{Slot::Text, text.mid(from), {}});
        }
        parts_ = std::move(next);
    }
    // Converted part by part: the parts meet only at ASCII placeholders, so no character is split.
    for (Part &part : parts_) {
        if (part.slot == Slot::Text) {
            part.ansi = ToAnsi(part.text);
            part.text.clear();
            textBytes_ += part.ansi.size();
        }
    }
}

QByteArray Mp3UrlTemplate::expand(int year, int month, int day) const
{
    // Each number once (11 characters at the widest), then the address in one allocation.
    struct Number
    {
        char text[12];
        int size;
    };
    const auto number = [](int value, int width, bool zeros) {
        Number n{};
        n.size = formatNumber(n.text, value, width, zeros);
        return n;
    };
    const Number y4 = number(year, 4, false), m2 = number(month, 2, true),
                 m = number(month, 2, false), d2 = number(day, 2, true), d = number(day, 2, false);
    const auto numberOf = [&](Slot slot) -> const Number & {
        switch (slot) {
        case Slot::Y4:
            return y4;
        case Slot::M2:
            return m2;
        case Slot::M:
            return m;
        case Slot::D2:
            return d2;
        default:
            return d;
        }
    };
    qsizetype size = textBytes_;
    for (const Part &part : parts_)
        if (part.slot != Slot::Text)
            size += numberOf(part.slot).size;
    QByteArray out(size, Qt::Uninitialized);
    char *at = out.data();
    for (const Part &part : parts_) {
        const QByteArrayView piece =
            part.slot == Slot::Text
                ? QByteArrayView(part.ansi)
                : QByteArrayView(numberOf(part.slot).text, numberOf(part.slot).size);
        if (!piece.isEmpty())
            std::memcpy(at, piece.data(), static_cast<std::size_t>(piece.size()));
        at += piece.size();
    }
    return out;
}

} // namespace morvane
