/*
 * Runs an exported MprisService on a private bus against a fake player and checks it from outside,
 * as a desktop client would see it. Each test sets up a Controls, exports a service over it, and
 * then sends bus messages through the probe connection or changes the fake's state and refreshes.
 * Commands come back as texts in the fake's call list; signals land in two lists that are emptied
 * before each test and each data row. The bus has to run before the probe connects and subscribes,
 * and the controls are declared before the service so that they outlive it.
 */
#include "desktop/media_controls.h"
#include "desktop/mpris_service.h"
#include "tests/support/private_bus.h"

#include <QDBusArgument>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusObjectPath>
#include <QDBusPendingCall>
#include <QSignalSpy>
#include <QTest>

#include <algorithm>
#include <memory>

using namespace morvane;
using morvane::test::PrivateBus;

namespace {

const QString kPath = u"/org/mpris/MediaPlayer2"_qs;
const QString kPlayer = u"org.mpris.MediaPlayer2.Player"_qs;
const QString kProperties = u"org.freedesktop.DBus.Properties"_qs;

// The player side as the service sees it: a state the test sets, and the commands it got.
class Controls : public MediaControls
{
public:
    // Open to the tests, which change it directly. Such a change tells the service nothing by
    // itself; a test that expects an announcement calls refresh() afterwards.
    MediaState s;
    // The handlers that ran, oldest first, with their argument in the text, so one list comparison
    // checks order, values and the absence of extra calls.
    QStringList calls;

    MediaState state() const override { return s; }
    void startClick() override { calls << u"start"_qs; }
    void stopClick() override { calls << u"stop"_qs; }
    void seekTo(qint64 ms) override
    {
        calls << u"seek %1"_qs.arg(ms);
        // The fake obeys at once, so a relative seek that comes later starts from the new
        // position. The sums in burstsMerge depend on this.
        s.positionMs = ms;
    }
    void setRate(double factor) override
    {
        calls << u"rate %1"_qs.arg(factor);
        s.rate = factor;
    }
    void setVolume(double level) override
    {
        // arg() writes a double in its short form: 1.0 is noted as "volume 1" and 0.4 as "volume
        // 0.4", which is how the data rows spell them.
        calls << u"volume %1"_qs.arg(level);
        s.volume = level;
    }
    void nextClick() override { calls << u"next"_qs; }
    void previousClick() override { calls << u"previous"_qs; }
    void raiseWindow() override { calls << u"raise"_qs; }
    void askToQuit() override { calls << u"quit"_qs; }

    // Puts a medium in place without noting a call. Rate, volume and the next/previous flags stay
    // as they were.
    void open(const QString &medium, qint64 lengthMs, MediaState::Status status)
    {
        s.medium = medium;
        s.title = u"오를로 라디오 (2009.04.20)"_qs;
        s.album = u"오를로 라디오"_qs;
        s.artUrl = u"http://127.0.0.1/orlo.png"_qs;
        s.lengthMs = lengthMs;
        // A fixed start at 20 s that the seek rows count from.
        s.positionMs = 20000;
        s.status = status;
        // A length of 0 stands for an unknown one and leaves the medium not loaded; tests that
        // need another combination overwrite the flag afterwards.
        s.loaded = lengthMs > 0;
    }
};

// Unwraps what the bus hands over: nested maps arrive as D-Bus arguments.
QVariant plain(const QVariant &v)
{
    // An argument that holds something other than a map falls through the checks below and is
    // returned as it came.
    if (v.userType() == qMetaTypeId<QDBusArgument>()) {
        const auto arg = v.value<QDBusArgument>();
        if (arg.currentType() == QDBusArgument::MapType) {
            QVariantMap map = qdbus_cast<QVariantMap>(arg);
            for (auto it = map.begin(); it != map.end(); ++it)
                *it = plain(*it);
            return map;
        }
    }
    // The reply to Properties.Get carries its value inside a D-Bus variant, so the wrapper comes
    // off first and the content is unwrapped in turn.
    if (v.userType() == qMetaTypeId<QDBusVariant>())
        return plain(v.value<QDBusVariant>().variant());
    // The map of a PropertiesChanged signal is already a QVariantMap when it reaches the slot, but
    // its values, such as Metadata, can still be wrapped.
    if (v.userType() == qMetaTypeId<QVariantMap>()) {
        QVariantMap map = v.toMap();
        for (auto it = map.begin(); it != map.end(); ++it)
            *it = plain(*it);
        return map;
    }
    // Paths become strings so that a track id can be compared with a plain literal.
    if (v.userType() == qMetaTypeId<QDBusObjectPath>())
        return v.value<QDBusObjectPath>().path();
    return v;
}

} // namespace

