// Which pages may open a line: the Origin of a WebSocket upgrade checked
// against the server's own host, or against the sites the sysop lists.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

/// The rule for the Origin header of an upgrade.
class OriginRule {
 public:
  /// Only the server's own page: the Origin names the host and port the
  /// browser called (the request's Host).
  static OriginRule sameOrigin();
  /// The sites listed, separated by commas: "https://host[:port]" for one
  /// scheme, "host[:port]" for any; without a port any port matches.
  /// Throws RelayRefusal on an entry that is not one.
  static OriginRule listed(std::string_view list);

  /// Whether an upgrade with this Origin (none: nullopt) and this Host may
  /// open a line.
  bool allows(std::optional<std::string_view> origin, std::string_view host) const;

 private:
  struct Site {
    std::string scheme;  // empty: any
    std::string host;    // lower case
    std::string port;    // empty: any
  };
  std::vector<Site> sites_;
  bool same_ = false;
};
