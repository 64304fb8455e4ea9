#include <gtest/gtest.h>
// Keeps the test program buildable until the fiscalisation's tests are added beside this file.
TEST(FiscalLibrary, Links) { SUCCEED(); }