// The bus and the probe are shared by all tests, while each test exports a service of its own that
// ends with the test's scope.
class TestMprisService : public QObject
{
    Q_OBJECT
private:
    PrivateBus bus;
    std::unique_ptr<QDBusConnection> probe; // a client of its own, as a desktop widget is
    // The changed properties of the player interface, one unwrapped map per signal, in order of
    // arrival.
    QList<QVariantMap> changes;
    // Positions from the Seeked signal, in microseconds as on the bus, whereas MediaState counts
    // milliseconds.
    QList<qlonglong> seeks;

    // Calls METHOD on the service from the probe and waits for the reply, handling events
    // meanwhile.
    QDBusMessage call(const QString &service, const QString &interface, const QString &method,
                      const QVariantList &args = {})
    {
        QDBusMessage m = QDBusMessage::createMethodCall(service, kPath, interface, method);
        m.setArguments(args);
        // Asynchronous because the service lives in this same thread: a blocking wait would stop
        // the event loop that has to produce the answer. The loop below waits 500 times 10 ms,
        // about as long as the 5000 ms time-out of the call.
        QDBusPendingCall pending = probe->asyncCall(m, 5000);
        for (int i = 0; i < 500 && !pending.isFinished(); ++i)
            QTest::qWait(10);
        // QVERIFY2 returns without a value when it fails, which a function returning a message
        // can't do, hence the lambda. The failure is recorded, but the code after it still runs.
        [&] { QVERIFY2(pending.isFinished(), qPrintable(method)); }();
        QTest::qWait(20); // the command itself runs a moment after the reply
        return pending.reply();
    }
    QVariant property(MprisService &service, const QString &interface, const QString &name)
    {
        const QDBusMessage reply =
            call(service.busName(), kProperties, u"Get"_qs, {interface, name});
        // A reply without arguments gives an invalid QVariant, which the callers' conversions turn
        // into an empty or zero value.
        return reply.arguments().isEmpty() ? QVariant() : plain(reply.arguments().first());
    }

public slots:
    // Public rather than private, because QtTest takes private slots for test functions.
    void propertiesChanged(const QString &interface, const QVariantMap &changed,
                           const QStringList &)
    {
        // The signal is shared by all interfaces of the object and names the one concerned, so
        // changes outside the player interface are dropped here.
        if (interface == kPlayer)
            changes << plain(changed).toMap();
    }
    void seeked(qlonglong us) { seeks << us; }

private slots:
    void initTestCase()
    {
        QVERIFY2(bus.start(), "dbus-daemon (scripts/install-deps.sh)");
        probe = std::make_unique<QDBusConnection>(bus.connection(u"probe"_qs));
        QVERIFY(probe->isConnected());
        // The empty service name matches any sender. One subscription therefore covers the
        // services that the tests export later, whatever their bus names.
        QVERIFY(probe->connect(QString(), kPath, kProperties, u"PropertiesChanged"_qs, this,
                               SLOT(propertiesChanged(QString, QVariantMap, QStringList))));
        QVERIFY(
            probe->connect(QString(), kPath, kPlayer, u"Seeked"_qs, this, SLOT(seeked(qlonglong))));
    }
    void cleanupTestCase() { probe.reset(); }
    void init()
    {
        changes.clear();
        seeks.clear();
    }

