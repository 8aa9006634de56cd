// Runs vorq on a link that is no terminal (a pipe pair, or a socketpair on
// standard input and output or on the descriptor a drop file names) and reads
// back what a caller would see: the output undone from telnet and decoded
// from code page 437 by a table of the test's own, then shown on a
// PtySession's emulator.
#pragma once

#include <sys/types.h>

#include <chrono>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "PtySession.h"

/// The test's own code page 437 table: the UTF-8 of each byte's glyph, the
/// control range's glyphs included (byte 0 a blank).
std::string cp437Glyph(unsigned char byte);

/// One run of vorq on pipes or a socket. Every wait has a deadline; nothing
/// here measures how long the program took.
class LinkSession {
 public:
  /// What carries the bytes: pipes (of one page each, so that writes wait
  /// soon), or a socketpair.
  enum class Wire { pipes, socket };
  /// How the program's bytes are read back.
  struct Decoding {
    bool telnet = false;       ///< IAC commands taken out (and kept), IAC IAC as 255
    bool cp437 = true;         ///< glyphs as code page 437 bytes, DoorWay's NUL prefix understood
    bool answerCterm = false;  ///< CTerm's answer sent to the device-attribute question
  };

  /// The folder, the environment (TERM=xterm-256color, COMSPEC, PATH, HOME)
  /// and an 80x25 screen.
  LinkSession(Wire wire, Decoding decoding);
  /// Kills the program if it still runs.
  ~LinkSession();
  LinkSession(const LinkSession&) = delete;
  LinkSession& operator=(const LinkSession&) = delete;

  /// The screen, and the folder the program runs in.
  PtySession& screen() { return screen_; }
  /// Sets an environment entry of the program.
  void setEnv(const std::string& name, const std::string& value);

  /// Starts `arguments` after the program's name. With `socketFd` >= 0 the
  /// socket is that descriptor of the program and standard input and output
  /// are /dev/null; else the wire is standard input and output.
  void start(const std::vector<std::string>& arguments, int socketFd = -1);
  /// Sends `bytes` as they are (a telnet test writes its own commands),
  /// reading output meanwhile unless told not to; returns whether all went
  /// before the deadline.
  bool send(std::string_view bytes);
  /// While false, the program's output is left unread (a peer that reads nothing).
  void reading(bool on) { reading_ = on; }
  /// Closes the test's side for writing: the program's input ends.
  void closeInput();
  /// Closes the test's side for reading: the program's next write fails.
  void closeOutput();
  /// Sends `signal` to the program.
  void signal(int signal);
  /// Reads output until `ready()` holds or the program has ended, or the deadline passes.
  bool waitFor(const std::function<bool()>& ready, std::chrono::milliseconds deadline = PtySession::defaultDeadline);
  /// Waits until `text` (code page 437 bytes) shows from (row, column).
  bool waitForText(int row, int column, std::string_view text,
                   std::chrono::milliseconds deadline = PtySession::defaultDeadline);
  /// Reads all output until the program has ended; its exit code (128 + the
  /// signal for a signal), or nothing when the deadline passed first.
  std::optional<int> waitExit(std::chrono::milliseconds deadline = PtySession::defaultDeadline);

  /// Every byte the program wrote to the wire.
  const std::string& output() const { return output_; }
  /// The telnet commands taken out of the output, each IAC with what follows.
  const std::vector<std::string>& telnetCommands() const { return commands_; }
  /// What the program wrote to stderr.
  const std::string& errors() const { return errors_; }

 private:
  /// Takes what there is to read, waiting up to `wait`; reaps the program when it ends.
  void pump(std::chrono::milliseconds wait);

 public:
  /// The same, for a test that drives two sessions side by side.
  void pumpOnce() { pump(std::chrono::milliseconds(5)); }

 private:
  /// Shows new output bytes on the screen through the decoding.
  void decode(std::string_view bytes);
  /// One byte of data, outside telnet's commands.
  void decodeData(unsigned char byte);

  Wire wire_;
  Decoding decoding_;
  PtySession screen_;
  std::vector<std::string> environment_;
  int toProgram_ = -1;    ///< the test's writing end
  int fromProgram_ = -1;  ///< the test's reading end (the same socket, or the pipe)
  int errorsFd_ = -1;
  pid_t pid_ = -1;
  std::optional<int> exitCode_;
  bool reading_ = true;
  std::string output_;
  std::string errors_;
  std::vector<std::string> commands_;
  // Decoding state.
  std::string command_;         ///< a telnet command being read
  bool telnetAfterCr_ = false;  ///< the last data byte was CR
  std::string escape_;          ///< an escape sequence being read
  bool doorWay_ = false;        ///< DoorWay mode is on
  bool afterNul_ = false;       ///< DoorWay: the next byte is a glyph
  std::string replies_;         ///< answers the far end sends, not yet written
};
