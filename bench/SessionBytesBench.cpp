// What the program sends against what ncurses sends for the same screens: a
// scripted session on the demo (start, the three newsletters paged through,
// the form with a few answers, key 6, key 7) in a pseudo-terminal with
// TERM=xterm-256color; each screen is taken when the program waits for its
// next key (or has ended), read back through libvterm, and then every settled
// screen is set cell by cell in ncurses with one refresh() each, its output
// counted on a pseudo-terminal of its own. Then the same settled screens are
// painted one after the other by the renderer in both profiles, UTF-8 with
// 256 colours and code page 437, and their bytes counted side by side.
// Run: SessionBytesBench [demo folder] [--vorq PATH] [--command PATH] [--verbose]
#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <termios.h>
#include <unistd.h>

#include <array>
#include <clocale>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <stdexcept>
#include <string>
#include <vector>

#include "BenchOptions.h"
#include "ProcessProbe.h"
#include "PtySession.h"
#include "SessionScript.h"
#include "console/Cp437.h"
#include "console/TerminalRenderer.h"

// Functions instead of ncurses' macros (move, erase, clear, ...), which would
// take over the standard library's names.
#define NCURSES_NOMACROS 1
#include <ncursesw/curses.h>

namespace {

/// One settled screen: what the terminal shows when the program waits.
struct Screen {
  std::array<ShownCell, PtySession::rows * PtySession::columns> cells;
  ScreenPosition cursor;
  bool cursorVisible = false;
};

/// One step of the script: the key sent, what it shows, the program's bytes.
struct Step {
  std::string kind;
  std::string what;
  std::size_t ourBytes = 0;
  std::size_t cursesBytes = 0;
  std::size_t utf8Replay = 0;   ///< the renderer's bytes for the screen in UTF-8
  std::size_t cp437Replay = 0;  ///< the same in code page 437
  Screen screen;
};

constexpr std::chrono::milliseconds deadline{30000};

/// Runs the script on the program and keeps every settled screen.
class ScriptedSession {
 public:
  explicit ScriptedSession(const BenchOptions& options) {
    session_.unsetEnv("COLORTERM");  // xterm's 256 colours, as ncurses gets them
    session_.setEnv("COMSPEC", options.command);
    for (const auto& entry : std::filesystem::directory_iterator(options.demo)) {
      if (!entry.is_regular_file()) continue;
      std::ifstream in(entry.path(), std::ios::binary);
      session_.writeFile(entry.path().filename().string(),
                         std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()));
    }
    session_.start({options.vorq});
    std::vector<pid_t> children = ProcessProbe::ownChildren();
    if (children.size() != 1) throw std::runtime_error("cannot tell the program's process");
    pid_ = children.front();
    take("full menu", "start");
  }

  /// Sends `key`, waits until the program waits for the next one, keeps the screen.
  void step(std::string_view key, const std::string& kind, const std::string& what) {
    switches_ = ProcessProbe::voluntarySwitches(pid_);
    session_.send(key);
    take(kind, what);
  }
  /// Sends the key that ends the program and keeps the screen it leaves.
  void end(std::string_view key, const std::string& what) {
    session_.send(key);
    if (session_.waitExit(deadline) != 0) throw std::runtime_error("the program did not end well\n" + session_.dump());
    keep("farewell", what);
  }
  std::vector<Step>& steps() { return steps_; }
  std::size_t totalBytes() const { return session_.output().size(); }

