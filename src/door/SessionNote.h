// A working folder's note of whom its session was for, written when the folder
// is made so that the sweep names a dead session's application as the door would.
#pragma once

#include <string>

/// Who a working folder's session was for, written into the folder when it is
/// made so that the sweep names a dead session's application as the door would.
struct SessionNote {
  /// The caller's address (IPv4, IPv6, local, unknown or node<N>) and port.
  std::string address = "unknown";
  std::string port = "0";
  long pid = 0;
  int line = 0;

  /// "ADDRESS-PORT", as in the collected names.
  std::string tag() const { return address + "-" + port; }
  /// Writes the note into `work`; throws DoorRefusal.
  void writeInto(const std::string& work) const;
  /// The note in `work`, or an "unknown" one when it is missing or damaged.
  static SessionNote readFrom(const std::string& work);
};
