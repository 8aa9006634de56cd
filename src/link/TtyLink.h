// The tty's part of a link: raw mode, the hand-back on every signal that ends
// or stops the process, the take-over on SIGCONT, resizes and the window size.
#pragma once

#include <termios.h>
#include <string_view>

#include "link/Link.h"

/// A terminal taken over for the program's life; one at a time.
class TtyLink : public Link {
 public:
  /// Whether both descriptors are terminals (the link needs both).
  static bool attached(int inFd, int outFd);
  /// What a hang-up restores before it ends the process: the restore bytes
  /// and the saved settings, once; async-signal-safe.
  static void restoreForHangUp();

  /// Takes the terminal over: raw mode, the restore on every signal that ends
  /// the process, the hand-back on a job-control stop and the take-over on
  /// SIGCONT (raw mode again and the whole screen due: the owner's next
  /// whole paint sets its modes again), SIGWINCH noted. With `fixedSize` the
  /// far end is taken as 80x25 whatever the tty says (a BBS door's
  /// pseudo-terminal, whose size is the BBS's guess). Throws
  /// std::system_error when the terminal's settings cannot be read or set;
  /// nothing is changed then.
  TtyLink(int inFd, int outFd, bool fixedSize = false);
  /// Hands the terminal back if handBack did not.
  ~TtyLink() override;
  TtyLink(const TtyLink&) = delete;
  TtyLink& operator=(const TtyLink&) = delete;

  int wakeFd() const override { return wakeRead_; }
  bool takeRepaint() override;
  bool drawable() const override;
  LinkSize size() const override;
  bool answers() const override { return true; }
  void keepRestore(std::string_view bytes) override;
  /// Sends `bytes`, puts the settings back, uninstalls the handlers.
  void handBack(std::string_view bytes) override;

 private:
  /// The raw-mode settings made from the saved ones.
  static termios rawFrom(termios saved);
  /// Raw mode on the input terminal (and the output one, when it is another).
  void setRawMode();

  int inFd_;                     ///< keys come from here
  int outFd_;                    ///< paints go here
  bool separateOutput_ = false;  ///< outFd_ is another terminal with settings of its own
  termios savedIn_{};            ///< the settings found at start
  termios savedOut_{};           ///< the same for a separate output terminal
  termios rawIn_{};              ///< the program's settings of the input terminal
  termios rawOut_{};             ///< the same for a separate output terminal
  int wakeRead_ = -1;            ///< the self-pipe that SIGWINCH and SIGCONT write to
  int wakeWrite_ = -1;           ///< its write end
  bool handedBack_ = false;      ///< handBack has run
  bool fixedSize_;               ///< the size is 80x25, not what the tty says
};