    void identity()
    {
        Controls controls;
        const auto service = MprisService::Export(controls, u"example.apps.Morvane"_qs);
        QVERIFY(service);
        QCOMPARE(service->busName(), u"org.mpris.MediaPlayer2.morvane"_qs);
        const QString root = u"org.mpris.MediaPlayer2"_qs;
        QCOMPARE(property(*service, root, u"Identity"_qs).toString(), u"Morvane"_qs);
        QCOMPARE(property(*service, root, u"DesktopEntry"_qs).toString(),
                 u"example.apps.Morvane"_qs);
        QCOMPARE(property(*service, kPlayer, u"CanControl"_qs).toBool(), true);
        QCOMPARE(property(*service, kPlayer, u"CanGoNext"_qs).toBool(), false);
        // A MediaState left at its defaults has nothing loaded: the service can be controlled, but
        // there is nothing to play and the metadata holds only the NoTrack path.
        QCOMPARE(property(*service, kPlayer, u"CanPlay"_qs).toBool(), false);
        QCOMPARE(property(*service, kPlayer, u"PlaybackStatus"_qs).toString(), u"Stopped"_qs);
        QCOMPARE(
            property(*service, kPlayer, u"Metadata"_qs).toMap(),
            (QVariantMap{{u"mpris:trackid"_qs, u"/org/mpris/MediaPlayer2/TrackList/NoTrack"_qs}}));
    }

