// vorq's command line: the options it takes and the refusal of one it cannot run.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "console/Charset.h"

/// What the command line asks for.
struct VorqOptions {
  std::optional<Charset> charset;       ///< --charset
  bool stdio = false;                   ///< --stdio
  bool telnet = false;                  ///< --telnet
  std::optional<std::string> doorFile;  ///< --door
  bool plainSocket = false;             ///< --plain-socket
  std::optional<long> idleMinutes;      ///< --idle-limit

  bool operator==(const VorqOptions&) const = default;
};

/// The longest idle limit taken, in minutes (a day).
inline constexpr long maxIdleMinutes = 24 * 60;

/// A command line that cannot be run: the message says why.
struct UsageError {
  std::string message;
};

/// The options of `arguments` (the program's name left out); throws UsageError.
VorqOptions parseOptions(const std::vector<std::string_view>& arguments);
