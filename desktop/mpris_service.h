#pragma once

#include <QObject>
#include <QString>
#include <QVariantMap>

#include <functional>
#include <memory>

namespace morvane {

class MediaControls;
class MprisPlayer;
class MprisRoot;

// The player offered to the desktop (media keys, panel widgets, the lock screen) as an MPRIS 2
// service on the session bus. Commands from the bus run the window's own handlers, a moment
// later on the event loop, so a question they ask never holds the caller's reply.
class MprisService : public QObject
{
    Q_OBJECT
public:
    // Offers `controls` on the session bus, naming the program's desktop entry (its file name
    // without ".desktop"); gives nothing when there is no bus to offer it on.
    static std::unique_ptr<MprisService> Export(MediaControls &controls,
                                                const QString &desktopEntry);
    ~MprisService() override;

    QString busName() const { return busName_; }
    QString desktopEntry() const { return desktopEntry_; }

    // Tells the bus what changed since the last call: the status, the medium, what is possible.
    void refresh();
    // Tells the bus that the position jumped to `ms`.
    void announceSeek(qint64 ms);

    // For the interfaces on the bus.
    MediaControls &controls() { return controls_; }
    QString trackId();              // an object path naming what is open
    QVariantMap playerProperties(); // the player properties that announce their changes
    void later(std::function<void()> command);

private:
    explicit MprisService(MediaControls &controls);

    MediaControls &controls_;
    MprisRoot *root_ = nullptr;
    MprisPlayer *player_ = nullptr;
    QString busName_;
    QString desktopEntry_;
    QVariantMap published_;
    QString trackMedium_;
    int trackNumber_ = 0;
};

} // namespace morvane
