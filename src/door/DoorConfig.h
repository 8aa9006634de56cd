// door.conf: root's lines of "name = value" that say where the door finds the
// issue and the programs, keeps its callers' folders and puts applications.
// Its one reader: the launcher, vorq-applications (which links it) and, through
// `vorq-door --config`, vorq-web all take the file as this reads it.
#pragma once

#include <span>
#include <string>
#include <string_view>

#include "door/TrustedProxies.h"

/// The door's settings, read and checked.
struct DoorConfig {
  std::string path;
  std::string issue;
  std::string spool;
  std::string applications;
  std::string vorq;
  std::string command;
  /// How many callers may be in at once.
  int lines = 50;
  /// How many lines one address (or a BBS's node) may hold at once; 0 for no limit.
  int linesPerAddress = 4;
  /// Minutes without a key before vorq ends the session; 0 for no limit.
  int idleMinutes = 15;
  /// This machine's name in the collected applications' names.
  std::string host;
  /// Where vorq-web listens (an IPv6 address in brackets) and the sites
  /// whose pages may open a line.
  std::string webAddress = "127.0.0.1", webPort = "8025", webOrigin;
  /// The reverse proxies whose X-Forwarded-For names a web caller, and the
  /// list as written.
  TrustedProxies webTrustedProxies;
  std::string webTrustedProxyList;

  /// Reads `path` (which only root or this account may have written) and
  /// checks its settings; throws DoorRefusal.
  static DoorConfig read(const std::string& path);
  /// Parses the text of a configuration named `path`; throws DoorRefusal.
  static DoorConfig parse(const std::string& path, std::string_view text);
  /// The same without asking for the settings that must be given: for a
  /// reader that needs only some of them. Throws DoorRefusal.
  static DoorConfig parseGiven(const std::string& path, std::string_view text);
  /// Checks `value` as the setting `name` and keeps it, as a line of the
  /// file would; throws DoorRefusal beginning with `at`.
  void take(std::string_view name, const std::string& value, const std::string& at);
  /// The checked settings, one "name=value" line each in the table's order.
  std::string listed() const;
  /// Checks that the issue, the folders and the programs are there and usable.
  void checkFolders() const;
};

/// One setting of door.conf.
struct DoorSetting {
  std::string_view name;
  /// The value when the line is left out, as written; empty for none (a path
  /// that must be given, a web setting, the machine's own name for host).
  std::string_view fallback;
  /// Whether the file must give it.
  bool required;
  /// Checks `value` of the setting `name` and keeps it in `config`; throws
  /// DoorRefusal beginning with `at`.
  void (*take)(DoorConfig& config, std::string_view name, const std::string& value, const std::string& at);
  /// The value kept, as a line of door.conf would give it.
  std::string (*shown)(const DoorConfig& config);
  /// Whether vorq-web reads it too (through vorq-door --config).
  bool readByWeb = false;
};

/// Every setting door.conf takes, in the order its man page lists them.
std::span<const DoorSetting> doorSettings();

/// The issue's files, copied into every working folder.
inline constexpr std::string_view issueFiles[] = {"DATA0", "DATA3", "DATA5", "DATA6", "DATA7"};

/// The machine's host name cut down to the characters a collected name may hold.
std::string defaultHostName();
