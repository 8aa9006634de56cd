// Where a caller comes from, for the collected application's name only: taken
// from what sshd, websocketd or the BBS says, and checked before it is used.
#pragma once

#include <optional>
#include <string>

/// A caller's address and port as they go into a name.
struct CallerOrigin {
  std::string address;
  std::string port;

  /// From sshd's SSH_CONNECTION ("address port address port"); "local" when unset.
  static CallerOrigin fromSshConnection(const char* value);
  /// From websocketd's REMOTE_ADDR and REMOTE_PORT; "unknown" when unset.
  static CallerOrigin fromRemote(const char* address, const char* port);
  /// The peer of socket `fd` (IPv4 or IPv6), or none when it is not one.
  static std::optional<CallerOrigin> fromSocket(int fd);
  /// From a DOOR32.SYS drop file: the socket it names when it is one, else
  /// node<N> from its last line. Never refuses: vorq checks the file itself.
  static CallerOrigin fromDropFile(const std::string& path);
};
