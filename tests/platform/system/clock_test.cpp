/*
 * Checks the clock abstraction: a manual clock moves its time only on positive waits and records
 * every wait, a scoped clock replaces the active clock and restores the previous one when it ends,
 * and the system clock returns at once from waits of zero or less.
 */
#include "app_helpers.h"
#include "system/clock.h"

#include <QElapsedTimer>
#include <gtest/gtest.h>
#include <vector>

namespace {

struct WaitCase {
    const char* name;
    std::vector<int> waits;
    qint64 advancedMs;
};

void PrintTo(const WaitCase& c, std::ostream* os)
{
    *os << c.name;
}

class ManualClockWaits : public testing::TestWithParam<WaitCase> { };

TEST_P(ManualClockWaits, MoveNowOnAndAreRecorded)
{
    const WaitCase& c = GetParam();
    const QDateTime start(QDate(2024, 12, 31), QTime(23, 59, 59));
    vdsys::ManualClock clock(start);
    for (int w : c.waits)
        clock.wait(w);
    // Starting at 23:59:59 on the last day of the year, a 5000 ms wait lands in the next year,
    // which checks the date roll-over.
    EXPECT_EQ(clock.now(), start.addMSecs(c.advancedMs));
    EXPECT_EQ(clock.totalWaited(), c.advancedMs);
    // waits() records every call, including 0 and -20, while the time and the total count only
    // positive waits: {0, -20, 10} advances 10 ms.
    EXPECT_EQ(clock.waits(), QList<int>(c.waits.begin(), c.waits.end()));
}

INSTANTIATE_TEST_SUITE_P(Cases, ManualClockWaits,
    testing::Values(WaitCase { "None", {}, 0 }, WaitCase { "ClosingWaitCrossesMidnight", { 5000 }, 5000 },
        WaitCase { "TerminalPollRounds", { 10, 10, 10 }, 30 },
        WaitCase { "ZeroAndNegativeDoNotMoveTime", { 0, -20, 10 }, 10 }),
    [](const testing::TestParamInfo<WaitCase>& i) { return std::string(i.param.name); });

TEST(ActiveClock, ScopedClockIsUsedAndTheSystemClockComesBack)
{
    vdsys::Clock* system = &vdsys::activeClock();
    // Outside any scope, the active clock must be a SystemClock.
    EXPECT_NE(dynamic_cast<vdsys::SystemClock*>(system), nullptr);
    vdsys::ManualClock manual;
    {
        vdsys::ScopedClock scope(manual);
        manual.setNow(QDateTime(QDate(2025, 3, 1), QTime(8, 15)));
        EXPECT_EQ(vdsys::activeClock().now(), QDateTime(QDate(2025, 3, 1), QTime(8, 15)));
        // A wait made through the active clock moves the manual clock: 60000 ms takes 8:15 to
        // 8:16.
        vdsys::activeClock().wait(60000);
        EXPECT_EQ(manual.now(), QDateTime(QDate(2025, 3, 1), QTime(8, 16)));
    }
    EXPECT_EQ(&vdsys::activeClock(), system);
}

TEST(SystemClock, WaitOfZeroOrLessReturnsAtOnce)
{
    vdsys::SystemClock clock;
    QElapsedTimer t;
    t.start();
    clock.wait(0);
    clock.wait(-5000);
    // The one-second bound leaves room for slow machines but fails if either call actually waits
    // out its magnitude.
    EXPECT_LT(t.elapsed(), 1000);
}

} // namespace
