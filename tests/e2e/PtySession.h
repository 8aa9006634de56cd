// Runs a program in an 80x25 pseudo-terminal and reads back, through libvterm,
// what a user would see: glyphs as code page 437 bytes, PC colours, the cursor.
#pragma once

#include <sys/resource.h>
#include <sys/types.h>
#include <termios.h>

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <optional>
#include <ostream>
#include <string>
#include <string_view>
#include <vector>

struct VTerm;
struct VTermScreen;
struct VTermState;

/// A colour that is no PC palette entry: the terminal's own default colour.
inline constexpr int defaultColour = -1;
/// A colour that is no PC palette entry: anything else.
inline constexpr int otherColour = -2;

/// A place on the terminal, (row, column) from (1, 1).
struct ScreenPosition {
  int row = 1;
  int column = 1;
  friend bool operator==(const ScreenPosition&, const ScreenPosition&) = default;
  friend std::ostream& operator<<(std::ostream& out, const ScreenPosition& p) {
    return out << "(" << p.row << ", " << p.column << ")";
  }
};

/// One cell as the terminal shows it.
struct ShownCell {
  /// The code page 437 byte of the glyph (a never-written cell is a blank, 32);
  /// 0 for a glyph that code page 437 does not have.
  std::uint8_t ch = ' ';
  /// PC palette index 0-15, or defaultColour / otherColour.
  int foreground = defaultColour;
  /// PC palette index 0-15, or defaultColour / otherColour.
  int background = defaultColour;
  /// Whether the cell blinks.
  bool blink = false;
  /// Cells that look alike: the same glyph in the same colours, or two blanks
  /// of one background (a blank shows neither its foreground nor its blink).
  friend bool operator==(const ShownCell& a, const ShownCell& b) {
    if (a.ch == ' ' && b.ch == ' ') return a.background == b.background;
    return a.ch == b.ch && a.foreground == b.foreground && a.background == b.background && a.blink == b.blink;
  }
  friend std::ostream& operator<<(std::ostream& out, const ShownCell& c) {
    return out << "{byte " << int{c.ch} << ", fg " << c.foreground << ", bg " << c.background
               << (c.blink ? ", blink}" : "}");
  }
};

/// The difference between two terminal settings in words; empty when they agree.
std::string termiosDifference(const termios& before, const termios& after);

/// One run of a program in a pseudo-terminal, with its own working folder.
/// Every wait has a deadline; nothing here measures how long the program took.
class PtySession {
 public:
  /// A generous deadline for a screen state to appear.
  static constexpr std::chrono::milliseconds defaultDeadline{20000};
  /// The terminal's size unless told otherwise: the grid's.
  static constexpr int rows = 25;
  static constexpr int columns = 80;

  /// Makes a fresh working folder and the default environment: TERM=xterm-256color,
  /// COLORTERM=truecolor, COMSPEC=the built interpreter, PATH and HOME.
  PtySession() : PtySession(rows, columns) {}
  /// The same with a terminal of `windowRows` x `windowColumns` cells.
  PtySession(int windowRows, int windowColumns);
  /// Kills the program if it still runs and removes the working folder.
  ~PtySession();
  PtySession(const PtySession&) = delete;
  PtySession& operator=(const PtySession&) = delete;

  // Set-up, before start().

  /// The program's working folder.
  const std::filesystem::path& folder() const { return folder_; }
  /// Writes `bytes` to the file `name` in the working folder.
  void writeFile(const std::string& name, std::string_view bytes) const;
  /// Copies every file of the demo folder into the working folder.
  void copyDemoFiles() const;
  /// Sets an environment entry of the program.
  void setEnv(const std::string& name, const std::string& value);
  /// Removes an environment entry of the program.
  void unsetEnv(const std::string& name);
  /// Moves the terminal's cursor before the start, as a shell prompt would leave it.
  void presetCursor(int row, int column);
  /// Gives the program /dev/null as stdin instead of the terminal.
  void detachStdin() { stdinFromNull_ = true; }
  /// Connects the program's stdout to a pipe instead of the terminal.
  void captureStdout() { stdoutToPipe_ = true; }
  /// Connects the program's stderr to a pipe instead of the terminal.
  void captureStderr() { stderrToPipe_ = true; }
  /// Sets a resource limit of the program (soft and hard), as `ulimit` would.
  void setLimit(int resource, rlim_t value) { limits_[resource] = value; }
  /// Runs the program as a shell with job control would: in a process group
  /// of its own that is the terminal's foreground, below a parent that waits
  /// for it, so that a stop signal really stops it.
  void underJobControl() { jobControl_ = true; }

  // Running.

  /// Starts `argv` (default: the built program) in the working folder.
  /// Throws std::runtime_error when the pty or the process cannot be made.
  void start(std::vector<std::string> argv = {VORQ_BINARY});
  /// Types `bytes` at the terminal.
  void send(std::string_view bytes);
  /// Shows `bytes` on the terminal as another program would have written them:
  /// the shell before the start, or whatever writes over the screen meanwhile.
  /// They are not part of output().
  void showOnTerminal(std::string_view bytes);
  /// Keeps the terminal's answers (to the cursor question) back from now on,
  /// as a long line or a BBS that swallows them would, until releaseReplies.
  void holdReplies() { holdingReplies_ = true; }
  /// Sends the answers held back, and from now on each at once.
  void releaseReplies();
  /// Changes the window's size; the program learns it by SIGWINCH.
  void resize(int windowRows, int windowColumns);
  /// Sends `signal` to the program (not to a job-control parent).
  void sendSignal(int signal);
  /// Whether the program is stopped now (job control).
  bool programStopped() const;
  /// Feeds the program's output to the terminal until `ready()` holds, the
  /// program has ended and its output is read, or the deadline passes.
  /// Returns whether `ready()` holds.
  bool waitFor(const std::function<bool()>& ready, std::chrono::milliseconds deadline = defaultDeadline);
  /// Waits until `text` (code page 437 bytes) shows from (row, column).
  bool waitForText(int row, int column, std::string_view text, std::chrono::milliseconds deadline = defaultDeadline);
  /// Reads all output until the program has ended; its exit code (128 + the
  /// signal for a signal), or nothing when the deadline passed first.
  std::optional<int> waitExit(std::chrono::milliseconds deadline = defaultDeadline);

