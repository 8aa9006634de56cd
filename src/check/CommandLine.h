// vorq-check's command line: the mode, its options and its files.
#pragma once

#include <string>
#include <vector>

/// What vorq-check is asked to do.
struct CommandLine {
  enum class Mode { check, fix, preview, menu, help, version };
  Mode mode = Mode::check;
  bool strict = false;  ///< check: warnings fail too
  bool count = false;   ///< fix: set the page count from the lines present
  bool all = false;     ///< preview: every page
  bool plain = false;   ///< preview: glyphs without colours
  bool cells = false;   ///< preview: each cell's byte and attribute in hex (for tests)
  int page = 1;         ///< preview: the page shown
  std::string png;      ///< preview, menu: the picture to write
  std::string pngDir;   ///< preview --all: the folder of the pictures
  std::string font;     ///< the PSF font of the pictures; empty: the installed one
  std::vector<std::string> files;

  /// Reads the arguments after the program's name. Throws CheckError with a
  /// short reason for a command line that asks for nothing it can do.
  static CommandLine parse(const std::vector<std::string>& arguments);
};

/// The usage text, with a line end: the synopsis alone, as a wrong command line gets it.
extern const char* const usageText;
/// The text of --help: the synopsis, every option on a line of its own, and the man pages.
extern const char* const helpText;
