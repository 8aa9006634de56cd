// Screen art checked as art: what it draws as the interpreter types it through
// the program's console, whether it writes the cell at (25, 80) or scrolls,
// what the menu's or the page's own texts then cover, and the sequences the
// console does not take.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "check/NewsletterCheck.h"

/// What a piece of screen art is to the program.
enum class ArtRole {
  titleScreen,  ///< DATA0, typed under the menu wherever the cursor stands
  pageFrame,    ///< DATA3, typed from (1, 1) on a cleared screen before every page
  other,        ///< art under another name, checked on its own
};

/// The checker of screen-art files.
class ArtCheck {
 public:
  /// The role of the file at `path` holding `bytes`: by its name (DATA0,
  /// DATA3), or for another name by its content; nothing for a newsletter's
  /// name (DATA5, DATA6, DATA7) or a file that does not look like art.
  static std::optional<ArtRole> recognise(const std::string& path, std::string_view bytes);
  /// Whether `bytes` look like screen art: an escape sequence in the first
  /// line, or a SAUCE record at the end.
  static bool looksLikeArt(std::string_view bytes);

  /// Checks the art at `path` in `role`. Throws CheckError when the file cannot be read.
  CheckResult check(const std::string& path, ArtRole role) const;
};
