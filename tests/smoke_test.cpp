/*
 * Passes once the test binary links and starts; asserts nothing about behaviour.
 */
#include <gtest/gtest.h>

TEST(Build, LinksTheLibraries) { SUCCEED(); }
