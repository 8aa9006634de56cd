// The operating-system version check made at start.
#include "files/StartupCheck.h"

#include <charconv>

// Parses just the leading digits of the release, so "5.15" gives 5; text without them is refused
// like an old kernel.
std::optional<std::string_view> versionFailure(std::string_view kernelRelease) {
  int major = 0;
  auto [end, error] = std::from_chars(kernelRelease.data(), kernelRelease.data() + kernelRelease.size(), major);
  (void)end;
  if (error != std::errc{} || major < 2) return "Requires DOS #2.XX/3.XX";
  return std::nullopt;
}
