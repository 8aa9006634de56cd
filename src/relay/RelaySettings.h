// The relay's command line: where to listen, the page, the origin rule, TLS,
// the limits, and the launcher it runs for each caller.
#pragma once

#include <optional>
#include <string>
#include <vector>

/// What vorq-relay was told; read() checks each value.
struct RelaySettings {
  std::string address = "127.0.0.1";  // brackets of an IPv6 address taken off
  unsigned short port = 8025;
  std::string page;
  std::optional<std::string> origins;  // none: the server's own page only
  std::string certificate;             // both empty, or both given
  std::string privateKey;
  int lines = 50;                    // the door's line limit, told on the busy screen
  int launchers = 60;                // at most this many launchers at once
  std::vector<std::string> command;  // the launcher and its arguments
  bool help = false;

  /// The arguments after the program's name; throws RelayRefusal.
  static RelaySettings read(const std::vector<std::string>& arguments);
  bool tls() const { return !certificate.empty(); }
};

/// What --help prints.
std::string relayUsage();
