// Addresses are compared as bytes, never as text: "::ffff:10.0.0.1",
// "10.0.0.1" and "0:0:0:0:0:ffff:a00:1" are one peer.
#include "door/TrustedProxies.h"

#include <arpa/inet.h>

#include <cstring>
#include <optional>

#include "door/DoorRefusal.h"
#include "door/SettingText.h"

namespace {

std::optional<std::array<unsigned char, 16>> bytesOf(std::string_view text) {
  if (text.size() >= 2 && text.front() == '[' && text.back() == ']') text = text.substr(1, text.size() - 2);
  if (text.empty() || text.size() > 45) return std::nullopt;
  std::string copy(text);
  std::array<unsigned char, 16> bytes{};
  in_addr v4{};
  if (::inet_pton(AF_INET, copy.c_str(), &v4) == 1) {
    bytes[10] = bytes[11] = 0xff;
    std::memcpy(bytes.data() + 12, &v4, 4);
    return bytes;
  }
  in6_addr v6{};
  if (::inet_pton(AF_INET6, copy.c_str(), &v6) == 1) {
    std::memcpy(bytes.data(), &v6, 16);
    return bytes;
  }
  return std::nullopt;
}

/// The address as it goes into a name: IPv4 dotted, IPv6 in its short form.
std::string shownAddress(const std::array<unsigned char, 16>& bytes) {
  static constexpr unsigned char mapped[12] = {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0xff, 0xff};
  char text[INET6_ADDRSTRLEN] = {};
  if (std::memcmp(bytes.data(), mapped, 12) == 0) {
    ::inet_ntop(AF_INET, bytes.data() + 12, text, sizeof text);
  } else {
    ::inet_ntop(AF_INET6, bytes.data(), text, sizeof text);
  }
  return text;
}

}  // namespace

TrustedProxies TrustedProxies::parse(std::string_view list, const std::string& at) {
  TrustedProxies proxies;
  while (true) {
    auto comma = list.find(',');
    std::string_view item = trimmedSetting(list.substr(0, comma));
    auto bytes = bytesOf(item);
    if (!bytes)
      throw DoorRefusal(at + "web-trusted-proxy: '" + std::string(item) +
                        "' is not an IPv4 or IPv6 address (give the proxies' addresses, separated by commas)");
    proxies.addresses_.push_back(*bytes);
    if (comma == std::string_view::npos) break;
    list.remove_prefix(comma + 1);
  }
  return proxies;
}

bool TrustedProxies::trusts(std::string_view address) const {
  auto bytes = bytesOf(address);
  if (!bytes) return false;
  for (const auto& trusted : addresses_)
    if (trusted == *bytes) return true;
  return false;
}

CallerOrigin TrustedProxies::callerOf(const CallerOrigin& peer, const char* forwardedFor) const {
  if (!forwardedFor || !trusts(peer.address)) return peer;
  // Each proxy appends the address it was called from: only the last entry
  // is the trusted proxy's own word, the ones before it the caller's.
  std::string_view header = forwardedFor;
  auto comma = header.find_last_of(',');
  std::string_view last = trimmedSetting(comma == std::string_view::npos ? header : header.substr(comma + 1));
  auto bytes = bytesOf(last);
  if (!bytes) return peer;
  return {shownAddress(*bytes), "0"};
}
