// The program's end, the one error report, and the checks made before the
// screen is touched.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "console/TextScreen.h"
#include "files/FileTable.h"
#include "files/ServiceError.h"

/// A number as the report writes it: a blank (or "-"), the digits, a blank.
std::string numberText(long long value);

/// Writes the error report from column 1 of a new line in colour 7 on 0:
/// "Error", the number text, " at pgm-ctr:", the location's number text.
void reportError(TextScreen& screen, const ServiceError& error);

/// Closes every file; the screen stays as it is. Failures to close are not
/// reported, since the program is ending anyway.
void endProgram(FileTable& files);

/// The message that stops the program on an operating system whose kernel
/// release (as uname gives it) is older than major version 2; nothing when it may run.
std::optional<std::string_view> versionFailure(std::string_view kernelRelease);

/// The message when the start-up allocations fail.
inline constexpr std::string_view memoryFailureMessage = "Program too big to fit in memory";
