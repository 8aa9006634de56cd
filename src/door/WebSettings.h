// The checks of vorq-web's settings in door.conf (and of its --address and
// --port, which vorq-door --config checks the same way): what the relay or a
// browser would fail on later is refused when the file is read.
#pragma once

#include <string>

struct WebSettings {
  /// An IPv4 address, an IPv6 address with or without brackets, or a host
  /// name; an IPv6 address comes back in brackets, as it stands beside a port
  /// in a URL. Throws DoorRefusal beginning with `at`.
  static std::string address(const std::string& value, const std::string& at);
  /// A TCP port, 1 to 65535. Throws DoorRefusal beginning with `at`.
  static std::string port(const std::string& value, const std::string& at);
  /// Origins (scheme://host[:port], or host[:port] for either scheme)
  /// separated by commas, or none. Throws DoorRefusal beginning with `at`.
  static std::string origins(const std::string& value, const std::string& at);
};
