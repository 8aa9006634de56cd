// The user's real terminal: raw mode, the screen model painted onto it, keys
// read from it, and the terminal handed back as it was on every way out.
#pragma once

#include <termios.h>
#include <chrono>
#include <mutex>
#include <string>
#include <string_view>

#include "console/Display.h"
#include "console/KeyDecoder.h"
#include "console/KeySource.h"
#include "console/TerminalRenderer.h"

/// The tty as the program's display and key source; the only code that touches it.
class Terminal : public Display, public KeySource {
 public:
  /// Whether both descriptors are terminals (the program needs both).
  static bool attached(int inFd, int outFd);

  /// Takes the terminal over: raw mode, the restore on fatal signals, the
  /// cursor position learnt from the terminal (or (1, 1) when it does not
  /// answer in time). TERM and COLORTERM choose the colours. Throws
  /// std::system_error when the terminal's settings cannot be read or set;
  /// nothing is changed then. `term` and `colorTerm` are empty when unset.
  Terminal(int inFd, int outFd, std::string_view term, std::string_view colorTerm);
  /// Hands the terminal back: plain colours, the cursor shown at the model's
  /// cursor, the settings as they were. The screen is not cleared. The same
  /// happens on the fatal signals, on a hang-up and on exit() without it.
  ~Terminal() override;
  Terminal(const Terminal&) = delete;
  Terminal& operator=(const Terminal&) = delete;

  /// Where the terminal's cursor stood at start, brought onto the 80x25 grid.
  Position startCursor() const { return startCursor_; }

  /// Paints what changed, in one write; on a terminal smaller than 80x25 only
  /// keeps the model for when the window is large enough again.
  void present(const Grid& grid, Position cursor, bool cursorVisible, RowMask changedRows) override;
  /// Sends BEL; safe to call from another thread.
  void bell() override;
  /// Waits in poll for the next key; repaints after a resize meanwhile. A
  /// hang-up of the terminal ends the process as SIGHUP does.
  Key nextKey() override;

 private:
  using Clock = KeyDecoder::Clock;

  /// Raw mode on the input terminal (and the output one, when it is another).
  void setRawMode();
  /// The restore on the fatal signals, and SIGWINCH into the self-pipe.
  void installSignalHandlers();
  /// Asks for the cursor position and waits a short time for the answer.
  void askCursorPosition();
  /// Hands bytes read from the tty to the decoder, less a late cursor report.
  void takeInput(std::string_view bytes);
  /// Reads what the tty has; a hang-up ends the process.
  void readInput();
  /// Shows the grid again, whole, or the notice, after the window changed; mutex held.
  void refreshAfterResize();
  /// Replaces everything shown by the notice naming the size needed; mutex held.
  void showNotice(int rows, int columns);
  /// The bytes the restore sends, kept ready for a signal handler; mutex held.
  void prepareRestore();
  /// Writes all of `bytes`, retrying short writes; a hang-up ends the process.
  void writeAll(std::string_view bytes);
  /// Restores what can be restored and ends the process by SIGHUP.
  [[noreturn]] void hangUp();
  /// Sends the restore bytes, puts the settings back, uninstalls the handlers.
  void restore();

  int inFd_;                        ///< keys come from here
  int outFd_;                       ///< paints go here
  bool separateOutput_ = false;     ///< outFd_ is another terminal with settings of its own
  termios savedIn_{};               ///< the settings found at start
  termios savedOut_{};              ///< the same for a separate output terminal
  int resizeRead_ = -1;             ///< the self-pipe that SIGWINCH writes to
  int resizeWrite_ = -1;            ///< its write end
  Position startCursor_;            ///< from the cursor report
  bool reportOutstanding_ = false;  ///< the cursor report came too late and may still arrive

  std::mutex mutex_;                 ///< one writer at a time: paints, and tones from the tone queue's thread
  TerminalRenderer renderer_;        ///< bytes for the colour mode found at start
  TerminalView view_;                ///< what the terminal shows
  Grid model_;                       ///< the last grid presented, for repaints after a resize
  Position modelCursor_;             ///< the last cursor presented
  bool cursorKnown_ = false;         ///< modelCursor_ is a real place yet (after the cursor report)
  bool modelCursorVisible_ = false;  ///< whether the last paint showed the cursor
  bool noticeShown_ = false;         ///< the window is too small and shows the notice
  std::string out_;                  ///< one paint's bytes, kept to reuse its memory
  KeyDecoder decoder_;               ///< bytes read so far that are not yet keys
};
