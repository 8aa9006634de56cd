// What the vorq-check tests share: a temporary folder to write newsletters
// into, newsletter texts built from pieces, and vorq-check run in-process.
#pragma once

#include <string>
#include <vector>

#include "check/CommandLine.h"
#include "check/VorqCheck.h"
#include "support/TempFolder.h"

/// Lines "line N" for N from `from`, `count` of them, each ended by CR LF.
inline std::string numberedLines(int from, int count) {
  std::string text;
  for (int i = from; i < from + count; ++i) text += "line " + std::to_string(i) + "\r\n";
  return text;
}

/// A header of one field to a line.
inline std::string headerOf(const std::string& author, const std::string& title, const std::string& count) {
  return author + "\r\n" + title + "\r\nextra\r\n" + count + "\r\n";
}

/// Runs vorq-check with `arguments` as its command line.
inline VorqCheck::Outcome runCheck(const std::vector<std::string>& arguments) {
  return VorqCheck("xterm-256color", "truecolor").run(CommandLine::parse(arguments));
}

/// The lines of `text` that are not notes.
inline std::vector<std::string> findingLines(const std::string& text) {
  std::vector<std::string> lines;
  for (std::size_t start = 0; start < text.size();) {
    std::size_t end = text.find('\n', start);
    std::string line = text.substr(start, end - start);
    if (line.find(": note: ") == std::string::npos) lines.push_back(line);
    start = end + 1;
  }
  return lines;
}
