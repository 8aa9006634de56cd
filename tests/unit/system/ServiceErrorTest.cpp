// Location numbers: each call site of a failing operation gets its own.
#include "system/ServiceError.h"

#include <gtest/gtest.h>

#include <source_location>

namespace {

TEST(ServiceError, CallSitesGetTheirOwnLocations) {
  auto here = [](std::source_location where = std::source_location::current()) { return locationOf(where); };
  unsigned a = here();
  unsigned b = here();
  unsigned c = here();
  unsigned d = here();
  EXPECT_NE(a, b);
  EXPECT_NE(c, d);
  EXPECT_NE(a, c);
}

}  // namespace
