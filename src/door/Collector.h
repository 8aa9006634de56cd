// Collecting a working folder's application into the applications folder, in
// steps that can be cut short anywhere (a SIGKILL, a power cut) and taken up
// again by the sweep without ever making a second copy.
#pragma once

#include <string>
#include <string_view>
#include <utility>

#include "door/SessionNote.h"

/// The name of a working folder's application.
inline constexpr const char* applicationName = "VORQAPP!.TXT";

/// The file operations of a collection, each a step that a power cut may
/// follow: the system's own, or a test's that cuts a run short after one.
class CollectionSteps {
 public:
  virtual ~CollectionSteps() = default;
  virtual bool write(int fd, std::string_view bytes);
  virtual int sync(int fd);
  virtual int link(const char* from, const char* to);
  virtual int rename(const char* from, const char* to);
  virtual int unlink(const char* path);
};

/// Puts finished applications into one applications folder.
class Collector {
 public:
  /// `steps` (kept, not owned) replaces the system's file operations.
  Collector(std::string applications, std::string host, CollectionSteps* steps = nullptr)
      : applications_(std::move(applications)), host_(std::move(host)), steps_(steps) {}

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
  CollectionSteps* steps_;
};

/// Removes a folder and everything in it; false when something stays.
bool removeFolder(const std::string& path);