  // The screen as shown now.

  /// The cell at (row, column).
  ShownCell cell(int row, int column) const;
  /// `length` glyphs from (row, column) as code page 437 bytes.
  std::string textAt(int row, int column, int length) const;
  /// The 80 glyphs of a row as code page 437 bytes.
  std::string rowText(int row) const { return textAt(row, 1, columns); }
  /// Every glyph of a row of the window as code page 437 bytes.
  std::string lineText(int row) const { return textAt(row, 1, windowColumns_); }
  /// The window's size now.
  int windowRows() const { return windowRows_; }
  int windowColumns() const { return windowColumns_; }
  /// Where the terminal's cursor stands.
  ScreenPosition cursor() const;
  /// Whether the terminal shows its cursor.
  bool cursorVisible() const { return cursorVisible_; }
  /// Every state the cell has shown since the start, oldest first, without repeats.
  const std::vector<ShownCell>& cellHistory(int row, int column) const;
  /// Whether the terminal's pen is back at its default colours and attributes.
  bool penIsDefault() const;
  /// How many times the terminal was asked to ring its bell.
  int bells() const { return bells_; }
  /// Whether the terminal wraps at the end of a row (auto-wrap on). Finds out
  /// by writing two glyphs from the end of row 1 on, the cursor kept: for the
  /// end of a test.
  bool autoWrapProbe();

  /// The window's rows as UTF-8 text with row numbers, and the cursor: for failure messages.
  std::string dump() const;
  /// The window's rows' foreground colours as hex digits ('.' default, '?' other).
  std::string colourDump() const;

  /// The pty's settings when it was made, before the program ran.
  const termios& settingsBefore() const { return settingsBefore_; }
  /// The pty's settings now (the master reports the terminal side's settings).
  termios settingsNow() const;
  /// All bytes the program wrote to the terminal.
  const std::string& output() const { return output_; }
  /// What the program wrote to stdout, when that is a pipe.
  const std::string& capturedStdout() const { return capturedStdout_; }
  /// What the program wrote to stderr, when that is a pipe.
  const std::string& capturedStderr() const { return capturedStderr_; }

 private:
  /// Waits up to `wait` for output, takes in all there is, reaps the program if it ended.
  void pump(std::chrono::milliseconds wait);
  /// Reads what `fd` has into the terminal or `sink`; false once it has ended.
  bool readInto(int fd, std::string& sink, bool toTerminal);
  /// Shows program output on the emulator and sends back its replies.
  void feedTerminal(std::string_view bytes);
  /// Sends the emulator's replies (the cursor report) to the program.
  void flushReplies();
  /// Writes to the terminal side, keeping output flowing while the program is busy.
  void writeAll(std::string_view bytes);
  /// Collects the program's exit status if it has ended (or waits for it).
  void reap(bool block);
  /// Whether the program was started and has not been reaped.
  bool running() const { return pid_ > 0 && !exitCode_; }
  /// Appends the new state of every cell in the damaged rectangle to its history.
  void recordDamage(int startRow, int endRow, int startColumn, int endColumn);
  /// The emulator's cell, translated back to bytes and PC colours.
  ShownCell readCell(int row, int column) const;

  /// libvterm's callbacks into the session.
  struct Callbacks;

  /// Where the history of (row, column) is kept, both from 1.
  std::size_t historyIndex(int row, int column) const {
    return static_cast<std::size_t>((row - 1) * windowColumns_ + (column - 1));
  }
  /// Runs in the child: the program's own descriptors, folder and image. Does not return.
  [[noreturn]] void execProgram(char* const* args, char* const* env, const char* where, int outPipe, int errPipe,
                                int execReport) const;

  int windowRows_;
  int windowColumns_;
  std::filesystem::path folder_;
  std::map<std::string, std::string> environment_;
  std::map<int, rlim_t> limits_;
  bool jobControl_ = false;
  bool stdinFromNull_ = false;
  bool stdoutToPipe_ = false;
  bool stderrToPipe_ = false;

  VTerm* vterm_ = nullptr;
  VTermScreen* screen_ = nullptr;
  VTermState* state_ = nullptr;
  bool resizing_ = false;
  bool cursorVisible_ = true;
  int bells_ = 0;
  std::vector<std::vector<ShownCell>> history_;
  std::string replies_;
  bool holdingReplies_ = false;
  std::string output_;
  std::string capturedStdout_;
  std::string capturedStderr_;

  termios settingsBefore_{};
  int master_ = -1;
  bool masterOpen_ = false;
  int stdoutPipe_ = -1;
  int stderrPipe_ = -1;
  pid_t pid_ = -1;
  pid_t programPid_ = -1;  ///< the program: pid_, or the job-control parent's child
  std::optional<int> exitCode_;
};
