/*
 * Checks that RunWhilePumping keeps the calling thread's events running while its job blocks, and
 * that it hands back the job's bool, true or false, unchanged.
 */
#include "download/while_pumping.h"

#include <QTest>
#include <QTimer>
#include <atomic>
#include <chrono>
#include <thread>

using morvane::RunWhilePumping;

class TestWhilePumping : public QObject
{
    Q_OBJECT

private slots:
    void eventsRunWhileTheJobWaits_data();
    void eventsRunWhileTheJobWaits();
};

void TestWhilePumping::eventsRunWhileTheJobWaits_data()
{
    QTest::addColumn<bool>("result");
    QTest::newRow("success") << true;
    QTest::newRow("failure") << false;
}

// The job can only finish once this thread has handled a timer event.
void TestWhilePumping::eventsRunWhileTheJobWaits()
{
    QFETCH(bool, result);
    std::atomic<bool> ticked{false};
    QTimer::singleShot(10, [&ticked] { ticked = true; });
    bool sawTick = false;
    const bool returned = RunWhilePumping([&] {
        // Without the deadline a pump that delivers no timer event would hang the test; with it,
        // the job gives up after 10 seconds and the check on sawTick fails.
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        while (!ticked && std::chrono::steady_clock::now() < deadline)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        sawTick = ticked;
        return result;
    });
    QVERIFY(sawTick);
    QCOMPARE(returned, result);
}

QTEST_GUILESS_MAIN(TestWhilePumping)
#include "tst_while_pumping.moc"
