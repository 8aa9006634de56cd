// A program in an 80x25 pseudo-terminal whose output is read raw, each read
// stamped with the time it returned; the cursor report is answered at once,
// as a terminal does. For the timing benchmarks: no emulator in the way.
#pragma once

#include <sys/types.h>

#include <chrono>
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

/// One program run in a pseudo-terminal of its own.
class PtyProcess {
 public:
  using Clock = std::chrono::steady_clock;

  /// What the program wrote between two points.
  struct Burst {
    /// Bytes read.
    std::size_t bytes = 0;
    /// When the read of the last of them returned (the start when there were none).
    Clock::time_point lastByte;
    /// Whether the program has ended.
    bool ended = false;
  };

  /// Starts `argv` with `environment` (entries "NAME=value") in the working
  /// folder as a session leader on the terminal; stdin, stdout and stderr are
  /// the terminal. Throws std::runtime_error when it cannot.
  PtyProcess(const std::vector<std::string>& argv, const std::vector<std::string>& environment);
  /// Kills the program if it still runs.
  ~PtyProcess();
  PtyProcess(const PtyProcess&) = delete;
  PtyProcess& operator=(const PtyProcess&) = delete;

  /// The program's process id.
  pid_t pid() const { return pid_; }
  /// The time just before the fork.
  Clock::time_point startTime() const { return started_; }

  /// Types `bytes` at the terminal; the time just before the write.
  Clock::time_point send(std::string_view bytes);
  /// Reads the output until the program waits for a key again (a new wait
  /// since the start or the last send) or has ended, and nothing more comes
  /// within `quiet` (bytes written before the wait may still be in the
  /// terminal's buffers). Throws std::runtime_error after `deadline`.
  Burst settle(std::chrono::milliseconds deadline = std::chrono::milliseconds(30000),
               std::chrono::milliseconds quiet = std::chrono::milliseconds(5));
  /// Reads the output to the end and collects the exit code; throws after `deadline`.
  int finish(std::chrono::milliseconds deadline = std::chrono::milliseconds(30000));
  /// When finish() collected the program.
  Clock::time_point endTime() const { return ended_; }
  /// All bytes read so far, when keepOutput(true) was set.
  const std::string& output() const { return output_; }
  /// Keeps every byte read in output().
  void keepOutput(bool keep) { keepOutput_ = keep; }

 private:
  /// Reads what is there; false once the terminal side is closed.
  bool readAvailable(Burst& burst);
  /// Answers each cursor-position request in `bytes`.
  void answerRequests(std::string_view bytes);
  /// Collects the program if it has ended.
  bool reaped(bool block);

  int master_ = -1;
  pid_t pid_ = -1;
  std::optional<int> exitCode_;
  Clock::time_point started_;
  Clock::time_point ended_;
  long switchesAtSend_ = -1;
  std::string tail_;  ///< the end of the last read, for a request cut in two
  std::string output_;
  bool keepOutput_ = false;
};