    // Each bus command runs the handler a button press would, or nothing.
    void commands_data()
    {
        using S = MediaState::Status;
        QTest::addColumn<QString>("method");
        QTest::addColumn<QVariantList>("args");
        QTest::addColumn<int>("status");
        QTest::addColumn<bool>("loaded");
        QTest::addColumn<QStringList>("expected");
        // A marker, since the real track id exists only once the service is exported; commands()
        // puts it in.
        const QString track = u"current"_qs;
        const QStringList none;
        QTest::newRow("PlayPause") << u"PlayPause"_qs << QVariantList{} << int(S::Playing) << true
                                   << QStringList{u"start"_qs};
        QTest::newRow("PlayPause, nothing loaded")
            << u"PlayPause"_qs << QVariantList{} << int(S::Stopped) << false << none;
        QTest::newRow("Play while paused")
            << u"Play"_qs << QVariantList{} << int(S::Paused) << true << QStringList{u"start"_qs};
        // PlayPause, Play and Pause all end in the same start handler, which works as a toggle.
        // Play must therefore do nothing while playing, or it would pause the player.
        QTest::newRow("Play while playing")
            << u"Play"_qs << QVariantList{} << int(S::Playing) << true << none;
        QTest::newRow("Pause while playing")
            << u"Pause"_qs << QVariantList{} << int(S::Playing) << true << QStringList{u"start"_qs};
        QTest::newRow("Pause while stopped")
            << u"Pause"_qs << QVariantList{} << int(S::Stopped) << true << none;
        QTest::newRow("Stop") << u"Stop"_qs << QVariantList{} << int(S::Paused) << true
                              << QStringList{u"stop"_qs};
        QTest::newRow("Stop, nothing loaded")
            << u"Stop"_qs << QVariantList{} << int(S::Stopped) << false << none;
        // Offsets are in microseconds: 20000 ms + 10'000'000 / 1000 = 30000 ms.
        QTest::newRow("Seek forward") << u"Seek"_qs << QVariantList{qlonglong(10'000'000)}
                                      << int(S::Playing) << true << QStringList{u"seek 30000"_qs};
        // 20000 - 30000 gives -10000 ms, which is held at 0.
        QTest::newRow("Seek back before the start")
            << u"Seek"_qs << QVariantList{qlonglong(-30'000'000)} << int(S::Paused) << true
            << QStringList{u"seek 0"_qs};
        // 20000 + 41000 = 61000 ms lies past the 60000 ms length. Unlike a seek before the start,
        // this one is not held at the limit but runs no handler.
        QTest::newRow("Seek past the end")
            << u"Seek"_qs << QVariantList{qlonglong(41'000'000)} << int(S::Playing) << true << none;
        QTest::newRow("Seek, nothing loaded")
            << u"Seek"_qs << QVariantList{qlonglong(1'000'000)} << int(S::Stopped) << false << none;
        QTest::newRow("SetPosition")
            << u"SetPosition"_qs << QVariantList{track, qlonglong(5'000'000)} << int(S::Playing)
            << true << QStringList{u"seek 5000"_qs};
        // The end itself still counts as a valid position; the row with 60001 ms below is the
        // first whole millisecond beyond it.
        QTest::newRow("SetPosition to the end")
            << u"SetPosition"_qs << QVariantList{track, qlonglong(60'000'000)} << int(S::Playing)
            << true << QStringList{u"seek 60000"_qs};
        QTest::newRow("SetPosition, stale track")
            << u"SetPosition"_qs
            << QVariantList{u"/example/apps/Morvane/track/99"_qs, qlonglong(5'000'000)}
            << int(S::Playing) << true << none;
        QTest::newRow("SetPosition past the end")
            << u"SetPosition"_qs << QVariantList{track, qlonglong(60'001'000)} << int(S::Playing)
            << true << none;
        // Integer division would turn -1 microsecond into 0 ms, a valid position, so the sign has
        // to be judged before the value is converted.
        QTest::newRow("SetPosition before the start")
            << u"SetPosition"_qs << QVariantList{track, qlonglong(-1)} << int(S::Playing) << true
            << none;
        QTest::newRow("Next") << u"Next"_qs << QVariantList{} << int(S::Playing) << true
                              << QStringList{u"next"_qs};
        QTest::newRow("Previous") << u"Previous"_qs << QVariantList{} << int(S::Playing) << true
                                  << QStringList{u"previous"_qs};
        QTest::newRow("Next, none below")
            << u"Next"_qs << QVariantList{} << int(S::Playing) << false << none;
        // OpenUri gets an ordinary reply like the other methods, but no handler runs for it.
        QTest::newRow("OpenUri") << u"OpenUri"_qs << QVariantList{u"http://127.0.0.1/x.mp3"_qs}
                                 << int(S::Playing) << true << none;
    }
    void commands()
    {
        QFETCH(QString, method);
        QFETCH(QVariantList, args);
        QFETCH(int, status);
        QFETCH(bool, loaded);
        QFETCH(QStringList, expected);
        Controls controls;
        controls.open(u"http://127.0.0.1/orlo_20090420_down.mp3"_qs, 60000,
                      MediaState::Status(status));
        // Overrides what open() derived from the length, so that a row can combine any status with
        // nothing loaded.
        controls.s.loaded = loaded;
        // The neighbours in the list: there when something listed is loaded.
        controls.s.canGoNext = controls.s.canGoPrevious = loaded;
        // The state is complete before the export, so the properties read next are right without a
        // refresh().
        const auto service = MprisService::Export(controls, QString());
        QVERIFY(service);
        QCOMPARE(property(*service, kPlayer, u"CanGoNext"_qs).toBool(), loaded);
        QCOMPARE(property(*service, kPlayer, u"CanGoPrevious"_qs).toBool(), loaded);
        // SetPosition takes an object path, and a plain string would give the message another
        // signature. The text "current" and anything starting with a slash are converted; the
        // numbers and the http address stay as they are.
        for (QVariant &arg : args) {
            if (arg.toString() == u"current")
                arg = QVariant::fromValue(QDBusObjectPath(service->trackId()));
            else if (arg.toString().startsWith(u'/'))
                arg = QVariant::fromValue(QDBusObjectPath(arg.toString()));
        }
        const QDBusMessage reply = call(service->busName(), kPlayer, method, args);
        // A command that does nothing is still answered normally, not with a D-Bus error.
        QCOMPARE(reply.type(), QDBusMessage::ReplyMessage);
        QCOMPARE(controls.calls, expected);
    }

