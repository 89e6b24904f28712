/*
 * Publishes the player on the session bus and announces its changes. Export() registers the object
 * and then a name, and sets busName_ only when both succeeded; refresh() and the destructor take
 * an empty name as not published. refresh() compares a fresh property map with published_, the
 * last one announced, and sends the difference. Commands from the player interface pass through
 * later(), which refreshes after each, so their effects reach the bus without a separate call.
 */
#include "desktop/mpris_service.h"

#include "desktop/media_controls.h"
#include "desktop/mpris_player.h"
#include "desktop/mpris_root.h"

#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusObjectPath>
#include <QUrl>

namespace morvane {

namespace {

const QString kObjectPath = QStringLiteral("/org/mpris/MediaPlayer2");
const QString kBusName = QStringLiteral("org.mpris.MediaPlayer2.morvane");
const QString kPlayerInterface = QStringLiteral("org.mpris.MediaPlayer2.Player");
const QString kNoTrack = QStringLiteral("/org/mpris/MediaPlayer2/TrackList/NoTrack");

QString mediumUrl(const QString &medium)
{
    const QUrl url(medium);
    if (url.scheme() == u"http" || url.scheme() == u"https")
        return medium;
    return QUrl::fromLocalFile(medium).toString(QUrl::FullyEncoded);
}

} // namespace

MprisService::MprisService(MediaControls &controls) : controls_(controls)
{
    // Both adaptors are children of the service and exist before Export() registers it, so the
    // registration finds them.
    root_ = new MprisRoot(this);
    player_ = new MprisPlayer(this);
}

std::unique_ptr<MprisService> MprisService::Export(MediaControls &controls,
                                                   const QString &desktopEntry)
{
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected())
        return nullptr;
    std::unique_ptr<MprisService> service(new MprisService(controls));
    // The object comes before the name: a client that sees the name appear can already call the
    // object.
    if (!bus.registerObject(kObjectPath, service.get()))
        return nullptr;
    // A second copy of the program takes a name of its own beside the first.
    QString name = kBusName;
    if (!bus.registerService(name)) {
        // Process 4242 would take "org.mpris.MediaPlayer2.morvane.instance4242".
        name = kBusName + QStringLiteral(".instance") +
               QString::number(QCoreApplication::applicationPid());
        if (!bus.registerService(name)) {
            // busName_ is still empty, so the destructor would not undo the registration.
            bus.unregisterObject(kObjectPath);
            return nullptr;
        }
    }
    service->busName_ = name;
    service->desktopEntry_ = desktopEntry;
    // The starting point for refresh(), which from here on announces only differences.
    service->published_ = service->playerProperties();
    return service;
}

MprisService::~MprisService()
{
    if (busName_.isEmpty())
        return;
    QDBusConnection bus = QDBusConnection::sessionBus();
    bus.unregisterService(busName_);
    bus.unregisterObject(kObjectPath);
}

QString MprisService::trackId()
{
    const QString medium = controls_.state().medium;
    if (medium.isEmpty())
        return kNoTrack;
    // A number stands for one opening, not for one file: playing A, B and A again gives tracks 1,
    // 2 and 3. Closing A and reopening it with nothing between keeps its number, since an empty
    // medium leaves trackMedium_ alone.
    if (medium != trackMedium_) {
        trackMedium_ = medium;
        ++trackNumber_;
    }
    return QStringLiteral("/example/apps/Morvane/track/%1").arg(trackNumber_);
}

QVariantMap MprisService::playerProperties()
{
    const MediaState s = controls_.state();
    QVariantMap metadata{
        {QStringLiteral("mpris:trackid"), QVariant::fromValue(QDBusObjectPath(trackId()))}};
    if (!s.medium.isEmpty()) {
        metadata.insert(QStringLiteral("xesam:title"), s.title);
        metadata.insert(QStringLiteral("xesam:url"), mediumUrl(s.medium));
        if (!s.album.isEmpty()) {
            // The show is its own artist: the panels that show one line under the title use it.
            metadata.insert(QStringLiteral("xesam:album"), s.album);
            metadata.insert(QStringLiteral("xesam:artist"), QStringList{s.album});
        }
        if (!s.artUrl.isEmpty())
            metadata.insert(QStringLiteral("mpris:artUrl"), s.artUrl);
        // A stream of unknown size has no length to give.
        if (s.lengthMs > 0)
            metadata.insert(QStringLiteral("mpris:length"), qlonglong(s.lengthMs * 1000));
    }
    // The keys have to equal the property names of the player interface, as refresh() sends them
    // unchanged. Position is left out because it moves all the time while playing; jumps go out
    // through announceSeek().
    return {
        {QStringLiteral("PlaybackStatus"), player_->playbackStatus()},
        {QStringLiteral("Metadata"), metadata},
        {QStringLiteral("CanPlay"), s.loaded || s.canStart},
        {QStringLiteral("CanPause"), s.loaded},
        {QStringLiteral("CanSeek"), s.loaded},
        {QStringLiteral("Rate"), s.rate},
        {QStringLiteral("Volume"), s.volume},
        {QStringLiteral("CanGoNext"), s.canGoNext},
        {QStringLiteral("CanGoPrevious"), s.canGoPrevious},
    };
}

void MprisService::refresh()
{
    if (busName_.isEmpty())
        return;
    const QVariantMap now = playerProperties();
    QVariantMap changed;
    // Metadata counts as one property, so a new title alone sends the entire map again.
    for (auto it = now.cbegin(); it != now.cend(); ++it) {
        if (published_.value(it.key()) != it.value())
            changed.insert(it.key(), it.value());
    }
    published_ = now;
    if (changed.isEmpty())
        return;
    QDBusMessage signal =
        QDBusMessage::createSignal(kObjectPath, QStringLiteral("org.freedesktop.DBus.Properties"),
                                   QStringLiteral("PropertiesChanged"));
    signal << kPlayerInterface << changed << QStringList();
    QDBusConnection::sessionBus().send(signal);
}

void MprisService::announceSeek(qint64 ms)
{
    // Milliseconds to the microseconds of the bus: 1500 becomes 1500000.
    emit player_->Seeked(ms * 1000);
}

void MprisService::later(std::function<void()> command)
{
    // With the service as context object, Qt drops a queued command if the service is destroyed
    // first. The refresh comes after the command so that it sees the new state.
    QMetaObject::invokeMethod(
        this,
        [this, command = std::move(command)] {
            command();
            refresh();
        },
        Qt::QueuedConnection);
}

} // namespace morvane
