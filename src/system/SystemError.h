// How the operating system's failures map onto the program's error numbers.
#pragma once

#include <string_view>

#include "system/ServiceError.h"

/// The error number for `systemError` (an errno value) met on `path`:
/// a missing file is 53 when its folder exists and 76 when it does not.
ErrorNumber errorNumberFor(int systemError, std::string_view path);

/// The error number for `systemError` met while creating `path` for output:
/// as errorNumberFor, except that a missing entry is always 76, since a file
/// being created cannot be the thing that is missing: its path is.
ErrorNumber createErrorNumber(int systemError, std::string_view path);

/// The error number for `systemError` met while starting the command
/// interpreter at `path`: the file errors as above, a lack of memory 7,
/// anything else 51.
ErrorNumber startErrorNumber(int systemError, std::string_view path);
