// The clock and waits of the program.
//
// Code that needs the current time or waits a while asks the active Clock, never
// QDateTime::currentDateTime() or a sleep of its own, so that tests can set "now"
// and never really sleep. All of it is meant for the user-interface thread.
#pragma once

#include <QDateTime>
#include <QList>

namespace vdsys {

class Clock {
public:
    virtual ~Clock() = default;
    // The current local date and time.
    virtual QDateTime now() const = 0;
    // Waits ms milliseconds (nothing for 0 or less). It does not process events:
    // a caller that must keep the windows alive processes them between waits.
    virtual void wait(int ms) = 0;
};

// The machine's clock; wait() really sleeps the calling thread.
class SystemClock : public Clock {
public:
    QDateTime now() const override;
    void wait(int ms) override;
};

// A clock that stands still until told otherwise. wait() does not sleep: it moves
// "now" on by the waited time and records the wait.
class ManualClock : public Clock {
public:
    explicit ManualClock(QDateTime start = QDateTime(QDate(2024, 1, 2), QTime(9, 0)));

    QDateTime now() const override { return now_; }
    void wait(int ms) override;

    void setNow(const QDateTime& t) { now_ = t; }
    void advance(qint64 ms) { now_ = now_.addMSecs(ms); }
    // Every wait() call, in order, as asked (negative values included).
    const QList<int>& waits() const { return waits_; }
    qint64 totalWaited() const;

private:
    QDateTime now_;
    QList<int> waits_;
};

// The active clock; a SystemClock until setActiveClock() names another.
Clock& activeClock();
// Makes c the active clock (nullptr restores the system clock) and returns the
// previous one. The caller keeps ownership and keeps c alive while it is active.
Clock* setActiveClock(Clock* c);

// Installs a clock for the lifetime of this object and restores the previous one.
class ScopedClock {
public:
    explicit ScopedClock(Clock& c)
        : previous_(setActiveClock(&c))
    {
    }
    ~ScopedClock() { setActiveClock(previous_); }
    ScopedClock(const ScopedClock&) = delete;
    ScopedClock& operator=(const ScopedClock&) = delete;

private:
    Clock* previous_;
};

} // namespace vdsys
