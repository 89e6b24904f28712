/*
 * Reads the text in one pass from left to right: spaces, sign, base prefix, then digits gathered
 * in a 64-bit value whose final range depends on base and sign.
 */
#include "platform/str_to_int.h"

#include <cstdint>

namespace morvane {

int StrToIntDef(QStringView text, int fallback)
{
    qsizetype i = 0;
    const qsizetype n = text.size();
    while (i < n && text[i] == u' ')
        ++i;
    bool negative = false;
    if (i < n && (text[i] == u'+' || text[i] == u'-')) {
        negative = text[i] == u'-';
        ++i;
    }
    bool hex = false;
    if (i < n && text[i] == u'$') {
        hex = true;
        ++i;
    } else if (i < n && (text[i] == u'x' || text[i] == u'X')) {
        hex = true;
        ++i;
    } else if (i + 1 < n && text[i] == u'0' && (text[i + 1] == u'x' || text[i + 1] == u'X')) {
        hex = true;
        i += 2;
    }
    // Nothing is left after the sign or prefix, as in "-" or "$", so there is no number.
    if (i == n)
        return fallback;

    std::uint64_t value = 0;
    for (; i < n; ++i) {
        const char16_t c = text[i].unicode();
        unsigned digit;
        if (c >= u'0' && c <= u'9')
            digit = c - u'0';
        else if (hex && c >= u'a' && c <= u'f')
            digit = c - u'a' + 10;
        else if (hex && c >= u'A' && c <= u'F')
            digit = c - u'A' + 10;
        else
            return fallback;
        // The check after each digit keeps value within 32 bits, so the next multiplication cannot
        // overflow 64.
        value = value * (hex ? 16 : 10) + digit;
        if (value > 0xFFFFFFFFull)
            return fallback;
    }

    if (hex) {
        const auto bits = static_cast<std::int32_t>(static_cast<std::uint32_t>(value));
        // Widened first, since the lowest int32 has no 32-bit negation. "-$FFFFFFFF" has bits of
        // -1 and gives 1.
        return negative ? static_cast<int>(-static_cast<std::int64_t>(bits)) : bits;
    }
    if (negative) {
        // Negative numbers reach one further than positive ones: 2147483648 passes here but not
        // below.
        if (value > 0x80000000ull)
            return fallback;
        return static_cast<int>(-static_cast<std::int64_t>(value));
    }
    if (value > 0x7FFFFFFFull)
        return fallback;
    return static_cast<int>(value);
}

} // namespace morvane
