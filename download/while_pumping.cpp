#include "download/while_pumping.h"

#include <QAbstractEventDispatcher>
#include <QCoreApplication>
#include <atomic>
#include <system_error>
#include <thread>

namespace morvane {

bool RunWhilePumping(const std::function<bool()> &job)
{
    QAbstractEventDispatcher *const dispatcher = QAbstractEventDispatcher::instance();
    if (!dispatcher)
        return job(); // no event loop here: nothing to keep alive
    std::atomic<bool> done{false};
    bool result = false;
    std::thread worker;
    try {
        worker = std::thread([&] {
            result = job();
            done.store(true, std::memory_order_release);
            // A wake-up that comes before the wait below makes that wait return at once.
            dispatcher->wakeUp();
        });
    } catch (const std::system_error &) {
        return job(); // no thread to be had: the window waits, the job still runs
    }
    while (!done.load(std::memory_order_acquire))
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    worker.join();
    return result;
}

} // namespace morvane
