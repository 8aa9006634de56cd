// An issue checked as callers will meet it: the five files there and
// readable, and each newsletter read to its last page by the installed
// vorq-check, whose errors are the program's own failures.
#pragma once

#include <string>
#include <vector>

/// What the check found: the problems that refuse the issue, each naming its
/// file (and line) and the fix, and the warnings that do not.
struct IssueFindings {
  std::vector<std::string> errors;
  std::vector<std::string> warnings;
};

class IssueCheck {
 public:
  /// Checks with the program `checker` (vorq-check).
  explicit IssueCheck(std::string checker) : checker_(std::move(checker)) {}
  /// vorq-check installed beside the program `vorq`.
  static IssueCheck besideVorq(const std::string& vorq);

  /// Checks the issue in `folder`. Throws DoorRefusal when the checker
  /// itself cannot be run.
  IssueFindings check(const std::string& folder) const;

 private:
  std::string checker_;
};
