// What stops vorq-check itself: a file it cannot read or write, a bad font,
// a wrong command line. Only main catches it.
#pragma once

#include <stdexcept>
#include <string>

/// A failure of vorq-check's own work, with the words to show for it.
class CheckError : public std::runtime_error {
 public:
  explicit CheckError(const std::string& what) : std::runtime_error(what) {}
};
