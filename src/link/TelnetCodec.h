// Telnet on a BBS caller's socket: the commands taken out of what the caller
// sends, the few options a door needs agreed without loops, and data bytes
// escaped on the way out.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

/// Decodes the caller's telnet stream in pieces as they arrive; it never
/// reads or writes itself, so it is fed and emptied by the link.
class TelnetCodec {
 public:
  /// Telnet's command bytes that the codec handles.
  enum Byte : std::uint8_t {
    se = 240,
    ip = 244,
    sb = 250,
    will = 251,
    wont = 252,
    doIt = 253,
    dont = 254,
    iac = 255,
  };
  /// The options agreed when the far end asks or answers.
  enum Option : std::uint8_t { binary = 0, echo = 1, suppressGoAhead = 3, terminalType = 24, windowSize = 31 };

  /// What the caller's side has told of its terminal, when it was asked.
  struct FarEnd {
    /// The terminal's type as it named it (at most 40 printable characters).
    std::optional<std::string> type;
    /// The type has been told, or refused: no answer is still awaited.
    bool typeSettled = false;
    /// The window's rows and columns; 0 where it has not said.
    int rows = 0;
    int columns = 0;
    /// The size has been told, or refused.
    bool sizeSettled = false;
    /// How many sizes have been told so far; a new one is a resize.
    unsigned sizeReports = 0;
  };

  /// The longest terminal type kept; a longer one is cut.
  static constexpr std::size_t longestType = 40;

  /// With `askTerminal`, the opening also asks for the terminal's type and
  /// window size, and the codec takes their subnegotiations (a caller that
  /// reaches the door itself); a BBS's socket has had them asked already.
  explicit TelnetCodec(bool askTerminal = false);

  /// What the door sends first: it will echo and suppress go-ahead (the
  /// caller's terminal types without local echo, a character at a time), and
  /// both ways are 8-bit binary; when asked, DO TERMINAL-TYPE and DO NAWS.
  std::string opening();
  /// Takes `bytes` from the socket: the data bytes are appended to `data`
  /// (IAC IAC as one 255; CR NUL and CR LF as one CR; an interrupt, IAC IP, as
  /// byte 3), the answers to the far end's requests to `replies`. Commands
  /// and a CR may be split across calls.
  void decode(std::string_view bytes, std::string& data, std::string& replies);
  /// Appends `data` to `out` with every 255 doubled; until the caller has
  /// agreed to binary from the door, a CR not followed by LF is sent as CR
  /// NUL, as telnet's network terminal has it.
  void encode(std::string_view data, std::string& out) const;

  /// Whether the option is agreed on the door's side (we do it).
  bool localEnabled(Option option) const { return local_[option] == State::yes; }
  /// Whether the option is agreed on the caller's side (they do it).
  bool remoteEnabled(Option option) const { return remote_[option] == State::yes; }
  /// What the caller has told of its terminal so far.
  const FarEnd& farEnd() const { return farEnd_; }

 private:
  /// Where an option stands on one side: off, on, or asked for by us.
  enum class State : std::uint8_t { no, yes, wantYes };
  /// Where the parse stands.
  enum class Parse : std::uint8_t { data, command, option, subnegotiation, subnegotiationCommand };

  /// Answers WILL, WONT, DO or DONT of `option`.
  void negotiate(std::uint8_t verb, std::uint8_t option, std::string& replies);
  /// Whether the door does `option` itself when asked.
  static bool offeredLocally(std::uint8_t option);
  /// Whether the door lets the caller do `option`.
  bool acceptedRemotely(std::uint8_t option) const;
  /// The caller now does, or does not do, an option whose answer is awaited.
  void remoteChanged(std::uint8_t option, bool on, std::string& replies);
  /// Keeps one byte of a subnegotiation, or marks it too long.
  void keepSubnegotiated(char c);
  /// Takes a whole subnegotiation (its option first, IAC IAC undone).
  void subnegotiated();

  Parse parse_ = Parse::data;
  std::uint8_t verb_ = 0;    ///< the WILL/WONT/DO/DONT waiting for its option
  bool afterCr_ = false;     ///< the last data byte was CR: a NUL or LF next is part of it
  bool askTerminal_;         ///< TERMINAL-TYPE and NAWS are asked and taken
  std::string sub_;          ///< the subnegotiation being read, at most a few bytes kept
  bool subTooLong_ = false;  ///< it grew past what any option here sends: dropped at its end
  FarEnd farEnd_;
  std::array<State, 256> local_{};
  std::array<State, 256> remote_{};
};
