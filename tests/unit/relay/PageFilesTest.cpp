#include <gtest/gtest.h>
TEST(PageFiles, Placeholder) {}
