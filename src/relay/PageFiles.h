// Which file of the page folder a request names: only a plain name in the
// folder itself, never a path, a hidden file or a listing.
#pragma once

#include <optional>
#include <string>
#include <string_view>

/// One file of the page, by name, and the type it is served as.
struct PageFile {
  std::string name;
  std::string contentType;

  /// The file a request's target names ("/" is index.html; a query is
  /// ignored); none for anything else.
  static std::optional<PageFile> forTarget(std::string_view target);
};
