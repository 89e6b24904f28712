/*
 * Tests the choice of Qt platform at two levels. A table drives PreferXWayland with the session
 * values and arguments handed in, and a second test runs WithDisplayPlatform on the process's own
 * environment variables and a C-style argument array.
 */
#include "app/display_platform.h"

#include <QTest>
#include <vector>

using namespace morvane;

// Which starts go through XWayland: a Wayland session with an X display beside it, unless the
// user named a platform.
class TestDisplayPlatform : public QObject
{
    Q_OBJECT
private slots:
    void preferXWayland_data();
    void preferXWayland();
    // The variables it sets stay set when it ends, so a test declared after it would start with
    // QT_QPA_PLATFORM as "wayland".
    void appendsThePlatformForQt();
};

void TestDisplayPlatform::preferXWayland_data()
{
    // Each row streams its values in the order of these columns, and QFETCH finds them by these
    // names and types.
    QTest::addColumn<QByteArray>("sessionType");
    QTest::addColumn<QByteArray>("waylandDisplay");
    QTest::addColumn<QByteArray>("display");
    QTest::addColumn<QByteArray>("qpaPlatform");
    QTest::addColumn<QByteArrayList>("arguments");
    QTest::addColumn<bool>("xwayland");

    const QByteArrayList none;
    QTest::newRow("Wayland display and X display")
        << QByteArray() << QByteArray("wayland-0") << QByteArray(":0") << QByteArray() << none
        << true;
    // Either sign of Wayland is enough: the row above has only the display name, this one only the
    // session type.
    QTest::newRow("Wayland session type and X display")
        << QByteArray("wayland") << QByteArray() << QByteArray(":0") << QByteArray() << none
        << true;
    // Without an X display there is nothing for XWayland to connect to, so the answer is no.
    QTest::newRow("Wayland alone") << QByteArray("wayland") << QByteArray("wayland-0")
                                   << QByteArray() << QByteArray() << none << false;
    QTest::newRow("X11 session") << QByteArray("x11") << QByteArray() << QByteArray(":0")
                                 << QByteArray() << none << false;
    QTest::newRow("QT_QPA_PLATFORM chosen")
        << QByteArray("wayland") << QByteArray("wayland-0") << QByteArray(":0")
        << QByteArray("wayland") << none << false;
    // The option stands behind another one and its value, so looking at the first argument alone
    // would miss it.
    QTest::newRow("-platform chosen")
        << QByteArray("wayland") << QByteArray("wayland-0") << QByteArray(":0") << QByteArray()
        << QByteArrayList{"--settings", "a.ini", "-platform", "wayland"} << false;
    QTest::newRow("--platform chosen")
        << QByteArray("wayland") << QByteArray("wayland-0") << QByteArray(":0") << QByteArray()
        << QByteArrayList{"--platform", "wayland"} << false;
    // Qt takes no platform from a last "-platform" without a value.
    QTest::newRow("-platform without a value")
        << QByteArray("wayland") << QByteArray("wayland-0") << QByteArray(":0") << QByteArray()
        << QByteArrayList{"-platform"} << true;
}

void TestDisplayPlatform::preferXWayland()
{
    QFETCH(QByteArray, sessionType);
    QFETCH(QByteArray, waylandDisplay);
    QFETCH(QByteArray, display);
    QFETCH(QByteArray, qpaPlatform);
    QFETCH(QByteArrayList, arguments);
    QFETCH(bool, xwayland);

    // The program name counts as in main: the row with "--settings a.ini -platform wayland" gives
    // a count of 5. The pointers borrow from `arguments`, which outlives the call, and no null
    // pointer closes this array.
    std::vector<const char *> argv{"morvane"};
    for (const QByteArray &a : arguments)
        argv.push_back(a.constData());
    // All four values are QByteArrays given by position, so a swapped pair would still compile.
    const DisplayEnvironment environment{sessionType, waylandDisplay, display, qpaPlatform};
    QCOMPARE(PreferXWayland(environment, static_cast<int>(argv.size()), argv.data()), xwayland);
}

void TestDisplayPlatform::appendsThePlatformForQt()
{
    qputenv("XDG_SESSION_TYPE", "wayland");
    qputenv("DISPLAY", ":0");
    // The machine running the test may have this set, which would count as the user's choice.
    qunsetenv("QT_QPA_PLATFORM");
    char program[] = "morvane", option[] = "--settings", file[] = "a.ini";
    char *original[] = {program, option, file, nullptr};
    int argc = 3;
    char **argv = WithDisplayPlatform(argc, original);
    // The count is passed by reference and grows by the option and its value: 3 + 2 = 5.
    QCOMPARE(argc, 5);
    const QByteArrayList got{argv[0], argv[1], argv[2], argv[3], argv[4]};
    // Qt tries the platforms of such a list in turn, so Wayland remains the fallback if xcb cannot
    // start.
    QCOMPARE(got, (QByteArrayList{"morvane", "--settings", "a.ini", "-platform", "xcb;wayland"}));
    QCOMPARE(argv[5], nullptr);

    // Chosen by the user: the arguments stay as they are.
    qputenv("QT_QPA_PLATFORM", "wayland");
    // The first call raised the count to 5, so it is put back to match `original`.
    argc = 3;
    // Compares the pointers: the very same array must come back, not an equal copy.
    QCOMPARE(WithDisplayPlatform(argc, original), original);
    QCOMPARE(argc, 3);
}

QTEST_GUILESS_MAIN(TestDisplayPlatform)
#include "tst_display_platform.moc"
