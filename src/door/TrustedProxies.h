// The reverse proxies whose word the web door takes for where a caller is:
// from one of them the caller is the last address of X-Forwarded-For, from
// anyone else that header is the caller's own say and is ignored.
#pragma once

#include <array>
#include <string>
#include <string_view>
#include <vector>

#include "door/CallerOrigin.h"

class TrustedProxies {
 public:
  TrustedProxies() = default;
  /// Parses door.conf's "ADDRESS[,ADDRESS]" (IPv4 or IPv6, blanks allowed
  /// around the commas); throws DoorRefusal with `at` before the reason.
  static TrustedProxies parse(std::string_view list, const std::string& at);

  bool empty() const { return addresses_.empty(); }
  /// Whether `address` (as websocketd puts it in REMOTE_ADDR) is one of them;
  /// an IPv4 address matches its IPv4-mapped IPv6 form and the other way round.
  bool trusts(std::string_view address) const;
  /// The caller: `peer` itself, or, when `peer` is trusted and
  /// `forwardedFor` (HTTP_X_FORWARDED_FOR, the header's values joined by
  /// commas) ends in an address, that address with port 0.
  CallerOrigin callerOf(const CallerOrigin& peer, const char* forwardedFor) const;

 private:
  /// Addresses as 16 bytes, IPv4 in its IPv4-mapped form.
  std::vector<std::array<unsigned char, 16>> addresses_;
};
