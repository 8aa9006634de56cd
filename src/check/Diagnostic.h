// One finding about a file, printed in the style editors jump to:
// "DATA6:17:3: warning: ...".
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "check/EditorLines.h"

/// How bad a finding is.
enum class Severity { note, warning, error };

/// A finding at a place in a file.
struct Diagnostic {
  EditorPlace place;
  bool hasColumn = false;  ///< whether the column is worth showing
  Severity severity = Severity::note;
  std::string text;  ///< UTF-8, ready to print
};

/// "FILE:LINE[:COLUMN]: severity: text".
std::string formatDiagnostic(std::string_view file, const Diagnostic& diagnostic);

/// Code page 437 bytes as the glyphs the screen shows, in UTF-8, between double quotes.
std::string asShown(std::string_view bytes);

/// Sorts by place, keeping the order of findings at one place.
void sortByPlace(std::vector<Diagnostic>& diagnostics);
