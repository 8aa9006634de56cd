// A browser's Origin header is a bare origin, never with a path or a trailing
// slash: an origin written with more matches no page, and every connection
// would get 403 with nothing in the log to say why.
#include "door/WebSettings.h"

#include <string_view>

#include "door/DoorRefusal.h"

namespace {

// An empty text passes, since nothing in it falls outside the set: callers that need a value test
// for emptiness themselves, and address() relies on this for its empty `inner`.
bool onlyOf(std::string_view text, std::string_view allowed) {
  return text.find_first_not_of(allowed) == std::string_view::npos;
}

constexpr std::string_view letters = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";

/// Digits only, at most five of them, from 1 to 65535.
bool isPortNumber(std::string_view text) {
  // The length test comes before std::stoi, which throws on a number too big for an int. Leading
  // zeros count towards the five: 00080 passes as 80, 000080 does not.
  if (text.empty() || text.size() > 5 || !onlyOf(text, "0123456789")) return false;
  int number = std::stoi(std::string(text));
  return number >= 1 && number <= 65535;
}

constexpr const char* originFix =
    "fix: write each as scheme://host[:port] with nothing after it, such as https://club.example.org or "
    "http://club.example.org:8025";

// Returns quietly when the origin is well formed and throws otherwise. `list` is the whole
// setting, quoted only for an empty origin, which has no text of its own to show.
void checkOrigin(std::string_view origin, const std::string& list, const std::string& at) {
  std::string quoted = "'" + std::string(origin) + "'";
  std::string_view hostPort = origin;
  if (hostPort.starts_with("http://"))
    hostPort.remove_prefix(7);
  else if (hostPort.starts_with("https://"))
    hostPort.remove_prefix(8);
  if (hostPort.empty()) throw DoorRefusal(at + "web-origin: an empty origin in '" + list + "'; " + originFix);
  if (hostPort.back() == '/')
    throw DoorRefusal(at + "web-origin: " + quoted +
                      " ends in a slash, which no browser sends (every page would get 403); " + originFix);
  if (hostPort.find('/') != std::string_view::npos)
    throw DoorRefusal(at + "web-origin: " + quoted +
                      " has a path or a scheme the relay does not take; an origin is no more than scheme, host and "
                      "port; " +
                      originFix);
  std::string_view host = hostPort, port;
  // An IPv6 host holds colons itself, so the port is looked for only after the bracket: [::1]:8025
  // gives host [::1] and port 8025.
  if (hostPort.front() == '[' && (hostPort.back() == ']' || hostPort.find("]:") != std::string_view::npos)) {
    auto close = hostPort.find(']');
    host = hostPort.substr(0, close + 1);
    port = hostPort.substr(close + 1);
    if (port.starts_with(":")) port.remove_prefix(1);
  } else if (auto colon = hostPort.find(':'); colon != std::string_view::npos) {
    // With a second colon outside brackets, nothing tells where the host ends and the port begins.
    if (hostPort.find(':', colon + 1) != std::string_view::npos)
      throw DoorRefusal(at + "web-origin: " + quoted + ": an IPv6 host goes in brackets, as in http://[::1]:8025");
    host = hostPort.substr(0, colon);
    port = hostPort.substr(colon + 1);
  }
  if (host.empty()) throw DoorRefusal(at + "web-origin: " + quoted + " has no host; " + originFix);
  if (port.empty()) return;
  if (port.size() > 5 || !onlyOf(port, "0123456789"))
    throw DoorRefusal(at + "web-origin: " + quoted + " has a port that is not a number; " + originFix);
  // Only digits get this far, so what is left to refuse is 0 and 65536 to 99999.
  if (!isPortNumber(port))
    throw DoorRefusal(at + "web-origin: " + quoted + " has a port that is not between 1 and 65535; " + originFix);
}

}  // namespace

std::string WebSettings::address(const std::string& value, const std::string& at) {
  std::string quoted = "'" + value + "'";
  if (value.empty() || !onlyOf(value, std::string(letters) + ".:[]-"))
    throw DoorRefusal(at + "the address " + quoted + " is not an address or a host name");
  std::string inner, shown = value;
  if (value.size() >= 2 && value.front() == '[' && value.back() == ']' && value.find(':') != std::string::npos) {
    inner = value.substr(1, value.size() - 2);
  } else if (value.find(':') != std::string::npos) {
    // Stray brackets stay in `inner` and fail the character check below: [::1]:80 is refused
    // there, as this setting takes no port.
    inner = value;
    shown = "[" + value + "]";
  } else if (value.find_first_of("[]") != std::string::npos) {
    throw DoorRefusal(at + "the address " + quoted +
                      " is not an address or a host name (brackets go around an IPv6 address only)");
  }
  if (!onlyOf(inner, "0123456789ABCDEFabcdef:."))
    throw DoorRefusal(at + "the address '" + shown + "' is not an IPv6 address (write it as ::1 or [::1])");
  return shown;
}

std::string WebSettings::port(const std::string& value, const std::string& at) {
  if (value.empty() || !onlyOf(value, "0123456789")) throw DoorRefusal(at + "the port '" + value + "' is not a number");
  if (!isPortNumber(value)) throw DoorRefusal(at + "the port " + value + " is not between 1 and 65535");
  return value;
}

std::string WebSettings::origins(const std::string& value, const std::string& at) {
  // A blank is not in the set, so "a, b" is refused here as a whole.
  if (!onlyOf(value, std::string(letters) + ".:/,[]-"))
    throw DoorRefusal(at + "web-origin = '" + value + "' is not a list of origins");
  if (value.empty()) return value;
  // A comma at the very end ends the list; the relay reads it so too.
  for (std::string_view rest = value; !rest.empty();) {
    auto comma = rest.find(',');
    // Two commas in a row, or one at the start, give an empty origin, which is refused.
    checkOrigin(rest.substr(0, comma), value, at);
    rest = comma == std::string_view::npos ? std::string_view() : rest.substr(comma + 1);
  }
  return value;
}
