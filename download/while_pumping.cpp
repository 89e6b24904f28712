#include "download/while_pumping.h"

#include <QAbstractEventDispatcher>
#include <QCoreApplication>
#include <atomic>
#include <thread>

namespace morvane {

bool RunWhilePumping(const std::function<bool()> &job)
{
    QAbstractEventDispatcher *const dispatcher = QAbstractEventDispatcher::instance();
    if (!dispatcher)
        return job(); // no event loop here: nothing to keep alive
    std::atomic<bool> done{false};
    bool result = false;
    std::thread worker([&] {
        result = job();
        done.store(true, std::memory_order_release);
        // A wake-up that comes before the wait below makes that wait return at once.
        dispatcher->wakeUp();
    });
    while (!done.load(std::memory_order_acquire))
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    worker.join();
    return result;
}

} // namespace morvane
