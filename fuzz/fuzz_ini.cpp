// The INI reader and writer on arbitrary bytes.
#include "platform/ini_file.h"

#include <QString>
#include <array>
#include <cstdint>
#include <utility>

using namespace morvane;

namespace {

void check(bool ok)
{
    if (!ok)
        __builtin_trap();
}

const std::array<std::pair<const char16_t *, const char16_t *>, 10> kKeys{{
    {u"RSS", u"URL"},
    {u"RSS", u"Format"},
    {u"MP3", u"SavePath"},
    {u"MP3", u"SaveLastPath"},
    {u"MP3", u"PlayAfterDown"},
    {u"UI", u"ShowTaskbar"},
    {u"UI", u"ShowTray"},
    {u"UI", u"SaveLastPos"},
    {u"UI", u"LastTop"},
    {u"UI", u"LastLeft"},
}};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    const QByteArray bytes(reinterpret_cast<const char *>(data), static_cast<qsizetype>(size));
    IniFile ini(bytes);
    check(ini.toBytes() == bytes); // nothing is lost or reshaped by reading

    const QString missing = QStringLiteral("\x01missing");
    std::array<QString, kKeys.size()> before;
    for (std::size_t i = 0; i < kKeys.size(); ++i) {
        before[i] = ini.readString(kKeys[i].first, kKeys[i].second, missing);
        ini.readInteger(kKeys[i].first, kKeys[i].second, -1);
        ini.readBool(kKeys[i].first, kKeys[i].second, true);
    }

    // One key written: it reads back, from the document and from its bytes, and no other key moves.
    const std::size_t target = size % kKeys.size();
    const QString value = QStringLiteral("값 %1").arg(size);
    ini.writeString(kKeys[target].first, kKeys[target].second, value);
    const IniFile again(ini.toBytes());
    check(again.toBytes() == ini.toBytes());
    for (std::size_t i = 0; i < kKeys.size(); ++i) {
        const QString now = again.readString(kKeys[i].first, kKeys[i].second, missing);
        check(now == (i == target ? value : before[i]));
    }
    return 0;
}
