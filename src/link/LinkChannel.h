// The byte channel every link shares: input and output descriptors (a tty,
// pipes or a socket), writes that never stop input from being read, and the
// hang-up that ends the program.
#pragma once

#include <chrono>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>

#include "link/TelnetCodec.h"

/// Moves bytes to and from the far end. Safe to use from two threads (paints
/// and tones); one reader waits in poll outside it.
class LinkChannel {
 public:
  /// At most this many bytes read while a write waits are kept; beyond it the
  /// input is left unread until the keys are taken.
  static constexpr std::size_t inboxLimit = std::size_t{4} << 20;

  /// A channel on these descriptors (the same one for a socket). `beforeHangUp`,
  /// when given, runs before a hang-up ends the process; it must be
  /// async-signal-safe. With `telnet` the bytes both ways are telnet's: the
  /// door's offers go first, with the first bytes sent; with `askTerminal`
  /// too the terminal's type and window size are asked for.
  LinkChannel(int inFd, int outFd, void (*beforeHangUp)() = nullptr, bool telnet = false, bool askTerminal = false);
  LinkChannel(const LinkChannel&) = delete;
  LinkChannel& operator=(const LinkChannel&) = delete;

  /// The input descriptor, for a poll.
  int inputFd() const { return inFd_; }
  /// Writes all of `bytes` before it returns. While the far end takes
  /// nothing, input is still read into the inbox, so a peer that relays both
  /// ways with blocking writes cannot wedge. A hang-up ends the process.
  void send(std::string_view bytes);
  /// Reads what has arrived into the inbox, without waiting; returns whether
  /// anything was read. A hang-up (end of input, a reset) ends the process.
  bool receive();
  /// Appends the bytes of the inbox to `into` and empties it.
  void takeInput(std::string& into);
  /// Whether the inbox holds bytes.
  bool hasInput();
  /// Telnet only: sends the offers and reads until the caller has told (or
  /// refused) its terminal's type and window size, or `limit` has passed. The
  /// keys typed meanwhile stay in the inbox. A hang-up ends the process.
  void awaitFarEnd(std::chrono::milliseconds limit);
  /// What the caller's telnet has told of its terminal; none on other links.
  std::optional<TelnetCodec::FarEnd> farEnd();
  /// Ends the process as SIGHUP does, after `beforeHangUp`.
  [[noreturn]] void hangUp();

 private:
  /// One read into the inbox; mutex held. False when nothing was there.
  bool readOnce();
  /// One write of the front of `bytes`; returns how many went, 0 when the far end takes nothing now.
  std::size_t writeOnce(std::string_view bytes);
  /// Writes the outbox whole, reading input meanwhile; mutex held.
  void flush();

  int inFd_;
  int outFd_;
  bool socket_;  ///< outFd_ is a socket: writes never block and never raise SIGPIPE
  void (*beforeHangUp_)();
  std::mutex mutex_;                   ///< one user at a time
  std::string inbox_;                  ///< bytes read and not yet taken
  std::string outbox_;                 ///< bytes to write: data as sent, and telnet's answers
  std::optional<TelnetCodec> telnet_;  ///< the codec when the bytes are telnet's
  char buffer_[4096];                  ///< one read's bytes
};
