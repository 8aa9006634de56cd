// The name the door gives a collected application: when, from where, on
// which host, by which door process, and the sequence number among clashes.
#pragma once

#include <optional>
#include <string>
#include <string_view>

/// The parts of YYYYMMDD-HHMMSS-ADDRESS-PORT-HOST-PID-SEQ.TXT, or of the
/// older YYYYMMDD-HHMMSS-ADDRESS-PORT-PID-SEQ.TXT without the host.
struct CollectedName {
  std::string stamp;     ///< "YYYYMMDD-HHMMSS", the collection's time in UTC.
  std::string address;   ///< An IPv4 or IPv6 address, or a word such as local, unknown or node3.
  std::string port;      ///< The caller's port, digits.
  std::string host;      ///< The door host's name; empty in the older names.
  std::string pid;       ///< The door process, digits.
  std::string sequence;  ///< The number among names that clashed, digits.

  /// The parts of `fileName`, or nothing when it is not such a name.
  static std::optional<CollectedName> parse(std::string_view fileName);
  /// "address:port", with an IPv6 address in brackets; the word alone for port 0.
  std::string from() const;
};

/// Whether `day` is a day of `month` (1 to 12) of `year`, leap years counted.
bool isCalendarDate(int year, int month, int day);

/// "YYYY-MM-DD HH:MM:SS" for a stamp "YYYYMMDD-HHMMSS".
std::string readableStamp(std::string_view stamp);
