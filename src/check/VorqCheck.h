// vorq-check's modes run for one command line: what they print and their exit status.
#pragma once

#include <string>

#include "check/CommandLine.h"

/// The work of one vorq-check command line.
class VorqCheck {
 public:
  /// What a run printed and how it ended: 0 nothing found, 1 a problem found
  /// (an error, or with --strict a warning), 2 vorq-check could not do its work.
  struct Outcome {
    int status = 0;
    std::string out;
    std::string err;
  };

  /// `term` and `colorTerm` choose the preview's colour sequences, as they do the program's.
  VorqCheck(std::string term, std::string colorTerm);
  /// Runs the mode of `line`. Throws CheckError when a file cannot be read or
  /// written or a folder lacks the art the preview types.
  Outcome run(const CommandLine& line) const;

 private:
  Outcome check(const CommandLine& line) const;
  Outcome fix(const CommandLine& line) const;
  Outcome preview(const CommandLine& line) const;
  Outcome menu(const CommandLine& line) const;

  std::string term_;
  std::string colorTerm_;
};