 private:
  void take(const std::string& kind, const std::string& what) {
    auto waiting = [&] { return ProcessProbe::waitsForKey(pid_) && ProcessProbe::voluntarySwitches(pid_) > switches_; };
    auto until = std::chrono::steady_clock::now() + deadline;
    while (!waiting()) {
      if (std::chrono::steady_clock::now() > until)
        throw std::runtime_error("no wait for a key after " + what + "\n" + session_.dump());
      session_.waitFor(waiting, std::chrono::milliseconds(2));
    }
    // Bytes written before the program went to sleep may still be in the
    // terminal's buffers.
    session_.waitFor([] { return false; }, std::chrono::milliseconds(10));
    keep(kind, what);
  }
  void keep(const std::string& kind, const std::string& what) {
    Step s{kind, what, session_.output().size() - counted_, 0, 0, 0, {}};
    counted_ = session_.output().size();
    for (int r = 1; r <= PtySession::rows; ++r)
      for (int c = 1; c <= PtySession::columns; ++c)
        s.screen.cells[static_cast<std::size_t>((r - 1) * PtySession::columns + c - 1)] = session_.cell(r, c);
    s.screen.cursor = session_.cursor();
    s.screen.cursorVisible = session_.cursorVisible();
    steps_.push_back(std::move(s));
  }

  PtySession session_;
  pid_t pid_ = -1;
  long switches_ = -1;
  std::size_t counted_ = 0;
  std::vector<Step> steps_;
};

void runScript(ScriptedSession& s, const std::filesystem::path& demo) {
  for (const ScriptStep& step : sessionScript(demo)) {
    if (step.ends)
      s.end(step.key, step.what);
    else
      s.step(step.key, step.kind, step.what);
  }
}

/// xterm-256 indices of the PC palette.
constexpr std::array<short, 16> xtermColour = {16, 19, 34, 37, 124, 127, 130, 248, 240, 63, 83, 87, 203, 207, 227, 231};

/// Replays screens through ncurses into a pseudo-terminal, counting its bytes.
class CursesReplay {
 public:
  CursesReplay() {
    winsize size{};
    size.ws_row = PtySession::rows;
    size.ws_col = PtySession::columns;
    int slave = -1;
    if (::openpty(&master_, &slave, nullptr, nullptr, &size) < 0) throw std::runtime_error("openpty");
    termios raw{};
    ::tcgetattr(slave, &raw);
    ::cfmakeraw(&raw);  // as the program sets it: bytes go out unchanged
    ::tcsetattr(slave, TCSANOW, &raw);
    ::fcntl(master_, F_SETFL, ::fcntl(master_, F_GETFL) | O_NONBLOCK);
    out_ = ::fdopen(slave, "w");
    in_ = ::fdopen(::dup(slave), "r");
    if (std::setlocale(LC_ALL, "C.UTF-8") == nullptr) throw std::runtime_error("no C.UTF-8 locale");
    screen_ = ::newterm("xterm-256color", out_, in_);
    if (screen_ == nullptr) throw std::runtime_error("ncurses knows no xterm-256color");
    ::set_term(screen_);
    ::raw();
    ::noecho();
    ::nonl();
    ::typeahead(-1);
    ::scrollok(stdscr, FALSE);
    ::start_color();
  }
  ~CursesReplay() {
    ::delscreen(screen_);
    std::fclose(out_);
    std::fclose(in_);
    ::close(master_);
  }
  CursesReplay(const CursesReplay&) = delete;
  CursesReplay& operator=(const CursesReplay&) = delete;

  /// Sets every cell of `screen`, then one refresh(); the bytes it sent.
  std::size_t show(const Screen& screen) {
    for (int r = 0; r < PtySession::rows; ++r) {
      for (int c = 0; c < PtySession::columns; ++c) {
        const ShownCell& cell = screen.cells[static_cast<std::size_t>(r * PtySession::columns + c)];
        wchar_t glyph[2] = {static_cast<wchar_t>(Cp437::codePoint(cell.ch)), 0};
        cchar_t cc{};
        ::setcchar(&cc, glyph, cell.blink ? A_BLINK : A_NORMAL, pairFor(cell.foreground, cell.background), nullptr);
        ::mvadd_wch(r, c, &cc);
      }
    }
    // A hidden cursor is left where it is, as the program leaves it.
    ::leaveok(stdscr, screen.cursorVisible ? FALSE : TRUE);
    if (screen.cursorVisible) ::move(screen.cursor.row - 1, screen.cursor.column - 1);
    if (cursorVisible_ != static_cast<int>(screen.cursorVisible)) {
      cursorVisible_ = screen.cursorVisible ? 1 : 0;
      ::curs_set(cursorVisible_);
    }
    ::refresh();
    return drain();
  }
  /// Ends ncurses; the bytes it sent.
  std::size_t end() {
    ::endwin();
    return drain();
  }
  /// Cells whose colour was no palette entry (shown as grey on black).
  int unmappedCells() const { return unmapped_; }

