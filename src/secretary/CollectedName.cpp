// Collected names taken apart. HOST may hold '-' itself, so PID and SEQ are
// the last two '-' fields and the host is what lies between PORT and them.
#include "secretary/CollectedName.h"

#include <algorithm>
#include <vector>

namespace {

// Cuts a file name at each '-' and reads the pieces from both ends: date, time, address and port
// from the front, PID and sequence from the back, and whatever lies between as the host. A result
// comes back only once the pieces have passed their character and range checks; a failure gives
// nothing, not a half-filled name. from() and readableStamp() then turn the stored pieces into
// text for people.
constexpr std::string_view suffix = ".TXT";

// A length of 0 means any length will do, but empty text is refused either way.
bool allDigits(std::string_view text, std::size_t length = 0) {
  if (text.empty() || (length != 0 && text.size() != length)) return false;
  return std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; });
}

bool isAlnum(char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }

/// An address as the door writes it: digits, letters, '.' and ':' (IPv4,
/// IPv6 or a word).
bool plausibleAddress(std::string_view text) {
  return !text.empty() &&
         std::all_of(text.begin(), text.end(), [](char c) { return isAlnum(c) || c == '.' || c == ':'; });
}

bool plausibleHost(std::string_view text) {
  return !text.empty() &&
         std::all_of(text.begin(), text.end(), [](char c) { return isAlnum(c) || c == '.' || c == '-'; });
}

bool plausibleStamp(std::string_view date, std::string_view time) {
  if (!allDigits(date, 8) || !allDigits(time, 6)) return false;
  auto two = [](std::string_view t, std::size_t at) { return (t[at] - '0') * 10 + (t[at + 1] - '0'); };
  int year = two(date, 0) * 100 + two(date, 2);
  // Second 60 is a leap second, which the door's clock can give.
  return isCalendarDate(year, two(date, 4), two(date, 6)) && two(time, 0) <= 23 && two(time, 2) <= 59 &&
         two(time, 4) <= 60;
}

/// A port as the door writes it: digits, 0 to 65535.
bool plausiblePort(std::string_view text) {
  if (!allDigits(text) || text.size() > 5) return false;
  return std::stoul(std::string(text)) <= 65535;
}

}  // namespace

std::optional<CollectedName> CollectedName::parse(std::string_view fileName) {
  if (!fileName.ends_with(suffix)) return std::nullopt;
  fileName.remove_suffix(suffix.size());
  std::vector<std::string_view> parts;
  for (std::size_t at = 0;;) {
    std::size_t dash = fileName.find('-', at);
    parts.push_back(fileName.substr(at, dash - at));
    if (dash == std::string_view::npos) break;
    at = dash + 1;
  }
  if (parts.size() < 6) return std::nullopt;
  CollectedName name;
  std::string_view date = parts[0], time = parts[1];
  if (!plausibleStamp(date, time)) return std::nullopt;
  name.stamp = std::string(date) + "-" + std::string(time);
  name.address = parts[2];
  name.port = parts[3];
  name.pid = parts[parts.size() - 2];
  name.sequence = parts.back();
  if (parts.size() > 6) {
    // Everything between the port and the pid, '-' and all.
    std::size_t hostStart = static_cast<std::size_t>(parts[4].data() - fileName.data());
    std::size_t hostEnd = static_cast<std::size_t>(parts[parts.size() - 2].data() - fileName.data()) - 1;
    name.host = fileName.substr(hostStart, hostEnd - hostStart);
    if (!plausibleHost(name.host)) return std::nullopt;
  }
  if (!plausibleAddress(name.address) || !plausiblePort(name.port) || !allDigits(name.pid) || !allDigits(name.sequence))
    return std::nullopt;
  return name;
}

std::string CollectedName::from() const {
  if (port == "0" && address.find_first_of(".:") == std::string::npos) return address;
  if (address.find(':') != std::string::npos) return "[" + address + "]:" + port;
  return address + ":" + port;
}

bool isCalendarDate(int year, int month, int day) {
  static constexpr int lengths[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  if (month < 1 || month > 12 || day < 1) return false;
  bool leap = (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
  return day <= lengths[month - 1] + (month == 2 && leap ? 1 : 0);
}

std::string readableStamp(std::string_view stamp) {
  // Fifteen is eight digits, a '-' and six digits; a stamp of another length comes back unchanged,
  // which keeps the substr calls in range.
  if (stamp.size() != 15) return std::string(stamp);
  std::string s(stamp);
  return s.substr(0, 4) + "-" + s.substr(4, 2) + "-" + s.substr(6, 2) + " " + s.substr(9, 2) + ":" + s.substr(11, 2) +
         ":" + s.substr(13, 2);
}
