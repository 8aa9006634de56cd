// Findings printed as editors read them.
#include "check/Diagnostic.h"

#include <algorithm>

#include "console/Cp437.h"

// Formats findings for printing, turns raw bytes into readable glyphs and orders findings by
// place. The column is printed only where hasColumn is set, though sorting compares it in either
// case.
std::string formatDiagnostic(std::string_view file, const Diagnostic& d) {
  std::string out(file);
  out += ':' + std::to_string(d.place.line);
  if (d.hasColumn) out += ':' + std::to_string(d.place.column);
  out += d.severity == Severity::error ? ": error: " : d.severity == Severity::warning ? ": warning: " : ": note: ";
  out += d.text;
  return out;
}

std::string asShown(std::string_view bytes) {
  std::string out = "\"";
  for (unsigned char byte : bytes) out += Cp437::glyph(byte);
  out += '"';
  return out;
}

void sortByPlace(std::vector<Diagnostic>& diagnostics) {
  // A finding about a whole line that carries column 1 sorts ahead of those further along it.
  std::stable_sort(diagnostics.begin(), diagnostics.end(), [](const Diagnostic& a, const Diagnostic& b) {
    if (a.place.line != b.place.line) return a.place.line < b.place.line;
    return a.place.column < b.place.column;
  });
}