 private:
  short pairFor(int foreground, int background) {
    if (foreground < 0 || background < 0) ++unmapped_;
    if (foreground < 0) foreground = 7;
    if (background < 0) background = 0;
    int key = foreground * 16 + background;
    auto found = pairs_.find(key);
    if (found != pairs_.end()) return found->second;
    short pair = static_cast<short>(pairs_.size() + 1);
    ::init_pair(pair, xtermColour[static_cast<std::size_t>(foreground)],
                xtermColour[static_cast<std::size_t>(background)]);
    pairs_[key] = pair;
    return pair;
  }
  /// Reads what ncurses wrote until nothing more comes for 20 ms.
  std::size_t drain() {
    std::fflush(out_);
    std::size_t bytes = 0;
    char buffer[65536];
    for (;;) {
      pollfd p{master_, POLLIN, 0};
      if (::poll(&p, 1, 20) <= 0) return bytes;
      ssize_t n = ::read(master_, buffer, sizeof buffer);
      if (n > 0) bytes += static_cast<std::size_t>(n);
    }
  }

  int master_ = -1;
  FILE* out_ = nullptr;
  FILE* in_ = nullptr;
  SCREEN* screen_ = nullptr;
  std::map<int, short> pairs_;
  int cursorVisible_ = -1;
  int unmapped_ = 0;
};

/// The model's cells that show as `screen` (a colour the palette lacks as grey on black).
Grid gridOf(const Screen& screen) {
  Grid grid;
  for (int r = 1; r <= PtySession::rows; ++r) {
    for (int c = 1; c <= PtySession::columns; ++c) {
      const ShownCell& cell = screen.cells[static_cast<std::size_t>((r - 1) * PtySession::columns + c - 1)];
      int foreground = cell.foreground >= 0 ? cell.foreground : 7;
      int background = cell.background >= 0 ? cell.background & 7 : 0;
      grid.at(r, c) = Cell{cell.ch, static_cast<std::uint8_t>(foreground | background << 4 | (cell.blink ? 0x80 : 0))};
    }
  }
  return grid;
}

/// Paints every settled screen in turn with `renderer`, from a terminal that
/// shows something unknown; the bytes of each screen, its end's bytes with the last.
std::vector<std::size_t> replay(const std::vector<Step>& steps, const TerminalRenderer& renderer) {
  TerminalView view;
  std::vector<std::size_t> bytes;
  for (const Step& step : steps) {
    std::string out;
    Position cursor{step.screen.cursor.row, step.screen.cursor.column};
    renderer.paint(view, gridOf(step.screen), cursor, step.screen.cursorVisible, allRows, out);
    bytes.push_back(out.size());
  }
  bytes.back() += renderer.restoreModes().size();
  return bytes;
}

}  // namespace

