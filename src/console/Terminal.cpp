// The far end over its link. Sequences sent besides the renderer's:
//   ESC [ 6 n       ask for the cursor position (a UTF-8 tty only); the answer is
//                   ESC [ row ; column R (the key decoder takes it out of the keys)
//   ESC [ < 0 c     ask whether the terminal is CTerm (code page 437 only, no
//                   wait); its answer turns DoorWay mode (ESC [ = 255 h) on
//   ESC [ = 255 l   DoorWay mode off at the end, when it was turned on
//   ESC [ ? 7 l/h   auto-wrap off while the grid shows (writing the last cell
//                   of a row must not scroll), on again at the end and before
//                   the notice; nothing is set while the window is too small
//   ESC [ 0 m ESC [ 2 J   clear the whole screen before the first paint, and
//                   before the grid or the notice is shown after a resize or a stop
//   ESC [ 8 ; 25 ; 80 t   ask the terminal to become 80x25, once, with the first
//                   notice (terminals that cannot resize ignore it)
//   ESC [ ? 25 h    the cursor shown at the end, when a paint had hidden it
//   ESC [ 0 m       plain colours at the end
//   CR LF           at the end, when the prompt's line lies below the grid's last row
//   BEL             a tone
#include "console/Terminal.h"

#include <poll.h>
#include <algorithm>
#include <cerrno>

#include "console/CallerLeft.h"
#include "link/StdioLink.h"
#include "link/TtyLink.h"

namespace {

constexpr std::string_view wrapOff = "\x1b[?7l";
constexpr std::string_view askPosition = "\x1b[6n";
constexpr std::string_view askResize = "\x1b[8;25;80t";
constexpr std::string_view clearAll = "\x1b[0m\x1b[2J";
constexpr auto reportTimeout = std::chrono::milliseconds(500);
// How long a telnet caller's terminal is given to name its type and size:
// an honest one answers in one round trip; one that never answers waits this once.
constexpr auto farEndTimeout = std::chrono::milliseconds(2000);

// A link that holds the far end's size holds it at the grid's.
static_assert(heldSize.rows == screenRows && heldSize.columns == screenColumns);

/// Whether the grid fits; a far end that tells no size is taken to fit.
bool fits(const LinkSize& size) {
  if (size.rows == 0 || size.columns == 0) return true;
  return size.rows >= screenRows && size.columns >= screenColumns;
}

/// Whether a cell shows nothing: a blank glyph on black.
bool showsNothing(const Cell& cell) {
  return (cell.ch == ' ' || cell.ch == 0 || cell.ch == 0xFF) && (cell.attr & 0x70) == 0;
}

}  // namespace

bool Terminal::attached(int inFd, int outFd) { return TtyLink::attached(inFd, outFd); }

bool Terminal::addressable(std::string_view term) { return !term.empty() && term != "dumb"; }

Position Terminal::endPosition(RowMask filledRows, Position cursor) {
  int lowest = 0;
  for (int r = screenRows; r >= 1 && lowest == 0; --r)
    if ((filledRows & rowBit(r)) != 0) lowest = r;
  bool cursorRowFree = cursor.column == 1 && (filledRows & rowBit(cursor.row)) == 0;
  return {std::max(lowest + 1, cursorRowFree ? cursor.row : cursor.row + 1), 1};
}

std::unique_ptr<Link> Terminal::linkFor(int inFd, int outFd, const Setup& setup, LinkChannel& channel) {
  if (setup.link == LinkKind::tty) return std::make_unique<TtyLink>(inFd, outFd, setup.fixedSize);
  return std::make_unique<StdioLink>(channel, outFd);
}

Terminal::Setup Terminal::withNamedProfile(Setup setup, const TelnetCodec::FarEnd& far) {
  if (!far.type || setup.charsetChosen) return setup;
  std::optional<Charset> named = charsetOfNamedType(*far.type);
  if (!named) return setup;
  std::string type;
  for (char c : *far.type) type += static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
  setup.charset = *named;
  setup.colours = *named == Charset::cp437 ? ColourMode::sgr16 : TerminalRenderer::modeFor(type, "");
  setup.doorWay = *named == Charset::cp437 && type == "syncterm";
  return setup;
}

