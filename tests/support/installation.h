// The installation builder of the tests (installation_basis.h): the same, but writing the
// demo fails the test with the reason when it cannot.
//
// Header only: the tests that include it link the program's libraries.
#pragma once

#include "support/installation_basis.h"

#include <gtest/gtest.h>

namespace vdtest {

class Installation : public InstallationBasis {
public:
    using InstallationBasis::InstallationBasis;

    // Writes the demo installation over the folders; artikel > 0 widens its article range.
    // Fails the test with the reason when it cannot.
    bool Demo(int artikel = 0)
    {
        QString fehler;
        const bool ok = InstallationBasis::Demo(&fehler, artikel);
        EXPECT_TRUE(ok) << fehler.toStdString();
        return ok;
    }
};

} // namespace vdtest
