/*
 * Loads and saves one sound choice as a small JSON object. Both go through look(), which sorts the
 * file into missing, read, damaged or unreadable; save() looks again because the file may have
 * changed since load(). The state kept in loaded_ links the two: an unreadable load blocks later
 * saves.
 */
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

// Bad values are handled field by field: a speed of 3 becomes 2.0, a volume of 55.9 becomes 55,
// and a wrong type gives that field's default.
SoundChoice SoundStore::fromJson(const QByteArray &text)
{
    SoundChoice c;
    const QJsonObject o = QJsonDocument::fromJson(text).object();
    const double speed = o.value(QStringLiteral("speed")).toDouble(1.0);
    if (std::isfinite(speed))
        c.speed = std::clamp(speed, 0.75, 2.0);
    const double volume = o.value(QStringLiteral("volume")).toDouble(100);
    // Clamped before the cast, so the double fits an int.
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

SoundStore::State SoundStore::look(SoundChoice *choice) const
{
    const SmallFile file = ReadSmallFile(filePath(), kMaxFileBytes);
    if (file.status == SmallFile::Status::Missing)
        return State::Missing;
    if (!file.read())
        return State::Unreadable;
    QJsonParseError error;
    const QJsonDocument doc = QJsonDocument::fromJson(file.bytes, &error);
    if (error.error != QJsonParseError::NoError || !doc.isObject())
        return State::Damaged;
    // save() passes null, as it needs the state alone; without a Read the caller's choice keeps
    // its defaults.
    if (choice)
        *choice = fromJson(file.bytes);
    return State::Read;
}

SoundChoice SoundStore::load() const
{
    SoundChoice choice;
    const State state = look(&choice);
    // Once unreadable, kept so for the run: what a failed read hid is never saved over.
    if (loaded_ != State::Unreadable)
        loaded_ = state;
    return choice;
}

bool SoundStore::save(const SoundChoice &choice) const
{
    if (loaded_ == State::Unreadable)
        return false;
    switch (look(nullptr)) {
    case State::Unreadable:
        return false;
    case State::Damaged:
        // A true result means failure, as with ReplaceFile() below. The damaged file must be out
        // of the way before a new one takes its name.
        if (MoveAside(filePath()))
            return false;
        break;
    case State::Missing:
    case State::Read:
        break;
    }
    return QDir().mkpath(folder_) && !ReplaceFile(filePath(), toJson(choice));
}

} // namespace morvane