Terminal::Terminal(int inFd, int outFd, std::string_view term, std::string_view colorTerm)
    : Terminal(inFd, outFd, Setup{LinkKind::tty, TerminalRenderer::modeFor(term, colorTerm)}) {}

Terminal::Terminal(int inFd, int outFd, const Setup& setup)
    : channel_(inFd, outFd, setup.link == LinkKind::tty ? TtyLink::restoreForHangUp : nullptr, setup.telnet,
               setup.telnet && setup.askTerminal),
      link_(linkFor(inFd, outFd, setup, channel_)),
      inFd_(inFd),
      startCursor_{1, 1},
      limit_(setup.limit),
      renderer_(setup.colours, setup.charset),
      decoder_(setup.charset, setup.link == LinkKind::stdio) {
  Setup chosen = setup;
  bool named = false;
  if (setup.telnet && setup.askTerminal) {
    // The profile must be known before the first byte of the screen goes out.
    channel_.awaitFarEnd(farEndTimeout);
    std::optional<TelnetCodec::FarEnd> far = channel_.farEnd();
    named = far && far->type;
    if (far) chosen = withNamedProfile(setup, *far);
    renderer_ = TerminalRenderer(chosen.colours, chosen.charset);
    decoder_ = KeyDecoder(chosen.charset, true);
  }
  // Only questions go out here: the modes wait for a window the grid fits,
  // so that a caller who leaves at the notice finds the terminal as it was.
  std::string start;
  {
    std::lock_guard lock(mutex_);
    if (chosen.doorWay) {
      std::string unsent;  // sent with the first paint that shows the grid
      renderer_.enableDoorWay(view_, unsent);
    }
    prepareRestore();
  }
  // Code page 437: BBS software between may swallow a question, so none is
  // waited for; the screen starts at the top, as a door's does. A terminal
  // that named its type is taken at its word and asked nothing.
  if (chosen.charset == Charset::cp437 && !chosen.doorWay && !named) {
    start += KeyDecoder::ctermQuestion;
    ctermAsked_ = true;
  }
  // The answer is waited for only when something shown depends on it.
  if (link_->answers() && chosen.charset == Charset::utf8) {
    decoder_.expectCursorReport();
    start += askPosition;
    reportAwaited_ = true;
    reportDeadline_ = Clock::now() + reportTimeout;
  }
  if (!start.empty()) channel_.send(start);
}

Terminal::~Terminal() {
  std::lock_guard lock(mutex_);
  link_->handBack(restore_);
}

Position Terminal::startCursor() {
  if (reportAwaited_) {
    reportAwaited_ = false;
    waitForCursorReport();
  }
  return startCursor_;
}

// Bytes that come with the answer are keys typed meanwhile: the decoder keeps
// them, in order, and also drops the answer should it come after the wait.
void Terminal::waitForCursorReport() {
  for (;;) {
    feedDecoder();
    if (std::optional<Position> where = decoder_.cursorReport(Clock::now())) {
      startCursor_ = {std::clamp(where->row, 1, screenRows), std::clamp(where->column, 1, screenColumns)};
      return;
    }
    auto left = std::chrono::ceil<std::chrono::milliseconds>(reportDeadline_ - Clock::now());
    pollfd fd{inFd_, POLLIN, 0};
    int n = ::poll(&fd, 1, static_cast<int>(std::max<decltype(left.count())>(left.count(), 0)));
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0 || (fd.revents & POLLIN) == 0) return;  // a hang-up shows at the first key read
    channel_.receive();
  }
}

