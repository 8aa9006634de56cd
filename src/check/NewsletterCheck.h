// What will go wrong with a newsletter: the header as the program reads it,
// the errors it would report and the warnings of what it would show instead.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "check/Diagnostic.h"

/// The findings about one newsletter file.
struct CheckResult {
  std::vector<Diagnostic> diagnostics;  ///< in the order of their places
  bool errors = false;                  ///< the program would report an error
  bool warnings = false;                ///< it would show something other than meant
};

/// Checks newsletters by reading them with the program's own header reader
/// and showing them with its own page viewer, on a screen nobody sees.
class NewsletterCheck {
 public:
  NewsletterCheck();
  /// Checks the file at `path`. Throws CheckError when the file cannot be read at all.
  CheckResult check(const std::string& path) const;

 private:
  std::vector<bool> acting_;  ///< the bytes the text screen acts on instead of showing
};
