// What stops vorq-applications from doing what it was asked: a folder it
// cannot read, an ID that names nothing, a file it cannot write.
#pragma once

#include <stdexcept>
#include <string>

/// A failure told to the user in one line; the message says what and why.
class ToolError : public std::runtime_error {
 public:
  explicit ToolError(const std::string& message) : std::runtime_error(message) {}
};

/// `what`, a colon and the text of `errno` at the time of the call.
std::string withErrno(const std::string& what);

/// The line told on standard error for `error`: the program's name, the
/// message and a line end. A path from the configuration or the command
/// line may hold any byte; a control byte among them shows as its number.
std::string failureLine(const ToolError& error);
