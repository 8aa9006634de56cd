// door.conf: "name = value" lines, blanks around both trimmed, '#' comments.
#include "secretary/DoorConfig.h"

#include <cerrno>
#include <fstream>
#include <iterator>

#include "secretary/ToolError.h"

namespace {

std::string_view trimmed(std::string_view text) {
  std::size_t start = text.find_first_not_of(" \t\r");
  if (start == std::string_view::npos) return {};
  std::size_t end = text.find_last_not_of(" \t\r");
  return text.substr(start, end - start + 1);
}

}  // namespace

std::string applicationsFolderIn(std::string_view text, const std::string& where) {
  std::string folder;
  bool found = false;
  for (std::size_t at = 0; at <= text.size();) {
    std::size_t end = text.find('\n', at);
    if (end == std::string_view::npos) end = text.size();
    std::string_view line = trimmed(text.substr(at, end - at));
    at = end + 1;
    if (line.empty() || line.front() == '#') continue;
    std::size_t equals = line.find('=');
    if (equals == std::string_view::npos) continue;  // the door refuses it; it names nothing of ours
    if (trimmed(line.substr(0, equals)) != "applications") continue;
    folder = trimmed(line.substr(equals + 1));
    found = true;
  }
  if (!found || folder.empty()) throw ToolError(where + " has no 'applications = FOLDER' line");
  return folder;
}

std::string applicationsFolderOf(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) throw ToolError(withErrno("cannot read " + path));
  std::string text{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
  return applicationsFolderIn(text, path);
}