    // Rate and Volume written from the bus reach the handlers and are read back, announced.
    void rateAndVolume_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<double>("value");
        QTest::addColumn<bool>("loaded");
        QTest::addColumn<QStringList>("expected");
        QTest::newRow("rate") << u"Rate"_qs << 1.5 << true << QStringList{u"rate 1.5"_qs};
        QTest::newRow("rate, the slowest")
            << u"Rate"_qs << 0.75 << true << QStringList{u"rate 0.75"_qs};
        // A rate outside 0.75 to 2.0 is ignored, while a volume outside 0 to 1 is brought to the
        // nearer limit: 1.7 becomes 1 and -0.2 becomes 0.
        QTest::newRow("rate above the range") << u"Rate"_qs << 2.5 << true << QStringList{};
        QTest::newRow("rate 0") << u"Rate"_qs << 0.0 << true << QStringList{};
        QTest::newRow("rate, nothing loaded") << u"Rate"_qs << 1.25 << false << QStringList{};
        QTest::newRow("volume") << u"Volume"_qs << 0.4 << true << QStringList{u"volume 0.4"_qs};
        QTest::newRow("volume above 1")
            << u"Volume"_qs << 1.7 << true << QStringList{u"volume 1"_qs};
        QTest::newRow("volume below 0")
            << u"Volume"_qs << -0.2 << true << QStringList{u"volume 0"_qs};
        QTest::newRow("volume, nothing loaded") << u"Volume"_qs << 0.4 << false << QStringList{};
    }
    void rateAndVolume()
    {
        QFETCH(QString, name);
        QFETCH(double, value);
        QFETCH(bool, loaded);
        QFETCH(QStringList, expected);
        Controls controls;
        controls.open(u"http://127.0.0.1/a.mp3"_qs, 60000, MediaState::Status::Playing);
        controls.s.loaded = loaded;
        // Differs from the volumes the rows write and from both limits, so an ignored write can be
        // told from an applied one.
        controls.s.volume = 0.5;
        const auto service = MprisService::Export(controls, QString());
        QVERIFY(service);
        QCOMPARE(property(*service, kPlayer, u"MinimumRate"_qs).toDouble(), 0.75);
        QCOMPARE(property(*service, kPlayer, u"MaximumRate"_qs).toDouble(), 2.0);
        const double before = property(*service, kPlayer, name).toDouble();
        QCOMPARE(before, name == u"Rate" ? 1.0 : 0.5);
        // Properties.Set expects a variant as its third argument, so the double is wrapped; bare,
        // it would go out as a plain double.
        const QDBusMessage reply = call(service->busName(), kProperties, u"Set"_qs,
                                        {kPlayer, name, QVariant::fromValue(QDBusVariant(value))});
        QCOMPARE(reply.type(), QDBusMessage::ReplyMessage);
        QCOMPARE(controls.calls, expected);
        const double now = property(*service, kPlayer, name).toDouble();
        // An ignored write leaves the property at its old value, and no announcement is waited
        // for.
        if (expected.isEmpty()) {
            QCOMPARE(now, before);
            return;
        }
        // Takes the number after the blank in the expected call, so for a volume of 1.7 the value
        // read back must be the limited 1, not the one written.
        QCOMPARE(now, expected[0].section(u' ', 1).toDouble());
        // The signal is a message separate from the reply and may arrive after it.
        QTRY_VERIFY(!changes.isEmpty());
        QCOMPARE(changes.last().value(name).toDouble(), now);
    }

    // Writes and seeks sent faster than the handlers run: they merge, and the end is where
    // every request applied in turn would have left the player.
    void burstsMerge_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QString>("last");
        QTest::newRow("volume") << u"Volume"_qs << u"volume 0.25"_qs;
        QTest::newRow("rate") << u"Rate"_qs << u"rate 1.25"_qs;
        // From 20 s: 199 steps of +0.1 s and one of -5 s.
        QTest::newRow("seek") << u"Seek"_qs << u"seek 34900"_qs;
        // A SetPosition to 2 s, then 199 steps of +0.1 s.
        QTest::newRow("set position, then seeks") << u"SetPosition"_qs << u"seek 21900"_qs;
    }
    void burstsMerge()
    {
        QFETCH(QString, kind);
        QFETCH(QString, last);
        Controls controls;
        controls.open(u"http://127.0.0.1/a.mp3"_qs, 60000, MediaState::Status::Playing);
        const auto service = MprisService::Export(controls, QString());
        QVERIFY(service);
        constexpr int kBurst = 200;
        QList<QDBusPendingCall> pending;
        // Sends without waiting. The event loop gets no turn between the messages, so the requests
        // pile up before the handlers can keep pace.
        const auto send = [&](const QString &interface, const QString &method,
                              const QVariantList &args) {
            QDBusMessage m =
                QDBusMessage::createMethodCall(service->busName(), kPath, interface, method);
            m.setArguments(args);
            pending << probe->asyncCall(m, 5000);
        };
        for (int i = 0; i < kBurst; ++i) {
            const bool final = i == kBurst - 1;
            if (kind == u"Volume" || kind == u"Rate") {
                // The last value is one that no earlier step uses: volumes run from 0.5 to 0.698
                // before 0.25, and rates alternate between 0.75 and 2.0 before 1.25. Seeing it
                // last proves that the newest write won.
                const double value = kind == u"Volume" ? (final ? 0.25 : 0.5 + i / 1000.0)
                                                       : (final ? 1.25 : (i % 2 ? 2.0 : 0.75));
                send(kProperties, u"Set"_qs,
                     {kPlayer, kind, QVariant::fromValue(QDBusVariant(value))});
            } else if (kind == u"SetPosition" && i == 0) {
                // An absolute position replaces the 20 s start, and the relative seeks after it
                // must add to it: 2000 + 199 * 100 = 21900 ms.
                send(kPlayer, u"SetPosition"_qs,
                     {QVariant::fromValue(QDBusObjectPath(service->trackId())),
                      qlonglong(2'000'000)});
            } else {
                // In the pure seek burst the last step goes backwards: 20000 + 199 * 100 - 5000 =
                // 34900 ms. Merging has to sum the steps, as keeping only the newest would end
                // elsewhere.
                send(kPlayer, u"Seek"_qs,
                     {qlonglong(final && kind == u"Seek" ? -5'000'000 : 100'000)});
            }
        }
        QTRY_VERIFY(std::all_of(pending.cbegin(), pending.cend(),
                                [](const QDBusPendingCall &c) { return c.isFinished(); }));
        // Replies can come before the handlers run, so the final call is waited for separately.
        QTRY_VERIFY(!controls.calls.isEmpty() && controls.calls.last() == last);
        // How many requests merge depends on timing, so only an upper bound of fewer than 100
        // calls for 200 requests is checked.
        QVERIFY2(controls.calls.size() < kBurst / 2, qPrintable(controls.calls.join(u", ")));
    }

    void raiseAndQuit()
    {
        Controls controls;
        const auto service = MprisService::Export(controls, QString());
        // Both belong to the root interface and work with nothing loaded. call() pauses briefly
        // after the reply, which lets the handler run before the list is compared.
        call(service->busName(), u"org.mpris.MediaPlayer2"_qs, u"Raise"_qs);
        call(service->busName(), u"org.mpris.MediaPlayer2"_qs, u"Quit"_qs);
        QCOMPARE(controls.calls, (QStringList{u"raise"_qs, u"quit"_qs}));
    }

    void metadata_data()
    {
        QTest::addColumn<QString>("medium");
        QTest::addColumn<qint64>("lengthMs");
        QTest::addColumn<QString>("url");
        QTest::newRow("stream") << u"http://127.0.0.1:8080/orlo_20090420_down.mp3"_qs
                                << qint64(3030)
                                << u"http://127.0.0.1:8080/orlo_20090420_down.mp3"_qs;
        // A local path is published as a file URL with its UTF-8 bytes percent-encoded and the
        // blank as %20; stream addresses go out unchanged.
        QTest::newRow("downloaded file, Korean name with a blank")
            << u"/home/청취자/내 방송.mp3"_qs << qint64(3030)
            << u"file:///home/%EC%B2%AD%EC%B7%A8%EC%9E%90/%EB%82%B4%20%EB%B0%A9%EC%86%A1.mp3"_qs;
        QTest::newRow("stream of unknown length")
            << u"https://127.0.0.1/live.mp3"_qs << qint64(0) << u"https://127.0.0.1/live.mp3"_qs;
    }
    void metadata()
    {
        QFETCH(QString, medium);
        QFETCH(qint64, lengthMs);
        QFETCH(QString, url);
        Controls controls;
        controls.open(medium, lengthMs, MediaState::Status::Playing);
        const auto service = MprisService::Export(controls, QString());
        // Each row expects track 1 although the rows run in one process, so the numbering starts
        // again with each exported service.
        QVariantMap expected{{u"mpris:trackid"_qs, u"/example/apps/Morvane/track/1"_qs},
                             {u"xesam:title"_qs, controls.s.title},
                             {u"xesam:url"_qs, url},
                             {u"xesam:album"_qs, u"오를로 라디오"_qs},
                             {u"xesam:artist"_qs, QStringList{u"오를로 라디오"_qs}},
                             {u"mpris:artUrl"_qs, u"http://127.0.0.1/orlo.png"_qs}};
        // An unknown length leaves the key out instead of publishing 0. A known one is converted,
        // 3030 ms to 3'030'000 microseconds. The whole map is compared, so a surplus key fails
        // too.
        if (lengthMs > 0)
            expected.insert(u"mpris:length"_qs, qlonglong(lengthMs * 1000));
        QCOMPARE(property(*service, kPlayer, u"Metadata"_qs).toMap(), expected);
        QCOMPARE(property(*service, kPlayer, u"Position"_qs).toLongLong(), 20'000'000);
        QCOMPARE(property(*service, kPlayer, u"CanSeek"_qs).toBool(), lengthMs > 0);
    }

    // Only what changed goes out, and a new medium is a new track.
    void changesAreAnnounced()
    {
        Controls controls;
        const auto service = MprisService::Export(controls, QString());
        // Opened after the export, so that refresh() finds a difference from the empty state
        // announced at first.
        controls.open(u"http://127.0.0.1/a.mp3"_qs, 60000, MediaState::Status::Playing);
        service->refresh();
        QTRY_COMPARE(changes.size(), 1);
        // QVariantMap keeps its keys sorted, hence the alphabetical list. Rate, volume and the
        // next/previous flags did not change and must be missing.
        QCOMPARE(changes[0].keys(), (QStringList{u"CanPause"_qs, u"CanPlay"_qs, u"CanSeek"_qs,
                                                 u"Metadata"_qs, u"PlaybackStatus"_qs}));
        controls.s.rate = 1.25; // a speed chosen with the keys
        service->refresh();
        QTRY_COMPARE(changes.size(), 2);
        QCOMPARE(changes[1], (QVariantMap{{u"Rate"_qs, 1.25}}));
        // Drops the rate change so that the next announcement is again the second entry.
        changes.removeLast();
        QCOMPARE(changes[0][u"PlaybackStatus"_qs].toString(), u"Playing"_qs);
        QCOMPARE(changes[0][u"Metadata"_qs].toMap()[u"mpris:trackid"_qs].toString(),
                 u"/example/apps/Morvane/track/1"_qs);

        controls.s.positionMs = 30000; // the position moves on without a signal
        service->refresh();
        controls.s.status = MediaState::Status::Paused;
        service->refresh();
        // Had the refresh after the position change sent anything, it would have arrived before
        // the pause and taken this place in the list.
        QTRY_COMPARE(changes.size(), 2);
        QCOMPARE(changes[1], (QVariantMap{{u"PlaybackStatus"_qs, u"Paused"_qs}}));

        // Only the address differs in what is published as metadata; the status stays paused, so
        // Metadata is the only key expected. The new address alone raises the track number to 2.
        controls.open(u"http://127.0.0.1/b.mp3"_qs, 60000, MediaState::Status::Paused);
        service->refresh();
        QTRY_COMPARE(changes.size(), 3);
        QCOMPARE(changes[2].keys(), QStringList{u"Metadata"_qs});
        QCOMPARE(changes[2][u"Metadata"_qs].toMap()[u"mpris:trackid"_qs].toString(),
                 u"/example/apps/Morvane/track/2"_qs);

        service->announceSeek(5000);
        QTRY_COMPARE(seeks, QList<qlonglong>{5'000'000});
        // Leaves time for a stray PropertiesChanged to arrive, as a seek is announced by its own
        // signal only.
        QTest::qWait(50);
        QCOMPARE(changes.size(), 3);
    }
};

// No widgets are needed, only the event loop of a core application that the D-Bus messages run on.
QTEST_GUILESS_MAIN(TestMprisService)
#include "tst_mpris_service.moc"
