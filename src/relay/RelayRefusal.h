// Why the relay will not start, in words for the sysop: main prints it as
// one "vorq-relay: ..." line and ends with status 1 (2 for a usage error).
#pragma once

#include <stdexcept>
#include <string>

/// A refusal of the relay's settings, its message complete.
struct RelayRefusal : std::runtime_error {
  explicit RelayRefusal(const std::string& message, bool usage = false)
      : std::runtime_error(message), usageError(usage) {}
  bool usageError;
};
