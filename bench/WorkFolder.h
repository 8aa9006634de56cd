// A temporary working folder with copies of the demo files, made the current
// folder while it lives, and the environment the programs run with.
#pragma once

#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <stdexcept>
#include <string>
#include <vector>

/// A fresh folder holding the demo's files; the process works in it while it lives.
class WorkFolder {
 public:
  /// Copies the regular files of `demo` into a new temporary folder and enters it.
  explicit WorkFolder(const std::filesystem::path& demo) {
    std::string pattern = (std::filesystem::temp_directory_path() / "vorq-bench-XXXXXX").string();
    if (::mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("mkdtemp failed");
    path_ = pattern;
    for (const auto& entry : std::filesystem::directory_iterator(demo))
      if (entry.is_regular_file()) std::filesystem::copy_file(entry.path(), path_ / entry.path().filename());
    if (!std::filesystem::exists(path_ / "DATA0")) throw std::runtime_error("no DATA0 in " + demo.string());
    previous_ = std::filesystem::current_path();
    std::filesystem::current_path(path_);
  }
  /// Leaves the folder and removes it.
  ~WorkFolder() {
    std::error_code ignored;
    std::filesystem::current_path(previous_, ignored);
    std::filesystem::remove_all(path_, ignored);
  }
  WorkFolder(const WorkFolder&) = delete;
  WorkFolder& operator=(const WorkFolder&) = delete;

  const std::filesystem::path& path() const { return path_; }

  /// What the programs get: TERM=xterm-256color (xterm's 256 colours), COMSPEC,
  /// PATH and HOME; COLORTERM is left out.
  static std::vector<std::string> environment(const std::string& command) {
    const char* path = std::getenv("PATH");
    const char* home = std::getenv("HOME");
    return {"TERM=xterm-256color", "COMSPEC=" + command,
            std::string("PATH=") + (path ? path : "/usr/local/bin:/usr/bin:/bin"),
            std::string("HOME=") + (home ? home : "/")};
  }

 private:
  std::filesystem::path path_;
  std::filesystem::path previous_;
};
