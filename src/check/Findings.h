// The findings of one checked file, gathered at its places: each check adds
// what it found and the result remembers whether any was an error or a warning.
#pragma once

#include <cstddef>
#include <string>

#include "check/EditorLines.h"
#include "check/NewsletterCheck.h"

/// Adds diagnostics to a check's result at places of the file.
class Findings {
 public:
  Findings(const EditorLines& lines, CheckResult& result) : lines_(lines), result_(result) {}
  /// At the byte `offset`, with its column when `column`.
  void add(Severity severity, std::size_t offset, bool column, std::string text) {
    note(severity, {lines_.place(offset), column, severity, std::move(text)});
  }
  /// At the start of the editor's line `line`.
  void atLine(Severity severity, std::size_t line, std::string text) {
    note(severity, {{line, 1}, false, severity, std::move(text)});
  }

 private:
  void note(Severity severity, Diagnostic diagnostic) {
    result_.diagnostics.push_back(std::move(diagnostic));
    if (severity == Severity::error) result_.errors = true;
    if (severity == Severity::warning) result_.warnings = true;
  }

  const EditorLines& lines_;
  CheckResult& result_;
};
