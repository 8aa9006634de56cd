#include <gtest/gtest.h>
TEST(RelaySettings, Placeholder) {}
