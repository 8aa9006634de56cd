// The TERM values that mean a code page 437 terminal.
#include "console/Charset.h"

#include <algorithm>
#include <array>
#include <cctype>

namespace {

// The terminfo entries of PC consoles with an ANSI driver and of BBS terminals.
constexpr std::array<std::string_view, 11> cp437Terms = {
    "ansi", "pcansi", "pcansi-25", "ansi.sys", "scoansi", "cons25", "pc3", "ansi-bbs", "syncterm", "qansi", "pc-ansi",
};

bool equalFolded(std::string_view a, std::string_view b) {
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
           return std::tolower(static_cast<unsigned char>(x)) == std::tolower(static_cast<unsigned char>(y));
         });
}

// The types of the desktop's terminals, which speak UTF-8, by how their names start.
constexpr std::array<std::string_view, 12> utf8TypeStarts = {
    "xterm", "rxvt", "screen", "tmux", "putty", "gnome", "konsole", "vte", "alacritty", "kitty", "foot", "linux",
};

bool startsFolded(std::string_view text, std::string_view start) {
  return text.size() >= start.size() && equalFolded(text.substr(0, start.size()), start);
}

}  // namespace

std::optional<Charset> charsetOfNamedType(std::string_view type) {
  for (std::string_view known : cp437Terms)
    if (equalFolded(type, known)) return Charset::cp437;
  for (std::string_view start : utf8TypeStarts)
    if (startsFolded(type, start)) return Charset::utf8;
  return std::nullopt;
}

Charset charsetFor(std::string_view term) {
  return std::find(cp437Terms.begin(), cp437Terms.end(), term) != cp437Terms.end() ? Charset::cp437 : Charset::utf8;
}

std::optional<Charset> charsetNamed(std::string_view name) {
  if (equalFolded(name, "cp437")) return Charset::cp437;
  if (equalFolded(name, "utf-8") || equalFolded(name, "utf8")) return Charset::utf8;
  return std::nullopt;
}
