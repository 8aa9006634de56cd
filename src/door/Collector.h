// Collecting a working folder's application into the applications folder, in
// steps that can be cut short anywhere (a SIGKILL, a power cut) and taken up
// again by the sweep without ever making a second copy.
#pragma once

#include <string>
#include <utility>

#include "door/SessionNote.h"

/// The name of a working folder's application.
inline constexpr const char* applicationName = "VORQAPP!.TXT";

/// Puts finished applications into one applications folder.
class Collector {
 public:
  Collector(std::string applications, std::string host)
      : applications_(std::move(applications)), host_(std::move(host)) {}

  /// Collects `work`'s application when it has a finished one not yet
  /// collected, and returns the collected file's path ("" when there was none
  /// to collect). Taken up again after a cut-short run, it finishes that run's
  /// collection instead of making a second copy. Throws DoorRefusal.
  std::string collect(const std::string& work, const SessionNote& note) const;

  /// The temporary a collection of `work` writes first.
  std::string incomingFor(const std::string& work) const;

 private:
  std::string applications_;
  std::string host_;
};

/// Removes a folder and everything in it; false when something stays.
bool removeFolder(const std::string& path);
