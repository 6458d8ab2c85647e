/*
 * Waits for a condition by running a Qt event loop, or by sleeping between checks when there is no
 * application.
 */
#include "tests/support/wait_until.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QEventLoop>
#include <QThread>
#include <QTimer>

namespace korvex::test {

bool waitUntil(const std::function<bool()>& done, int timeoutMs) {
    if (done())
        return true;
    if (QCoreApplication::instance() == nullptr) {
        const QDeadlineTimer deadline(timeoutMs);
        while (!done() && !deadline.hasExpired())
            QThread::msleep(10);
        return done();
    }
    // QTest::qWaitFor sleeps between its turns; a 1 ms timer in a real loop does not.
    QEventLoop loop;
    QTimer check;
    QObject::connect(&check, &QTimer::timeout, &loop, [&] {
        if (done())
            loop.quit();
    });
    check.start(1);
    QTimer::singleShot(timeoutMs, &loop, &QEventLoop::quit);
    loop.exec();
    // Asked once more, since the condition can come true just as the timeout ends the loop.
    return done();
}

void spin(int ms) {
    // A condition that stays false makes the timeout the whole duration.
    waitUntil([] { return false; }, ms);
}

} // namespace korvex::test
