// The applications as a table for a spreadsheet (CSV) and as objects for
// other programs (JSON), in the order they are given.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "secretary/Application.h"

namespace Exports {

/// RFC 4180 CSV in UTF-8 with a header row and CR LF line ends, begun by
/// the byte order mark when `bom`. Text shows as `show` shows it: control
/// bytes in caret form, keys as numbers. A cell a spreadsheet would take for
/// a formula (one beginning with =, +, -, @, tab or CR) begins with a ' more.
std::string csv(const std::vector<Application>& applications, bool bom = false);

/// The text of one CSV cell for `text`: neutralised as a formula, then
/// quoted where RFC 4180 needs it.
std::string csvCell(std::string_view text);

/// A JSON array of one object per application, one object per line: the
/// fields as text converted from code page 437 (null where the file ended
/// before them), the problem (null for none), the size of a regular file
/// (null for anything else), and `raw`, the whole file's bytes with each
/// byte as the character of the same number: null for a file not read,
/// with `truncated` true when that is because it is too long to read.
std::string json(const std::vector<Application>& applications);

}  // namespace Exports
