/*
 * Checks what NotificationClient sends over D-Bus and how it answers the signals that come back,
 * against a fake service in the same process on a private bus. initTestCase starts the bus,
 * exports the fake on its own connection and claims the service name; a test then builds a client,
 * calls notify and runs the event loop until the fake has recorded the call. The fake numbers
 * notices by their place in its list, which init empties, so ids in a test start at 1. Folders the
 * client asks to open are gathered in opened.
 */
#include "desktop/notification_client.h"
#include "tests/support/private_bus.h"

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QElapsedTimer>
#include <QTest>

#include <memory>

using namespace morvane;
using morvane::test::PrivateBus;

namespace {

const QString kService = u"org.freedesktop.Notifications"_qs;
const QString kPath = u"/org/freedesktop/Notifications"_qs;

} // namespace

// A notification service on a connection of its own: what it was sent, the capabilities it
// gives, and its signals as a user's click or a closed notification sends them.
class FakeServer : public QObject
{
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.Notifications")
public:
    // Notify fills this by position, and the first three fields are all QString, so a changed
    // field order would still compile and swap texts silently.
    struct Notice
    {
        QString icon, summary, body;
        QStringList actions;
        QVariantMap hints;
    };
    QStringList capabilities;
    QList<Notice> notices;

public slots:
    QStringList GetCapabilities() { return capabilities; }
    // QtDBus picks the slot by name and argument types, so the unnamed arguments have to stay
    // though nothing reads them.
    uint Notify(const QString &, uint, const QString &icon, const QString &summary,
                const QString &body, const QStringList &actions, const QVariantMap &hints, int)
    {
        notices << Notice{icon, summary, body, actions, hints};
        return uint(notices.size());
    }

signals:
    // Tests emit these directly; ExportAllSignals on the registered object is what carries them
    // onto the bus.
    void ActionInvoked(uint id, const QString &key);
    void NotificationClosed(uint id, uint reason);
};

class TestNotificationClient : public QObject
{
    Q_OBJECT
private:
    PrivateBus bus;
    std::unique_ptr<QDBusConnection> serverBus;
    FakeServer server;
    QStringList opened;

    std::unique_ptr<NotificationClient> notices()
    {
        return std::make_unique<NotificationClient>(
            u"app.icon"_qs, u"app.entry"_qs, [this](const QString &folder) { opened << folder; });
    }
    bool offer(bool on)
    {
        return on ? serverBus->registerService(kService) : serverBus->unregisterService(kService);
    }

private slots:
    void initTestCase()
    {
        QVERIFY2(bus.start(), "dbus-daemon (scripts/install-deps.sh)");
        serverBus = std::make_unique<QDBusConnection>(bus.connection(u"server"_qs));
        // The object goes up before the name is claimed, so no client can find the name without
        // the object behind it.
        QVERIFY(serverBus->registerObject(
            kPath, &server, QDBusConnection::ExportAllSlots | QDBusConnection::ExportAllSignals));
        QVERIFY(offer(true));
    }
    void cleanupTestCase() { serverBus.reset(); }
    void init()
    {
        // Runs before each data row too: without the reset, the body-markup that the first row of
        // body() adds would still be on offer in the plain text row.
        server.notices.clear();
        server.capabilities = QStringList{u"body"_qs, u"actions"_qs};
        opened.clear();
    }

    // A file name's "&" or "<" reaches a service that reads markup escaped, any other as it is.
    void body_data()
    {
        QTest::addColumn<bool>("markup");
        QTest::addColumn<QString>("sent");
        QTest::newRow("service reads markup") << true << u"A &amp; B &lt;1&gt;.mp3"_qs;
        QTest::newRow("plain text service") << false << u"A & B <1>.mp3"_qs;
    }
    void body()
    {
        QFETCH(bool, markup);
        QFETCH(QString, sent);
        if (markup)
            server.capabilities << u"body-markup"_qs;
        const auto n = notices();
        n->notify(u"다운로드 완료"_qs, u"A & B <1>.mp3"_qs, u"/music/"_qs);
        n->notify(u"다운로드 실패"_qs, u"<cut>"_qs, u"/music/"_qs);
        // The fake's slots run in this same thread, so the calls arrive only while this macro
        // turns the event loop.
        QTRY_COMPARE(server.notices.size(), 2);
        const FakeServer::Notice &first = server.notices[0];
        QCOMPARE(first.summary, u"다운로드 완료"_qs);
        QCOMPARE(first.body, sent);
        QCOMPARE(first.icon, u"app.icon"_qs);
        QCOMPARE(first.hints.value(u"desktop-entry"_qs).toString(), u"app.entry"_qs);
        QCOMPARE(first.actions, (QStringList{u"open-folder"_qs, u"폴더 열기"_qs}));
        QCOMPARE(server.notices[1].body, markup ? u"&lt;cut&gt;"_qs : u"<cut>"_qs);
    }