void Terminal::present(const Grid& grid, Position cursor, bool cursorVisible, RowMask changedRows) {
  std::lock_guard lock(mutex_);
  for (int r = 1; r <= screenRows; ++r) {
    if ((changedRows & rowBit(r)) == 0) continue;
    bool filled = false;
    for (int c = 1; c <= screenColumns; ++c) {
      const Cell& cell = grid.at(r, c);
      model_.at(r, c) = cell;
      filled = filled || !showsNothing(cell);
    }
    filledRows_ = filled ? filledRows_ | rowBit(r) : filledRows_ & ~rowBit(r);
  }
  modelCursor_ = cursor;
  modelCursorVisible_ = cursorVisible;
  prepareRestore();
  bool due = link_->takeRepaint();
  if (!firstPaintDone_ || due) {
    repaintWhole();
    return;
  }
  if (noticeShown_ || !link_->drawable()) return;
  out_.clear();
  renderer_.paint(view_, model_, cursor, cursorVisible, changedRows, out_);
  channel_.send(out_);
}

void Terminal::bell() {
  std::lock_guard lock(mutex_);
  if (link_->drawable()) channel_.send("\a");
}

Key Terminal::nextKey() {
  for (;;) {
    {
      std::lock_guard lock(mutex_);
      repaintIfDue();
    }
    feedDecoder();
    // While the notice shows, keys stay queued: nothing may act on a screen
    // nobody sees. Only the ways out act at once.
    if (noticeShown_) {
      holdKeysAtNotice();
    } else if (!held_.empty()) {
      Key key = held_.front();
      held_.pop_front();
      if (limit_) limit_->keyPressed(Clock::now());
      return key;
    } else if (std::optional<Key> key = decoder_.next(Clock::now())) {
      if (limit_) limit_->keyPressed(Clock::now());
      return *key;
    }
    Clock::time_point now = Clock::now();
    std::optional<Clock::time_point> until;
    if (auto limit = decoder_.waitLimit(now)) until = now + *limit;
    if (limit_) {
      // Keys that have come already are no wait: the session ends only at a real one.
      if (channel_.receive()) continue;
      limit_->check(now);
      if (std::optional<Clock::time_point> end = limit_->end(); end && (!until || *end < *until)) until = end;
    }
    int timeout = -1;
    if (until) timeout = static_cast<int>(std::chrono::ceil<std::chrono::milliseconds>(*until - now).count());
    pollfd fds[2] = {{inFd_, POLLIN, 0}, {link_->wakeFd(), POLLIN, 0}};
    int n = ::poll(fds, 2, timeout);
    if (n < 0) {
      if (errno == EINTR) continue;
      channel_.hangUp();
    }
    if ((fds[0].revents & POLLIN) != 0) {
      channel_.receive();
    } else if ((fds[0].revents & (POLLHUP | POLLERR | POLLNVAL)) != 0) {
      channel_.hangUp();
    }
  }
}

void Terminal::holdKeysAtNotice() {
  while (std::optional<Key> key = decoder_.next(Clock::now())) {
    if (key->byte == 3 || key->byte == 27) throw CallerLeft{};
    held_.push_back(*key);
  }
}

bool Terminal::takeBreak() {
  if (noticeShown_) {
    // No break for a screen nobody sees: Ctrl-C leaves here as at a key wait.
    channel_.receive();
    feedDecoder();
    holdKeysAtNotice();
    return false;
  }
  bool taken = false;
  // A bounded number of reads: a flood of typed bytes cannot hold the caller here.
  for (int reads = 0; reads < 16; ++reads) {
    bool read = channel_.receive();
    input_.clear();
    channel_.takeInput(input_);
    std::string_view bytes = input_;
    std::size_t at = taken ? std::string_view::npos : bytes.find('\x03');
    if (at != std::string_view::npos) {
      taken = true;
      decoder_.feed(bytes.substr(0, at), Clock::now());
      bytes.remove_prefix(at + 1);
    }
    if (!bytes.empty()) decoder_.feed(bytes, Clock::now());
    takeAnswers();
    if (!read) break;
  }
  return taken;
}

