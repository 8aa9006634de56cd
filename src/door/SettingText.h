// The text of door.conf's lines: the blanks around a name, a value and each
// entry of a list of addresses mean nothing.
#pragma once

#include <string_view>

/// `text` without the blanks at its ends.
inline std::string_view trimmedSetting(std::string_view text) {
  constexpr std::string_view space = " \t\r\n\v\f";
  auto first = text.find_first_not_of(space);
  if (first == std::string_view::npos) return {};
  return text.substr(first, text.find_last_not_of(space) - first + 1);
}
