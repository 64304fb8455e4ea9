// A manual clock that, at its n-th wait, posts a record another till holds in edit mode: a
// lock held elsewhere is given up while the code under test waits for it.
//
// Header only: the tests that include it link the table engine.
#pragma once

#include "system/clock.h"
#include "xbase/table.h"

#include <QDateTime>

namespace vdtest {

class FreigebendeUhr : public vdsys::ManualClock {
public:
    // halter: the other till's table, in edit mode; beiWarten: the wait (counted from 1) that
    // posts it. jetzt: the clock's time (invalid: the manual clock's default).
    FreigebendeUhr(int beiWarten, xb::Table& halter, const QDateTime& jetzt = {})
        : beiWarten_(beiWarten)
        , halter_(halter)
    {
        if (jetzt.isValid())
            setNow(jetzt);
    }
    void wait(int ms) override
    {
        ManualClock::wait(ms);
        if (waits().size() == beiWarten_)
            halter_.post();
    }

private:
    int beiWarten_;
    xb::Table& halter_;
};

} // namespace vdtest