void Terminal::feedDecoder() {
  input_.clear();
  channel_.takeInput(input_);
  if (input_.empty()) return;
  decoder_.feed(input_, Clock::now());
  takeAnswers();
}

void Terminal::takeAnswers() {
  if (!ctermAsked_ || !decoder_.ctermAnswer(Clock::now())) return;
  ctermAsked_ = false;
  std::lock_guard lock(mutex_);
  out_.clear();
  renderer_.enableDoorWay(view_, out_);
  // Until a paint has shown the grid the mode waits for it, as auto-wrap does.
  if (!modesTaken_) return;
  // The cells drawn as look-alikes so far are drawn again as themselves.
  if (link_->drawable()) renderer_.paint(view_, model_, modelCursor_, modelCursorVisible_, 0, out_);
  prepareRestore();
  if (link_->drawable()) channel_.send(out_);
}

void Terminal::repaintIfDue() {
  bool due = link_->takeRepaint();
  if (!firstPaintDone_ || due) repaintWhole();
}

void Terminal::repaintWhole() {
  // Stopped or in the background: the take-over asks again.
  if (!link_->drawable()) return;
  firstPaintDone_ = true;
  LinkSize size = link_->size();
  if (!fits(size)) {
    showNotice(size.rows, size.columns);
    prepareRestore();
    return;
  }
  // Whatever the far end showed before, beyond 80x25 too, goes; and
  // terminals move their contents about on a resize. The modes go with every
  // whole paint: after a stop or the notice they were handed back.
  noticeShown_ = false;
  modesTaken_ = true;
  view_.forget();
  out_.assign(renderer_.doorWay() ? TerminalRenderer::doorWayOn : "");
  out_ += wrapOff;
  out_ += clearAll;
  renderer_.paint(view_, model_, modelCursor_, modelCursorVisible_, allRows, out_);
  prepareRestore();
  channel_.send(out_);
}

void Terminal::showNotice(int rows, int columns) {
  out_.clear();
  if (modesTaken_) {
    // Shrunk while the grid showed: the caller's terminal gets its own modes
    // back for as long as the notice shows.
    out_ = "\x1b[0m";
    out_ += renderer_.charset() == Charset::utf8 ? TerminalRenderer::wrapOn : renderer_.restoreModes();
    out_ += "\x1b[?25h";
    modesTaken_ = false;
  }
  if (!resizeAsked_) {
    out_ += askResize;
    resizeAsked_ = true;
  }
  noticeShown_ = true;
  view_.forget();
  std::string lines[] = {
      "Needs 80x25 - please enlarge this window (now " + std::to_string(columns) + "x" + std::to_string(rows) + ")",
      "Press Ctrl-C or Esc to leave."};
  out_ += clearAll;
  for (int i = 0; i < 2; ++i) {
    std::string& text = lines[i];
    if (columns > 0 && text.size() > static_cast<std::size_t>(columns)) text.resize(static_cast<std::size_t>(columns));
    out_ += "\x1b[" + std::to_string(i + 1) + ";1H";
    out_ += text;
  }
  channel_.send(out_);
}

void Terminal::prepareRestore() {
  std::string bytes;
  if (modesTaken_) {
    bytes = "\x1b[0m";
    bytes += renderer_.charset() == Charset::utf8 ? TerminalRenderer::wrapOn : renderer_.restoreModes();
    Position end = endPosition(filledRows_, modelCursor_);
    if (end.row > screenRows)
      bytes += "\x1b[" + std::to_string(screenRows) + ";1H\r\n";
    else
      bytes += "\x1b[" + std::to_string(end.row) + ";" + std::to_string(end.column) + "H";
    bytes += "\x1b[?25h";
  } else if (noticeShown_) {
    // Nothing was set: the prompt only goes below the notice's two lines.
    bytes = "\x1b[3;1H";
  }
  // Before the first paint nothing was sent that needs undoing.
  restore_ = bytes;
  link_->keepRestore(bytes);
}
