// The DOOR32.SYS drop file that BBS software hands a door: how the caller is
// connected, what their terminal takes and how long they may stay.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <variant>

/// One DOOR32.SYS file's contents, checked.
struct DropFile {
  /// Line 1: how the caller is connected.
  enum class Comm { local = 0, serial = 1, telnet = 2 };
  /// Line 10: the caller's terminal.
  enum class Emulation { ascii = 0, ansi = 1, avatar = 2, rip = 3, maxGraphics = 4 };

  Comm comm = Comm::local;
  long handle = 0;                  ///< line 2: the serial port or the socket's descriptor
  long baud = 0;                    ///< line 3
  std::string bbsName;              ///< line 4
  long userRecord = 0;              ///< line 5
  std::string realName;             ///< line 6
  std::string alias;                ///< line 7: the caller's handle
  long securityLevel = 0;           ///< line 8
  std::optional<long> minutesLeft;  ///< line 9, at least 1; nothing for unlimited
  Emulation emulation = Emulation::ansi;
  long node = 0;  ///< line 11

  /// The longest time taken as a limit; more (BBS software writes huge
  /// placeholders for unlimited time) is no limit.
  static constexpr long maxMinutes = 24 * 60;
  /// The largest file taken as a drop file.
  static constexpr long maxBytes = 16 * 1024;

  /// Whether the caller is on the socket of line 2, not on standard input and output.
  bool onSocket() const { return comm == Comm::telnet && handle > 0; }
};

/// Why a drop file cannot be used; `line` is 0 when it is about the file as a whole.
struct DropFileError {
  int line = 0;
  std::string message;
};

/// The drop file that `text` holds: 11 lines, ending in CR LF or LF (the last
/// one may lack its end; lines after the 11th are not read). Numbers are
/// decimal, blanks around them allowed.
std::variant<DropFile, DropFileError> parseDropFile(std::string_view text);

/// Reads and parses the drop file at `path`. Only a regular file of at most
/// maxBytes is read, and opening never waits (a FIFO is refused, not opened
/// for good). When `path` is missing and names DOOR32.SYS in either case, the
/// other spelling in the same folder is tried.
std::variant<DropFile, DropFileError> loadDropFile(const std::string& path);
