// The art checker: screen art recognised by name and content, and each finding.
#include <gtest/gtest.h>

#include "CheckFixture.h"

namespace {}  // namespace
