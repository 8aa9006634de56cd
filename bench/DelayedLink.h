// A program on a link that holds every byte back for a while in each
// direction, as a long line to a caller does: the program's side is a
// pseudo-terminal or a pair of pipes, the far side is this process, which
// may answer the cursor-position question as a terminal does.
#pragma once

#include <sys/types.h>

#include <chrono>
#include <cstddef>
#include <deque>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

/// One program run behind a delaying link.
class DelayedLink {
 public:
  using Clock = std::chrono::steady_clock;

  /// How the program is connected and what the far side does.
  enum class Kind {
    ttyAnswering,  ///< an 80x25 pseudo-terminal whose far side answers ESC [ 6 n
    ttySilent,     ///< the same, the question swallowed (a BBS between)
    stdio,         ///< a pipe each way, no terminal
  };

  /// Starts `argv` with `environment` ("NAME=value") on a link of `kind` that
  /// holds each byte back `oneWay` in each direction; on pipes the program is
  /// in a session of its own, stderr /dev/null. Throws std::runtime_error.
  DelayedLink(const std::vector<std::string>& argv, const std::vector<std::string>& environment, Kind kind,
              std::chrono::microseconds oneWay);
  /// Hangs up (closes the link), then waits a moment and kills what still runs.
  ~DelayedLink();
  DelayedLink(const DelayedLink&) = delete;
  DelayedLink& operator=(const DelayedLink&) = delete;

  /// The program's process id.
  pid_t pid() const { return pid_; }
  /// The time just before the fork.
  Clock::time_point startTime() const { return started_; }
  /// Every byte the far side has received so far.
  const std::string& received() const { return received_; }

  /// Relays until the bytes the far side has received end with `tail`, the
  /// program has ended with all its bytes passed on, or `deadline` passes;
  /// the time the last of `tail` reached the far side, or nothing.
  std::optional<Clock::time_point> relayUntilTail(std::string_view tail, std::chrono::milliseconds deadline);
  /// Relays until the program waits for a key (read from /proc) and nothing
  /// more arrives within `quiet`, or it has ended; throws after `deadline`.
  void relayUntilSettled(std::chrono::milliseconds deadline, std::chrono::milliseconds quiet);
  /// Types `bytes` at the far side; they reach the program `oneWay` later.
  void send(std::string_view bytes);
  /// Relays until the program has ended; its exit status (128 + a signal), or
  /// nothing after `deadline`.
  std::optional<int> relayUntilEnd(std::chrono::milliseconds deadline);
  /// How many cursor-position questions the far side has seen.
  int questionsSeen() const { return questions_; }

 private:
  /// Reads, delivers and writes what is due, waiting at most until `until`.
  void relayOnce(Clock::time_point until);
  /// Passes a chunk on to the far side, and answers the questions in it.
  void deliver(std::string_view bytes);
  /// Collects the program if it has ended.
  bool reaped(bool block);

  Kind kind_;
  std::chrono::microseconds oneWay_;
  int toProgram_ = -1;    ///< the pty's master, or the write end of the program's stdin
  int fromProgram_ = -1;  ///< the pty's master, or the read end of the program's stdout
  pid_t pid_ = -1;
  std::optional<int> exitStatus_;
  bool drained_ = false;  ///< the program's side is closed and read to the end
  Clock::time_point started_;
  Clock::time_point lastDelivery_;                              ///< when the far side got its last chunk
  long switchesAtSend_ = -1;                                    ///< the program's sleeps when the last key was typed
  std::deque<std::pair<Clock::time_point, std::string>> down_;  ///< on the way to the far side
  std::deque<std::pair<Clock::time_point, std::string>> up_;    ///< on the way to the program
  std::string received_;
  int questions_ = 0;
};
