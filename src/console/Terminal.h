// The far end the user sits at, over a link (the tty, or pipes or a socket):
// the screen model painted onto it, keys read from it, and the far end handed
// back as it was on every way out.
#pragma once

#include <chrono>
#include <deque>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>

#include "console/Display.h"
#include "console/KeyDecoder.h"
#include "console/KeySource.h"
#include "console/SessionLimit.h"
#include "console/TerminalRenderer.h"
#include "link/Link.h"
#include "link/LinkChannel.h"

/// The far end as the program's display and key source; the links below it
/// are the only code that touches the tty or the descriptors.
class Terminal : public Display, public KeySource {
 public:
  /// Which link carries the bytes.
  enum class LinkKind { tty, stdio };
  /// How the far end is reached and what it takes.
  struct Setup {
    /// The tty, or pipes or a socket.
    LinkKind link = LinkKind::tty;
    /// How colours are sent in UTF-8 (code page 437 has the 16 SGR colours only).
    ColourMode colours = ColourMode::sgr16;
    /// The profile: UTF-8, or code page 437 bytes and ANSI-BBS sequences.
    Charset charset = Charset::utf8;
    /// Code page 437 only: the terminal is known to have CTerm's DoorWay mode
    /// (TERM=syncterm). Otherwise CTerm is asked, without waiting, and the
    /// mode goes on when its answer comes.
    bool doorWay = false;
    /// The tty only: the far end is 80x25 whatever the tty says (a BBS door's).
    bool fixedSize = false;
    /// Whether the link's bytes are telnet's (a BBS caller's own socket).
    bool telnet = false;
    /// Telnet only: the caller reached us directly, so its terminal's type
    /// and window size are asked for (and awaited a moment before anything
    /// is sent); a type named picks the profile unless `charsetChosen`, and
    /// no question is sent to a terminal that named itself.
    bool askTerminal = false;
    /// The charset was chosen on the command line: the terminal's type does not pick it.
    bool charsetChosen = false;
    /// The session's ends that a key wait watches; none when null.
    SessionLimit* limit = nullptr;
  };

  /// Whether both descriptors are terminals (the program needs both).
  static bool attached(int inFd, int outFd);
  /// Whether a terminal of this TERM can move its cursor and take colours:
  /// not when TERM is unset (empty here) or "dumb".
  static bool addressable(std::string_view term);

  /// Takes the terminal over: raw mode, the restore on every signal that ends
  /// the process, the hand-back on a job-control stop and the take-over on
  /// SIGCONT, and the cursor position asked for (see startCursor). Nothing is
  /// painted and no mode of the terminal is changed yet: the first paint that
  /// finds the window large enough turns auto-wrap off, clears the whole
  /// terminal and paints. TERM and COLORTERM choose the colours. Throws
  /// std::system_error when the terminal's settings cannot be read or set;
  /// nothing is changed then. `term` and `colorTerm` are empty when unset.
  Terminal(int inFd, int outFd, std::string_view term, std::string_view colorTerm);
  /// Takes the far end over on the link `setup` names: the tty as above, or
  /// pipes or a socket (no settings, 80x25). The cursor position is asked on
  /// a UTF-8 tty only; elsewhere the cursor starts at (1, 1). Nothing waits
  /// here. Throws std::system_error as above.
  Terminal(int inFd, int outFd, const Setup& setup);
  /// Hands the terminal back: plain colours, auto-wrap on, the cursor shown at
  /// the start of the line below everything the screen shows (see endPosition),
  /// the settings as they were. The screen is not cleared. The same happens on
  /// the fatal signals, on a hang-up and on exit() without it.
  ~Terminal() override;
  Terminal(const Terminal&) = delete;
  Terminal& operator=(const Terminal&) = delete;

  /// Where the terminal's cursor stood at start, brought onto the 80x25 grid.
  /// The question went out at start; the first call waits for its answer
  /// until half a second after it was sent, then takes (1, 1). Keys that
  /// come meanwhile stay queued. Call it only when something to be shown
  /// depends on the position: the wait is a round trip to the far end.
  Position startCursor();

