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

// One small file in the state folder, read without blocking; a damaged, missing or unreadable
// one gives the defaults, and values out of range are pulled back into it. A file that could not
// be read (an error, no regular file, too large), at load or at save, is never replaced; one
// that reads but is no JSON object is moved aside as "sound.json.bad" by the next save.
class SoundStore
{
public:
    static constexpr qint64 kMaxFileBytes = 4096;

    explicit SoundStore(QString folder);

    QString filePath() const;
    SoundChoice load() const;
    // Atomically; false when it could not be written or may not be: after a load that could not
    // read the file, for the rest of this store's life.
    bool save(const SoundChoice &choice) const;

    static QByteArray toJson(const SoundChoice &choice);
    static SoundChoice fromJson(const QByteArray &text);

private:
    enum class State { Missing, Read, Damaged, Unreadable };
    State look(SoundChoice *choice) const;

    QString folder_;
    mutable State loaded_ = State::Missing;
};

} // namespace morvane
