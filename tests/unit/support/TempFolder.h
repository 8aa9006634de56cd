// A temporary working folder for tests that touch files: made fresh, entered,
// and removed with everything in it afterwards.
#pragma once

#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <string_view>

/// Makes a fresh folder and makes it the working directory while it lives.
class TempFolder {
 public:
  TempFolder() : previous_(std::filesystem::current_path()) {
    std::string pattern = (std::filesystem::temp_directory_path() / "vorq-test-XXXXXX").string();
    if (!::mkdtemp(pattern.data())) std::abort();
    path_ = pattern;
    std::filesystem::current_path(path_);
  }
  ~TempFolder() {
    std::error_code ignored;
    std::filesystem::current_path(previous_, ignored);
    std::filesystem::remove_all(path_, ignored);
  }
  TempFolder(const TempFolder&) = delete;
  TempFolder& operator=(const TempFolder&) = delete;

  const std::filesystem::path& path() const { return path_; }
  /// Writes `bytes` to `name` inside the folder.
  void write(const std::string& name, std::string_view bytes, bool executable = false) const {
    std::ofstream out(path_ / name, std::ios::binary);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    out.close();
    if (executable)
      std::filesystem::permissions(path_ / name, std::filesystem::perms::owner_all, std::filesystem::perm_options::add);
  }
  /// The bytes of `name` inside the folder.
  std::string read(const std::string& name) const {
    std::ifstream in(path_ / name, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
  }

  /// A stand-in command interpreter: "/C" "Type NAME" copies NAME, other
  /// command lines are echoed; written as `name`, its path returned.
  std::string writeInterpreter(const std::string& name = "interp") const {
    write(name,
          "#!/bin/sh\n"
          "case \"$2\" in\n"
          "  'Type '*) exec cat -- \"${2#Type }\" ;;\n"
          "  *) printf '%s|%s' \"$1\" \"$2\" ;;\n"
          "esac\n",
          true);
    return (path_ / name).string();
  }

 private:
  std::filesystem::path previous_;
  std::filesystem::path path_;
};
