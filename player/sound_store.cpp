#include "player/sound_store.h"

#include "platform/read_small_file.h"
#include "platform/replace_file.h"

#include <QDir>
#include <QJsonDocument>
#include <QJsonObject>

#include <algorithm>
#include <cmath>
#include <utility>

namespace morvane {

SoundStore::SoundStore(QString folder) : folder_(std::move(folder)) {}

QString SoundStore::filePath() const
{
    return QDir(folder_).filePath(QStringLiteral("sound.json"));
}

SoundChoice SoundStore::fromJson(const QByteArray &text)
{
    SoundChoice c;
    const QJsonObject o = QJsonDocument::fromJson(text).object();
    const double speed = o.value(QStringLiteral("speed")).toDouble(1.0);
    if (std::isfinite(speed))
        c.speed = std::clamp(speed, 0.75, 2.0);
    const double volume = o.value(QStringLiteral("volume")).toDouble(100);
    if (std::isfinite(volume))
        c.volume = static_cast<int>(std::clamp(volume, 0.0, 100.0));
    c.muted = o.value(QStringLiteral("muted")).toBool(false);
    return c;
}

QByteArray SoundStore::toJson(const SoundChoice &choice)
{
    return QJsonDocument(QJsonObject{{QStringLiteral("speed"), choice.speed},
                                     {QStringLiteral("volume"), choice.volume},
                                     {QStringLiteral("muted"), choice.muted}})
        .toJson(QJsonDocument::Compact);
}

SoundChoice SoundStore::load() const
{
    const SmallFile file = ReadSmallFile(filePath(), kMaxFileBytes);
    return file.read() ? fromJson(file.bytes) : SoundChoice{};
}

bool SoundStore::save(const SoundChoice &choice) const
{
    return QDir().mkpath(folder_) && !ReplaceFile(filePath(), toJson(choice));
}

} // namespace morvane
