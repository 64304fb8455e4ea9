/*
 * Implements the real and manual clocks and one process-wide active clock. g_active points at an
 * installed clock; null stands for a function-local SystemClock made on first use.
 */
#include "system/clock.h"

#include <QThread>

namespace vdsys {

QDateTime SystemClock::now() const
{
    return QDateTime::currentDateTime();
}

void SystemClock::wait(int ms)
{
    if (ms > 0)
        QThread::msleep(static_cast<unsigned long>(ms));
}

ManualClock::ManualClock(QDateTime start)
    : now_(std::move(start))
{
}

void ManualClock::wait(int ms)
{
    waits_.append(ms);
    if (ms > 0)
        advance(ms);
}

qint64 ManualClock::totalWaited() const
{
    qint64 sum = 0;
    for (int w : waits_)
        sum += w > 0 ? w : 0;
    return sum;
}

namespace {

Clock* g_active = nullptr;

Clock& systemClock()
{
    static SystemClock c;
    return c;
}

} // namespace

Clock& activeClock()
{
    return g_active ? *g_active : systemClock();
}

Clock* setActiveClock(Clock* c)
{
    Clock* previous = &activeClock();
    // Storing null for the system clock keeps the fallback in activeClock(), so a returned
    // previous pointer restores either clock.
    g_active = c == &systemClock() ? nullptr : c;
    return previous;
}

} // namespace vdsys