    // Only the folder action of a notification still shown opens its folder, once.
    void action()
    {
        const auto n = notices();
        n->notify(u"다운로드 완료"_qs, u"a.mp3"_qs, u"/music/a/"_qs);
        n->notify(u"다운로드 완료"_qs, u"b.mp3"_qs, u"/music/b/"_qs);
        QTRY_COMPARE(server.notices.size(), 2);
        // The ids are ours once their replies have come back.
        for (int i = 0; i < 100 && opened.isEmpty(); ++i) {
            emit server.ActionInvoked(2, u"open-folder"_qs);
            QTest::qWait(20);
        }
        QCOMPARE(opened, QStringList{u"/music/b/"_qs});
        // Some services send the action again, or once per click on it.
        emit server.ActionInvoked(2, u"open-folder"_qs);
        emit server.ActionInvoked(2, u"open-folder"_qs);
        QTest::qWait(100);
        QCOMPARE(opened, QStringList{u"/music/b/"_qs});
        opened.clear();
        // None of these may open a folder: a key other than open-folder, an id never given out,
        // and id 1 after its close. The close has to go out before the last signal, or that one
        // would rightly open /music/a/.
        emit server.ActionInvoked(1, u"default"_qs);
        emit server.ActionInvoked(3, u"open-folder"_qs);
        emit server.NotificationClosed(1, 2);
        emit server.ActionInvoked(1, u"open-folder"_qs);
        QTest::qWait(200);
        QCOMPARE(opened, QStringList{});
    }

    // A service that never says a notification closed: only the newest 32 ids are kept.
    void newestIdsKept()
    {
        const auto n = notices();
        for (int i = 1; i <= 33; ++i)
            n->notify(u"다운로드 완료"_qs, u"a.mp3"_qs, u"/music/%1/"_qs.arg(i));
        QTRY_COMPARE(server.notices.size(), 33);
        for (int i = 0; i < 100 && opened.isEmpty(); ++i) {
            emit server.ActionInvoked(33, u"open-folder"_qs);
            QTest::qWait(20);
        }
        QCOMPARE(opened, QStringList{u"/music/33/"_qs});
        // Ids 1 to 33 were given out, so with 32 kept id 1 has dropped out and id 2 is the oldest
        // left. A larger limit would add /music/1/ here, a smaller one would lose /music/2/.
        emit server.ActionInvoked(1, u"open-folder"_qs);
        emit server.ActionInvoked(2, u"open-folder"_qs);
        QTest::qWait(100);
        QCOMPARE(opened, (QStringList{u"/music/33/"_qs, u"/music/2/"_qs}));
    }

    // A notice's own actions ("재생", "다운로드"): sent in order, each runs once on its own key;
    // a service without actions gets the text alone.
    void ownActions()
    {
        const auto n = notices();
        QStringList ran;
        // title is copied into each callback, since those run after this call has returned.
        const auto actions = [&ran](const QString &title) {
            return std::vector<NotificationClient::Action>{
                {u"play"_qs, u"재생"_qs, [&ran, title] { ran << u"play "_qs + title; }},
                {u"download"_qs, u"다운로드"_qs,
                 [&ran, title] { ran << u"download "_qs + title; }}};
        };
        n->notify(u"새 방송"_qs, u"a"_qs, actions(u"a"_qs));
        QTRY_COMPARE(server.notices.size(), 1);
        QCOMPARE(server.notices[0].summary, u"새 방송"_qs);
        QCOMPARE(server.notices[0].actions,
                 (QStringList{u"play"_qs, u"재생"_qs, u"download"_qs, u"다운로드"_qs}));
        for (int i = 0; i < 100 && ran.isEmpty(); ++i) {
            emit server.ActionInvoked(1, u"download"_qs);
            QTest::qWait(20);
        }
        // One action uses up the whole notice: play has not run yet, but after download it adds
        // nothing, so ran keeps its single entry.
        emit server.ActionInvoked(1, u"play"_qs);
        emit server.ActionInvoked(1, u"download"_qs);
        QTest::qWait(100);
        QCOMPARE(ran, QStringList{u"download a"_qs});
        QVERIFY(opened.isEmpty());

        server.capabilities = QStringList{u"body"_qs};
        const auto plain = notices();
        plain->notify(u"새 방송"_qs, u"b"_qs, actions(u"b"_qs));
        QTRY_COMPARE(server.notices.size(), 2);
        QCOMPARE(server.notices[1].actions, QStringList());
    }

    void serviceAbsent()
    {
        QVERIFY(offer(false));
        const auto n = notices();
        QElapsedTimer clock;
        clock.start();
        n->notify(u"다운로드 완료"_qs, u"a.mp3"_qs, u"/music/"_qs);
        // Read before the event loop turns, so it measures notify() alone: a missing service must
        // not block the caller.
        QVERIFY(clock.elapsed() < 500);
        QTest::qWait(300);
        QVERIFY(offer(true));
        QCOMPARE(server.notices.size(), 0);
        n->notify(u"다운로드 완료"_qs, u"b.mp3"_qs, u"/music/"_qs);
        QTRY_COMPARE(server.notices.size(), 1);
        // A notice held back for the service's return would take index 0 with a.mp3; the first one
        // has to be dropped.
        QCOMPARE(server.notices[0].body, u"b.mp3"_qs);
    }
};

QTEST_GUILESS_MAIN(TestNotificationClient)
#include "tst_notification_client.moc"
