// The applications folder: its files read and sorted newest first, an ID
// found among them, and an application moved into handled/ and back.
#pragma once

#include <ctime>
#include <string>
#include <string_view>
#include <vector>

#include "secretary/Application.h"

/// The folder the door collects applications into, with handled/ inside it.
class ApplicationsFolder {
 public:
  /// The name of the folder of handled applications, inside the folder.
  static constexpr std::string_view handledFolder = "handled";
  /// How old an .incoming- file must be before it counts as left over
  /// rather than a collection still going on.
  static constexpr std::time_t unfinishedAge = 60;
  /// Files larger than this are not read: no record comes near it.
  static constexpr std::size_t readLimit = 64 * 1024;
  /// How much of a file larger than that is read, to be shown.
  static constexpr std::size_t beginningRead = 512;

  /// The folder at `path`; `now` decides which .incoming- files are old.
  ApplicationsFolder(std::string path, std::time_t now);

  /// Every file of the folder, and of handled/ too when `withHandled`,
  /// newest first. Throws ToolError when the folder itself cannot be read; a
  /// file that cannot be read is one with a problem.
  std::vector<Application> scan(bool withHandled) const;

  /// Which of the folder's files to look among for an ID.
  enum class Where { waiting, handled, both };
  /// The file `id` names: its whole name, the name without ".TXT", or the
  /// beginning of exactly one name; an unfinished collection's .incoming-
  /// file only for Where::both. Throws ToolError when it names none, or
  /// more than one.
  Application find(std::string_view id, Where where) const;

  /// Moves `application` into handled/ (made when missing), or back out of
  /// it, by a rename that never replaces a file there. Throws ToolError.
  void move(const Application& application) const;

 private:
  std::string path_;
  std::time_t now_;
};
