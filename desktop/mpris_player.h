#pragma once

#include <QDBusAbstractAdaptor>
#include <QDBusObjectPath>
#include <QVariantMap>

#include <optional>

namespace morvane {

class MprisService;

// org.mpris.MediaPlayer2.Player: the player row. Times on the bus are microseconds.
class MprisPlayer : public QDBusAbstractAdaptor
{
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.mpris.MediaPlayer2.Player")
    Q_PROPERTY(QString PlaybackStatus READ playbackStatus)
    Q_PROPERTY(QVariantMap Metadata READ metadata)
    Q_PROPERTY(qlonglong Position READ position)
    Q_PROPERTY(double Rate READ rate WRITE setRate)
    Q_PROPERTY(double MinimumRate READ minimumRate)
    Q_PROPERTY(double MaximumRate READ maximumRate)
    Q_PROPERTY(double Volume READ volume WRITE setVolume)
    Q_PROPERTY(bool CanGoNext READ canGoNext)
    Q_PROPERTY(bool CanGoPrevious READ canGoPrevious)
    Q_PROPERTY(bool CanPlay READ canStart)
    Q_PROPERTY(bool CanPause READ canPlay)
    Q_PROPERTY(bool CanSeek READ canPlay)
    Q_PROPERTY(bool CanControl READ canControl)
public:
    explicit MprisPlayer(MprisService *service);

    QString playbackStatus() const;
    QVariantMap metadata() const;
    qlonglong position() const;
    // Written from the bus, both run the handlers of the keys and menus a moment later; a rate
    // outside the range is refused, a volume pulled into 0 to 1. Writes that arrive before the
    // handler runs replace the one waiting, so a burst costs one handler call.
    static constexpr double kMinimumRate = 0.75;
    static constexpr double kMaximumRate = 2.0;
    double rate() const;
    void setRate(double factor);
    double minimumRate() const { return kMinimumRate; }
    double maximumRate() const { return kMaximumRate; }
    double volume() const;
    void setVolume(double level);
    bool canGoNext() const;
    bool canGoPrevious() const;
    bool canPlay() const;  // anything the player row's buttons would act on
    bool canStart() const; // loaded, or an episode Play would open
    bool canControl() const { return true; }

public slots:
    void PlayPause();
    void Play();
    void Pause();
    void Stop();
    void Next();
    void Previous();
    // Seeks waiting to run merge as Rate and Volume do: offsets add up, and a SetPosition
    // replaces whatever waits.
    void Seek(qlonglong offsetUs);
    void SetPosition(const QDBusObjectPath &trackId, qlonglong positionUs);
    void OpenUri(const QString &) {}

signals:
    void Seeked(qlonglong positionUs);

private:
    struct PendingSeek // value-initialised: no track, no offset
    {
        std::optional<QString> track; // set by SetPosition: from its place, not the current one
        qint64 fromUs;
        qint64 offsetUs;
    };
    void runSeek();

    MprisService *service_;
    std::optional<double> pendingRate_;
    std::optional<double> pendingVolume_;
    std::optional<PendingSeek> pendingSeek_;
};

} // namespace morvane
