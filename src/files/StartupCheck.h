// The checks made at start, before the screen is touched.
#pragma once

#include <optional>
#include <string_view>

/// The message that stops the program on an operating system whose kernel
/// release (as uname gives it) is older than major version 2; nothing when it may run.
std::optional<std::string_view> versionFailure(std::string_view kernelRelease);

/// The message when the start-up allocations fail.
inline constexpr std::string_view memoryFailureMessage = "Program too big to fit in memory";
