// The page's names and types.
#include "relay/PageFiles.h"

#include <algorithm>
#include <cctype>

namespace {

// Maps a request target to a bare file name and picks its content type from the suffix, with a
// general binary type for suffixes not in the table; the comparison is case-sensitive, so "A.PNG"
// gets that one.
std::string typeOf(std::string_view name) {
  struct Type {
    std::string_view suffix;
    const char* type;
  };
  static const Type types[] = {
      {".html", "text/html; charset=utf-8"}, {".js", "text/javascript; charset=utf-8"},
      {".css", "text/css; charset=utf-8"},   {".ttf", "font/ttf"},
      {".txt", "text/plain; charset=utf-8"}, {".png", "image/png"},
  };
  for (const auto& [suffix, type] : types)
    if (name.size() > suffix.size() && name.substr(name.size() - suffix.size()) == suffix) return type;
  return "application/octet-stream";
}

}  // namespace

std::optional<PageFile> PageFile::forTarget(std::string_view target) {
  target = target.substr(0, target.find_first_of("?#"));
  if (target.empty() || target.front() != '/') return std::nullopt;
  std::string_view name = target.substr(1);
  if (name.empty()) name = "index.html";
  if (name.size() > 100 || name.front() == '.') return std::nullopt;
  // A slash or a percent sign fails here, so the name cannot lead into another folder and no
  // escape needs decoding.
  bool plain = std::all_of(name.begin(), name.end(),
                           [](unsigned char c) { return std::isalnum(c) || c == '.' || c == '-' || c == '_'; });
  if (!plain) return std::nullopt;
  return PageFile{std::string(name), typeOf(name)};
}