  /// Paints what changed, in one write. The first paint, and the first after a
  /// resize or a stop, turns auto-wrap off, clears the whole terminal and
  /// paints the grid whole at its top-left. On a far end smaller than 80x25
  /// it shows the notice instead, with the terminal's modes as they were
  /// found, and asks the terminal once to become 80x25; while stopped or in
  /// the background it only keeps the model for when it can be shown.
  void present(const Grid& grid, Position cursor, bool cursorVisible, RowMask changedRows) override;
  /// Sends BEL; safe to call from another thread.
  void bell() override;
  /// Waits in poll for the next key; repaints after a resize meanwhile. While
  /// the window is too small no key is handed out: they wait, in order, but
  /// a Ctrl-C or an Escape among them throws CallerLeft. A hang-up of the
  /// terminal ends the process as SIGHUP does. Throws SessionOver when the
  /// session's limit ends the wait.
  Key nextKey() override;
  /// The terminal's input descriptor.
  int inputFd() const override { return inFd_; }
  /// Reads what the terminal has, without waiting. When a byte 3 (Ctrl-C)
  /// came in what was read now, the first of them is taken away and the
  /// result is true; all other bytes become keys as usual. While the notice
  /// shows, a Ctrl-C throws CallerLeft instead. A hang-up ends the process as
  /// in nextKey.
  bool takeBreak() override;

  /// Where the cursor goes at the end so that the shell's prompt starts at
  /// column 1 of a line of its own below what the screen shows: the cursor's
  /// row when it stands at column 1 of a blank row with only blank rows below,
  /// else the row below both the cursor and the lowest row that shows
  /// anything. Row 26 means below the grid (the terminal scrolls in a window
  /// of 25 rows). `filledRows` holds the rows that show anything.
  static Position endPosition(RowMask filledRows, Position cursor);

 private:
  using Clock = KeyDecoder::Clock;

  /// `setup` with the profile the caller's telnet named, after it was asked.
  static Setup withNamedProfile(Setup setup, const TelnetCodec::FarEnd& far);
  /// The link for `setup`, built on `channel`.
  static std::unique_ptr<Link> linkFor(int inFd, int outFd, const Setup& setup, LinkChannel& channel);
  /// Waits for the answer to the cursor question until its deadline; takes
  /// what has come when the deadline has passed already.
  void waitForCursorReport();
  /// Moves the keys decoded so far into held_; throws CallerLeft when one of
  /// them is Ctrl-C or Escape. For while the notice shows.
  void holdKeysAtNotice();
  /// Hands the bytes the channel read to the decoder.
  void feedDecoder();
  /// Turns DoorWay mode on once CTerm has answered the question sent at start.
  void takeAnswers();
  /// Shows the whole screen again when that is due (start, resize, stop); mutex held.
  void repaintIfDue();
  /// Shows the grid again, whole, after clearing the terminal, or the notice
  /// when the window is too small; mutex held.
  void repaintWhole();
  /// Replaces everything shown by the notice naming the size now, the size
  /// needed and how to leave, handing back the modes taken before; mutex held.
  void showNotice(int rows, int columns);
  /// The bytes the restore sends, kept ready for a signal handler; mutex held.
  void prepareRestore();

  LinkChannel channel_;               ///< the bytes to and from the far end
  std::unique_ptr<Link> link_;        ///< what the link knows besides
  int inFd_;                          ///< keys come from here
  Position startCursor_;              ///< from the cursor report, once it has come
  bool reportAwaited_ = false;        ///< the cursor question went out and startCursor has not waited yet
  Clock::time_point reportDeadline_;  ///< how long startCursor waits for the answer
  std::string restore_;               ///< what the far end is sent at the end
  SessionLimit* limit_;               ///< the session's ends, or null
  bool ctermAsked_ = false;           ///< CTerm was asked and has not answered

  std::mutex mutex_;                 ///< one writer at a time: paints, and tones from the tone queue's thread
  TerminalRenderer renderer_;        ///< bytes for the colour mode found at start
  TerminalView view_;                ///< what the terminal shows
  Grid model_;                       ///< the last grid presented, for repaints after a resize
  RowMask filledRows_ = 0;           ///< rows of model_ that show anything but blanks on black
  Position modelCursor_;             ///< the last cursor presented
  bool modelCursorVisible_ = false;  ///< whether the last paint showed the cursor
  bool firstPaintDone_ = false;      ///< the terminal has been cleared and painted once
  bool noticeShown_ = false;         ///< the window is too small and shows the notice
  bool modesTaken_ = false;          ///< auto-wrap (and DoorWay mode) set by a paint, not handed back yet
  bool resizeAsked_ = false;         ///< the terminal was asked to become 80x25
  std::deque<Key> held_;             ///< keys decoded while the notice showed, handed out first
  std::string out_;                  ///< one paint's bytes, kept to reuse its memory
  KeyDecoder decoder_;               ///< bytes read so far that are not yet keys
  std::string input_;                ///< bytes taken from the channel, kept to reuse its memory
};
