#pragma once

#include <QString>

namespace morvane {

// The speed and the volume the listener chose, kept beside the listening positions (not in the
// settings file) so that they hold across episodes and runs.
struct SoundChoice
{
    double speed = 1.0;
    int volume = 100; // percent
    bool muted = false;
    bool operator==(const SoundChoice &) const = default;
};

// One small file in the state folder, read without blocking; a damaged, missing or oversized
// one gives the defaults, and values out of range are pulled back into it.
class SoundStore
{
public:
    static constexpr qint64 kMaxFileBytes = 4096;

    explicit SoundStore(QString folder);

    QString filePath() const;
    SoundChoice load() const;
    bool save(const SoundChoice &choice) const; // atomically; false when it could not be written

    static QByteArray toJson(const SoundChoice &choice);
    static SoundChoice fromJson(const QByteArray &text);

private:
    QString folder_;
};

} // namespace morvane