int main(int argc, char** argv) {
  try {
    const BenchOptions options = BenchOptions::parse(argc, argv);
    ScriptedSession session(options);
    runScript(session, options.demo);
    std::vector<Step>& steps = session.steps();

    CursesReplay curses;
    for (std::size_t i = 0; i < steps.size(); ++i) {
      steps[i].cursesBytes = curses.show(steps[i].screen);
      if (i + 1 == steps.size()) steps[i].cursesBytes += curses.end();
    }

    const TerminalRenderer utf8(ColourMode::xterm256);
    const TerminalRenderer cp437(ColourMode::xterm256, Charset::cp437);
    std::vector<std::size_t> utf8Bytes = replay(steps, utf8);
    std::vector<std::size_t> cp437Bytes = replay(steps, cp437);
    for (std::size_t i = 0; i < steps.size(); ++i) {
      steps[i].utf8Replay = utf8Bytes[i];
      steps[i].cp437Replay = cp437Bytes[i];
    }

    std::printf("SessionBytesBench: %s on %s, TERM=xterm-256color, %zu settled screens\n", options.vorq.c_str(),
                options.demo.c_str(), steps.size());
    if (curses.unmappedCells() > 0)
      std::printf("  (%d cells showed a colour outside the palette)\n", curses.unmappedCells());
    if (options.verbose) {
      std::printf("\n  %-40s %-18s %8s %8s %8s %8s\n", "screen", "kind", "ours", "ncurses", "UTF-8", "CP437");
      for (const Step& s : steps)
        std::printf("  %-40s %-18s %8zu %8zu %8zu %8zu\n", s.what.c_str(), s.kind.c_str(), s.ourBytes, s.cursesBytes,
                    s.utf8Replay, s.cp437Replay);
    }
    struct Total {
      int screens = 0;
      std::size_t ours = 0, curses = 0, utf8 = 0, cp437 = 0;
    };
    std::map<std::string, Total> kinds;
    Total all;
    for (const Step& s : steps) {
      Total& k = kinds[s.kind];
      ++k.screens;
      k.ours += s.ourBytes;
      k.curses += s.cursesBytes;
      k.utf8 += s.utf8Replay;
      k.cp437 += s.cp437Replay;
      ++all.screens;
      all.ours += s.ourBytes;
      all.curses += s.cursesBytes;
      all.utf8 += s.utf8Replay;
      all.cp437 += s.cp437Replay;
    }
    auto row = [](const std::string& name, const Total& t) {
      std::printf("  %-20s %7d %10zu %10zu %8.2f %10.0f %10.0f\n", name.c_str(), t.screens, t.ours, t.curses,
                  static_cast<double>(t.ours) / static_cast<double>(std::max<std::size_t>(t.curses, 1)),
                  static_cast<double>(t.ours) / t.screens, static_cast<double>(t.curses) / t.screens);
    };
    std::printf("\n  %-20s %7s %10s %10s %8s %10s %10s\n", "kind of change", "screens", "our bytes", "ncurses", "ratio",
                "ours/scr", "ncurses/scr");
    for (const char* kind : {"full menu", "page turn", "key echo", "form step", "key 6 (same menu)", "farewell"})
      if (kinds.count(kind)) row(kind, kinds[kind]);
    row("whole session", all);
    if (all.ours != session.totalBytes())
      std::printf("  (the steps miss %zu bytes)\n", session.totalBytes() - all.ours);

    // The profiles on the same screens: the renderer alone, each screen painted over the one before.
    auto profileRow = [](const std::string& name, const Total& t) {
      std::printf("  %-20s %7d %10zu %10zu %8.2f\n", name.c_str(), t.screens, t.utf8, t.cp437,
                  static_cast<double>(t.cp437) / static_cast<double>(std::max<std::size_t>(t.utf8, 1)));
    };
    std::printf("\n  the same screens painted in turn by the renderer, per profile:\n");
    std::printf("  %-20s %7s %10s %10s %8s\n", "kind of change", "screens", "UTF-8", "CP437", "ratio");
    for (const char* kind : {"full menu", "page turn", "key echo", "form step", "key 6 (same menu)", "farewell"})
      if (kinds.count(kind)) profileRow(kind, kinds[kind]);
    profileRow("whole session", all);

    std::printf("\n");
    printGoal("code page 437 bytes / UTF-8 bytes, same screens",
              static_cast<double>(all.cp437) / static_cast<double>(all.utf8), 1.0);
    printGoal("session bytes / ncurses, same screens, 256 colours",
              static_cast<double>(all.ours) / static_cast<double>(all.curses), 0.70);
    return 0;
  } catch (const std::exception& error) {
    std::fprintf(stderr, "SessionBytesBench: %s\n", error.what());
    return 1;
  }
}
