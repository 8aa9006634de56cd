// The one error report every failure ends in, and the program's end.
#pragma once

#include <string>

#include "console/TextScreen.h"
#include "files/FileTable.h"
#include "system/ServiceError.h"

/// A number as the report writes it: a blank (or "-"), the digits, a blank.
std::string numberText(long long value);

/// Writes the error report from column 1 of a new line in colour 7 on 0:
/// "Error", the number text, " at pgm-ctr:", the location's number text;
/// shown at once, as the program ends after it.
void reportError(TextScreen& screen, const ServiceError& error);

/// Closes every file; the screen stays as it is. Failures to close are not
/// reported, since the program is ending anyway.
void endProgram(FileTable& files);
