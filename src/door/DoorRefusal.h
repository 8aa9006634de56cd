// Why the door will not go on, in words for the sysop or the caller: main
// prints it as one "vorq-door: ..." line and ends with status 1.
#pragma once

#include <stdexcept>
#include <string>

/// A refusal or a failure of the door, its message complete.
struct DoorRefusal : std::runtime_error {
  explicit DoorRefusal(const std::string& message) : std::runtime_error(message) {}
};
