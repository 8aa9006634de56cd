// The connection vorq chooses: the link and profile from the options and the
// environment, and with --door what the drop file names or why it is refused.
#include "vorq/Connection.h"

#include <gtest/gtest.h>

#include <sys/socket.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "support/TempFolder.h"

namespace {

/// The options of a command line.
VorqOptions optionsOf(const std::vector<std::string_view>& arguments) { return parseOptions(arguments); }

// Each row feeds connectionFor a parsed command line and a made-up environment, so the outcome
// does not depend on the terminal the tests run in. No row uses --door or --telnet, so these are
// the choices made from the options and TERM alone.
TEST(Connection, ChoosesTheLinkAndProfileFromTheOptionsAndTerm) {
  struct Case {
    const char* name;
    std::vector<std::string_view> arguments;
    // In order: the TERM value, the colour claim such as "truecolor" or "24bit", and whether the
    // program is on a terminal.
    ConnectionEnvironment environment;
    Terminal::LinkKind link;
    Charset charset;
    ColourMode colours;
    bool doorWay;
  };
  using enum Terminal::LinkKind;
  // Neighbouring rows differ in few inputs, to show which one decides. With TERM "linux" a
  // "truecolor" claim still gives sgr16, while "xterm" with the same claim gives trueColour.
  // Telling syncterm UTF-8 moves it from sgr16 with DoorWay to xterm256 without it. On --stdio
  // even an xterm gets code page 437 until --charset says otherwise.
  const std::vector<Case> cases = {
      {"a tty's xterm", {}, {"xterm-256color", "", true}, tty, Charset::utf8, ColourMode::xterm256, false},
      {"truecolor", {}, {"xterm", "truecolor", true}, tty, Charset::utf8, ColourMode::trueColour, false},
      {"the Linux console", {}, {"linux", "truecolor", true}, tty, Charset::utf8, ColourMode::sgr16, false},
      {"a BBS terminal's TERM", {}, {"ansi-bbs", "", true}, tty, Charset::cp437, ColourMode::sgr16, false},
      {"SyncTERM has DoorWay", {}, {"syncterm", "", true}, tty, Charset::cp437, ColourMode::sgr16, true},
      {"SyncTERM told UTF-8",
       {"--charset", "utf-8"},
       {"syncterm", "", true},
       tty,
       Charset::utf8,
       ColourMode::xterm256,
       false},
      {"stdio is code page 437",
       {"--stdio"},
       {"xterm", "truecolor", false},
       stdio,
       Charset::cp437,
       ColourMode::sgr16,
       false},
      {"stdio told UTF-8",
       {"--stdio", "--charset=utf-8"},
       {"xterm", "24bit", false},
       stdio,
       Charset::utf8,
       ColourMode::trueColour,
       false},
      {"a tty told code page 437",
       {"--charset", "cp437"},
       {"xterm", "truecolor", true},
       tty,
       Charset::cp437,
       ColourMode::sgr16,
       false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto reached = connectionFor(optionsOf(c.arguments), c.environment);
    // The check has to come before std::get<Connection>, which throws when the variant holds a
    // Refusal. The streamed message is evaluated only on failure, when the Refusal is the
    // alternative present.
    ASSERT_TRUE(std::holds_alternative<Connection>(reached)) << std::get<Refusal>(reached).message;
    const Connection& connection = std::get<Connection>(reached);
    EXPECT_EQ(connection.setup.link, c.link);
    EXPECT_EQ(connection.setup.charset, c.charset);
    EXPECT_EQ(connection.setup.colours, c.colours);
    EXPECT_EQ(connection.setup.doorWay, c.doorWay);
    // From here on the expectations are the same for every row: fixed size, telnet and a time
    // limit do not come from plain options, and the descriptors stay the standard ones.
    EXPECT_FALSE(connection.setup.fixedSize);
    EXPECT_FALSE(connection.setup.telnet);
    EXPECT_EQ(connection.inFd, STDIN_FILENO);
    EXPECT_EQ(connection.outFd, STDOUT_FILENO);
    EXPECT_FALSE(connection.timeLeft);
  }
}

// The environment names syncterm, which on a tty turns DoorWay on in the table above, and claims
// truecolor. Under --telnet DoorWay must stay off in both passes.
TEST(Connection, OnTelnetAsksTheTerminalAndLeavesTermAside) {
  for (bool chosen : {false, true}) {
    SCOPED_TRACE(chosen ? "--charset given" : "no --charset");
    VorqOptions options = chosen ? optionsOf({"--telnet", "--charset", "utf-8"}) : optionsOf({"--telnet"});
    auto reached = connectionFor(options, {"syncterm", "truecolor", false});
    ASSERT_TRUE(std::holds_alternative<Connection>(reached)) << std::get<Refusal>(reached).message;
    const Terminal::Setup& setup = std::get<Connection>(reached).setup;
    EXPECT_EQ(setup.link, Terminal::LinkKind::stdio);
    EXPECT_EQ(setup.charset, chosen ? Charset::utf8 : Charset::cp437);
    EXPECT_TRUE(setup.telnet);
    EXPECT_TRUE(setup.askTerminal);
    // The setup records whether the charset was asked for, since the charset value alone cannot
    // tell a default from a choice. The terminal is asked in either case.
    EXPECT_EQ(setup.charsetChosen, chosen);
    EXPECT_FALSE(setup.doorWay);  // TERM is the launcher's, not the caller's
  }
}

/// A DOOR32.SYS of comm type `comm` on `handle`, `minutes` left and emulation `emulation`.
std::string dropFile(int comm, int handle, const std::string& minutes, int emulation) {
  return std::to_string(comm) + "\r\n" + std::to_string(handle) +
         "\r\n38400\r\nClub BBS\r\n17\r\nJo Doe\r\njo\r\n20\r\n" + minutes + "\r\n" + std::to_string(emulation) +
         "\r\n3\r\n";
}

/// A connected pair of sockets, closed at the end.
class SocketPair {
 public:
  // A constructor cannot use the ASSERT_ macros, which return from the function, so a failure here
  // ends the test program.
  SocketPair() {
    if (::socketpair(AF_UNIX, SOCK_STREAM, 0, fds_) != 0) std::abort();
  }
  ~SocketPair() {
    ::close(fds_[0]);
    ::close(fds_[1]);
  }
  // A copy would close the same two descriptors a second time.
  SocketPair(const SocketPair&) = delete;
  SocketPair& operator=(const SocketPair&) = delete;
  int fd() const { return fds_[0]; }

 private:
  int fds_[2] = {-1, -1};
};

TEST(Connection, TakesTheDropFilesLinkAndTime) {
  TempFolder folder;
  // Declared before the cases because its descriptor number is written into their drop files. It
  // must stay open until the loop ends, or those rows would be refused as naming no open socket.
  SocketPair socket;
  struct Case {
    const char* name;
    std::string file;
    std::vector<std::string_view> extra;
    // Decides between tty and stdio for comm type 0 only: the telnet row sets it and still expects
    // stdio.
    bool onTerminal;
    Terminal::LinkKind link;
    bool fixedSize;
    bool telnet;
    int fd;  ///< the socket, or standard input for standard input and output
    // Empty when the caller has no limit, as the row with 99999 minutes expects.
    std::optional<std::chrono::minutes> timeLeft;
  };
  using enum Terminal::LinkKind;
  const std::vector<Case> cases = {
      {"local on pipes",
       dropFile(0, 0, "30", 1),
       {},
       false,
       stdio,
       false,
       false,
       STDIN_FILENO,
       std::chrono::minutes(30)},
      {"local on a pseudo-terminal: held at 80x25",
       dropFile(0, 0, "30", 1),
       {},
       true,
       tty,
       true,
       false,
       STDIN_FILENO,
       std::chrono::minutes(30)},
      {"telnet on its socket",
       dropFile(2, socket.fd(), "5", 1),
       {},
       true,
       stdio,
       false,
       true,
       socket.fd(),
       std::chrono::minutes(5)},
      {"a plain socket",
       dropFile(2, socket.fd(), "5", 1),
       {"--plain-socket"},
       false,
       stdio,
       false,
       false,
       socket.fd(),
       std::chrono::minutes(5)},
      {"unlimited time", dropFile(0, 0, "99999", 4), {}, false, stdio, false, false, STDIN_FILENO, std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Replaces the file of the row before. The bare name given to --door finds it because
    // TempFolder made its folder the working directory.
    folder.write("DOOR32.SYS", c.file);
    std::vector<std::string_view> arguments = {"--door", "DOOR32.SYS"};
    arguments.insert(arguments.end(), c.extra.begin(), c.extra.end());
    // TERM is the BBS's, not the caller's: the profile is code page 437 all the same.
    auto reached = connectionFor(optionsOf(arguments), {"xterm-256color", "truecolor", c.onTerminal});
    ASSERT_TRUE(std::holds_alternative<Connection>(reached)) << std::get<Refusal>(reached).message;
    const Connection& connection = std::get<Connection>(reached);
    EXPECT_EQ(connection.setup.link, c.link);
    EXPECT_EQ(connection.setup.charset, Charset::cp437);
    EXPECT_EQ(connection.setup.fixedSize, c.fixedSize);
    EXPECT_EQ(connection.setup.telnet, c.telnet);
    EXPECT_EQ(connection.inFd, c.fd);
    // A socket carries both directions on one descriptor, while standard input is paired with
    // standard output.
    EXPECT_EQ(connection.outFd, c.fd == STDIN_FILENO ? STDOUT_FILENO : c.fd);
    EXPECT_EQ(connection.timeLeft, c.timeLeft);
  }
}

TEST(Connection, RefusesADropFileItCannotServeNamingTheLine) {
  TempFolder folder;
  // A pipe end is an open descriptor that is no socket, so it tests more than 999, which is
  // expected not to be open at all.
  int pipeFds[2];
  ASSERT_EQ(::pipe(pipeFds), 0);
  struct Case {
    std::string file;
    std::string message;
  };
  const std::vector<Case> cases = {
      {dropFile(1, 1, "30", 1),
       "vorq: DOOR32.SYS: line 1: comm type 1 (a serial line) is not supported: VoRQ runs on a telnet socket (2) "
       "or on standard input and output (0)"},
      {dropFile(0, 0, "30", 0),
       "vorq: DOOR32.SYS: line 10: the caller's terminal is ASCII (emulation 0): VoRQ needs an ANSI terminal"},
      {dropFile(2, pipeFds[0], "30", 1),
       "vorq: DOOR32.SYS: line 2: descriptor " + std::to_string(pipeFds[0]) + " is not an open socket"},
      {dropFile(2, 999, "30", 1), "vorq: DOOR32.SYS: line 2: descriptor 999 is not an open socket"},
      {"2\r\n", "vorq: DOOR32.SYS: line 2: "},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.message);
    folder.write("DOOR32.SYS", c.file);
    auto reached = connectionFor(optionsOf({"--door", "DOOR32.SYS"}), {"ansi-bbs", "", false});
    ASSERT_TRUE(std::holds_alternative<Refusal>(reached));
    // Compares only the beginning, so a row may give the whole message or just the part that names
    // the file and line.
    EXPECT_TRUE(std::get<Refusal>(reached).message.starts_with(c.message)) << std::get<Refusal>(reached).message;
  }
  ::close(pipeFds[0]);
  ::close(pipeFds[1]);
  // The folder is fresh and only DOOR32.SYS was written to it, so this name cannot exist. The
  // refusal names the file, and the wording after it is left open.
  auto missing = connectionFor(optionsOf({"--door", "NONE.SYS"}), {"ansi-bbs", "", false});
  ASSERT_TRUE(std::holds_alternative<Refusal>(missing));
  EXPECT_TRUE(std::get<Refusal>(missing).message.starts_with("vorq: NONE.SYS: ")) << std::get<Refusal>(missing).message;
}

}  // namespace
