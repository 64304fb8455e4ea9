#include <gtest/gtest.h>
// Keeps the test program buildable until the till's tests are added beside this file.
TEST(TillLibrary, Links) { SUCCEED(); }
