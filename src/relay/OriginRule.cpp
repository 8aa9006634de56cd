// The Origin check: an origin is "scheme://host[:port]" and nothing more; a
// missing or unreadable one is never allowed.
#include "relay/OriginRule.h"

#include <algorithm>
#include <cctype>

#include "relay/RelayRefusal.h"

namespace {

// Decides whether an upgrade's Origin may open a line by cutting origins, Host headers and list
// entries into the same lower-case host and textual port. One splitter serves all three, so they
// follow the same syntax and can be compared as plain strings. A rule is built once, in same-host
// or listed form, and a bad list throws at that point. Later checks change nothing and answer
// false for whatever does not parse.
std::string lower(std::string_view text) {
  std::string out(text);
  std::transform(out.begin(), out.end(), out.begin(), [](unsigned char c) { return char(std::tolower(c)); });
  return out;
}

bool isHostCharacter(char c) {
  return std::isalnum(static_cast<unsigned char>(c)) || c == '.' || c == '-' || c == ':' || c == '[' || c == ']';
}

// The length is checked before the conversion, so stol sees at most five digits and cannot
// overflow; "65535" passes, "65536" and "0" do not.
bool isPort(std::string_view text) {
  if (text.empty() || text.size() > 5) return false;
  if (!std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; })) return false;
  long value = std::stol(std::string(text));
  return value >= 1 && value <= 65535;
}

struct HostPort {
  std::string host;
  std::string port;  // empty when not given
};

// "host[:port]", an IPv6 host in brackets; none when it is not that.
std::optional<HostPort> splitHostPort(std::string_view text) {
  if (text.empty() || !std::all_of(text.begin(), text.end(), isHostCharacter)) return std::nullopt;
  std::string_view host = text;
  std::string_view port;
  if (text.front() == '[') {
    auto close = text.find(']');
    // A closing bracket at index 1 means "[]", a host with nothing in it.
    if (close == std::string_view::npos || close == 1) return std::nullopt;
    host = text.substr(0, close + 1);
    std::string_view rest = text.substr(close + 1);
    if (!rest.empty()) {
      if (rest.front() != ':') return std::nullopt;
      port = rest.substr(1);
      if (!isPort(port)) return std::nullopt;
    }
  } else {
    // The first colon ends the host, so an IPv6 address without brackets fails: what follows that
    // colon still holds colons and is no port.
    auto colon = text.find(':');
    if (colon != std::string_view::npos) {
      host = text.substr(0, colon);
      port = text.substr(colon + 1);
      if (!isPort(port)) return std::nullopt;
    }
    if (host.empty() || host.find_first_of("[]") != std::string_view::npos) return std::nullopt;
  }
  return HostPort{lower(host), std::string(port)};
}

std::string defaultPort(std::string_view scheme) { return scheme == "https" ? "443" : "80"; }

struct Origin {
  std::string scheme;
  HostPort where;
};

// An Origin header's value: "http://host[:port]" or "https://…", nothing after.
std::optional<Origin> parseOrigin(std::string_view text) {
  // "null", which browsers send for pages without an origin of their own, has no separator and
  // gives none. A path or a trailing slash fails later, as '/' is not a host character.
  auto separator = text.find("://");
  if (separator == std::string_view::npos) return std::nullopt;
  std::string scheme = lower(text.substr(0, separator));
  if (scheme != "http" && scheme != "https") return std::nullopt;
  auto where = splitHostPort(text.substr(separator + 3));
  if (!where) return std::nullopt;
  return Origin{scheme, *where};
}

}  // namespace

OriginRule OriginRule::sameOrigin() {
  OriginRule rule;
  rule.same_ = true;
  return rule;
}

OriginRule OriginRule::listed(std::string_view list) {
  OriginRule rule;
  while (!list.empty()) {
    auto comma = list.find(',');
    std::string_view entry = list.substr(0, comma);
    // Without a comma, substr has taken the whole rest as the entry, and the empty view ends the
    // loop.
    list = comma == std::string_view::npos ? std::string_view() : list.substr(comma + 1);
    // Doubled or trailing commas are skipped, but blanks are not trimmed: "a, b" throws on its
    // second entry.
    if (entry.empty()) continue;
    Site site;
    std::string_view where = entry;
    if (auto separator = entry.find("://"); separator != std::string_view::npos) {
      site.scheme = lower(entry.substr(0, separator));
      if (site.scheme != "http" && site.scheme != "https")
        throw RelayRefusal("the origin '" + std::string(entry) + "' is neither http:// nor https://");
      where = entry.substr(separator + 3);
    }
    auto hostPort = splitHostPort(where);
    if (!hostPort) throw RelayRefusal("the origin '" + std::string(entry) + "' is not host[:port]");
    site.host = hostPort->host;
    site.port = hostPort->port;
    // A scheme given without a port means that scheme's own port.
    if (!site.scheme.empty() && site.port.empty()) site.port = defaultPort(site.scheme);
    rule.sites_.push_back(std::move(site));
  }
  // A list of nothing but commas ends here too, rather than as a rule that matches no site.
  if (rule.sites_.empty()) throw RelayRefusal("the list of origins is empty");
  return rule;
}

bool OriginRule::allows(std::optional<std::string_view> originHeader, std::string_view hostHeader) const {
  if (!originHeader) return false;
  auto origin = parseOrigin(*originHeader);
  if (!origin) return false;
  std::string port = origin->where.port.empty() ? defaultPort(origin->scheme) : origin->where.port;
  if (same_) {
    auto host = splitHostPort(hostHeader);
    if (!host) return false;
    std::string hostPort = host->port.empty() ? defaultPort(origin->scheme) : host->port;
    return host->host == origin->where.host && hostPort == port;
  }
  return std::any_of(sites_.begin(), sites_.end(), [&](const Site& site) {
    return (site.scheme.empty() || site.scheme == origin->scheme) && site.host == origin->where.host &&
           (site.port.empty() || site.port == port);
  });
}
