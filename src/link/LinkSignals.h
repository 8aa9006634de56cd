// What the signal handlers of the link in use need: the restore bytes kept
// ready for a signal that ends the process, and a tty's settings, stops and
// resizes. The program's one global state lives behind it.
#pragma once

#include <termios.h>
#include <string_view>

/// The signals of one link at a time; every call but the handlers' runs on
/// the program's thread.
class LinkSignals {
 public:
  /// A tty's settings and its self-pipe, for the handlers.
  struct Tty {
    int inFd;
    int outFd;
    bool separateOutput;  ///< outFd is another terminal with settings of its own
    termios savedIn;
    termios savedOut;
    termios rawIn;
    termios rawOut;
    int wakeWrite;  ///< written to on SIGWINCH and SIGCONT
  };

  /// Holds the signals for a tty: on every signal whose default ends the
  /// process the restore is sent and the settings put back, then the signal
  /// takes its course; the same before a job-control stop, and raw mode and
  /// a whole repaint due after SIGCONT; a repaint due after SIGWINCH. A
  /// signal ignored at start stays ignored.
  static void holdForTty(const Tty& tty);
  /// Holds them for pipes or a socket that the program writes to on
  /// `outFd`: the restore is sent on every signal whose default ends the
  /// process but SIGPIPE, which the link takes as a hang-up.
  static void holdForStream(int outFd);
  /// Keeps `bytes` (at most 64) as the restore from now on.
  static void keepRestore(std::string_view bytes);
  /// Sends the restore and puts a tty's settings back, once until the next
  /// take-over; async-signal-safe.
  static void restore();
  /// The normal end: `bytes` sent unless restored already, a tty's settings
  /// put back, the handlers that were there before put back.
  static void release(std::string_view bytes);
  /// Whether the far end is the program's now (not while stopped).
  static bool active();
  /// Whether a whole repaint has been due since the last call; takes the mark.
  static bool takeRepaintMark();
};
