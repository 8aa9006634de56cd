#include <gtest/gtest.h>
TEST(CallerEnvironment, Placeholder) {}
