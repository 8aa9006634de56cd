// The error report in words: the one line on standard error after the program
// has handed the terminal back, saying what failed and how to put it right.
#pragma once

#include <string>
#include <string_view>

#include "system/ServiceError.h"

/// "vorq: error N: " and what failed, in words, with a hint how to fix it; no
/// line end. `subject` is what the failing operation was on: a file's name as
/// the program opened it ("DATA6"), or "COMSPEC=" and the interpreter's path
/// for a failure to start the interpreter; empty when not known. It leads the
/// words when given.
std::string describeError(ErrorNumber number, std::string_view subject);

/// The same for a caught error, with what it tells of its subject.
std::string describeError(const ServiceError& error);
