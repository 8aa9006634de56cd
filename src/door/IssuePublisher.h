// Publishing a new issue without a moment in which a caller could meet half
// of it: the issue path is a symbolic link to one of the folders kept beside
// it in issues/, and a publish renames a new link over it.
#pragma once

#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "door/DoorConfig.h"
#include "door/IssueCheck.h"

class IssuePublisher {
 public:
  /// Called with each step's name once it is done (the tests of a cut
  /// publish end the process there).
  using StepHook = std::function<void(std::string_view step)>;

  struct Outcome {
    std::string live;      ///< the folder now live
    std::string previous;  ///< the one --back returns to ("" when none)
    std::vector<std::string> notes;
  };

  IssuePublisher(const DoorConfig& config, IssueCheck check, StepHook hook = {});

  /// Checks the issue in `from`, copies it into a new folder of issues/ and
  /// makes it live; the one live before becomes the previous. A refusal
  /// (DoorRefusal) leaves the live issue as it was.
  Outcome publish(const std::string& from);
  /// Makes the previous issue live again, and the one live now the previous.
  Outcome back();

  /// The folder that keeps the published issues: issues/ beside the issue path.
  std::string versionsFolder() const { return versions_; }

 private:
  void refuseOthers() const;
  /// Takes the publishing lock (held while the descriptor lives).
  int lock();
  void makeVersionsFolder();
  void clearLeftovers();
  void migratePlainFolder();
  void formerFolderAway(const std::string& former);
  std::string newStamp() const;
  std::string stage(const std::string& from);
  void pointLink(const std::string& link, const std::string& target, const std::string& folder);
  /// The issue link's target ("issues/STAMP"), or "" when the issue path is none.
  std::string liveTarget() const;
  std::string previousTarget() const;
  void prune(const std::string& live, const std::string& previous) const;
  void step(std::string_view name) const {
    if (hook_) hook_(name);
  }

  DoorConfig config_;
  IssueCheck check_;
  StepHook hook_;
  std::string issue_;     ///< the issue path, no trailing slash
  std::string parent_;    ///< the folder that holds it
  std::string base_;      ///< its last name
  std::string versions_;  ///< parent_/issues
};
