// The applications as a table for a spreadsheet (CSV) and as objects for
// other programs (JSON), in the order they are given.
#pragma once

#include <string>
#include <vector>

#include "secretary/Application.h"

namespace Exports {

/// RFC 4180 CSV in UTF-8 with a header row and CR LF line ends. Text shows
/// as `show` shows it: control bytes in caret form, keys as numbers.
std::string csv(const std::vector<Application>& applications);

/// A JSON array of one object per application, one object per line: the
/// fields as text converted from code page 437 (null where the file ended
/// before them), the problem (null for none), and `raw`, the file's bytes
/// with each byte as the character of the same number.
std::string json(const std::vector<Application>& applications);

}  // namespace Exports
