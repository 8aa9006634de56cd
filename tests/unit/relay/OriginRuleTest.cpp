#include <gtest/gtest.h>
TEST(OriginRule, Placeholder) {}
