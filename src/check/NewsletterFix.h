// Writes a newsletter as the program reads it: UTF-8 turned into code page
// 437, every line end CR LF, and on request the page count set from the lines.
#pragma once

#include <string>
#include <vector>

#include "check/Diagnostic.h"

/// What converting one file found and did.
struct FixResult {
  std::vector<Diagnostic> input;   ///< findings at places of IN
  std::vector<Diagnostic> output;  ///< findings at places of OUT
  bool failed = false;             ///< the page count could not be set
};

/// The converter of `vorq-check --fix`.
class NewsletterFix {
 public:
  NewsletterFix();
  /// Converts `in` into `out`, which must not be `in`. With `setCount` the
  /// header's page count becomes the number of pages the lines fill, the last
  /// filled up with empty lines. Throws CheckError when a file cannot be read or
  /// written, or when `out` is `in`.
  FixResult run(const std::string& in, const std::string& out, bool setCount) const;

 private:
  std::vector<bool> acting_;  ///< the bytes the text screen acts on instead of showing
};
