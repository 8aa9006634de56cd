// vorq on the links that are no terminal: the stdio link on a pipe pair, the
// door link on a telnet socket and on standard input and output, drop files
// good and bad, hang-ups of every kind, and a peer that stops reading while a
// megabyte is pasted. Screens are compared cell for cell with the UTF-8
// terminal's run of the same keys.
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>
#include <vector>

#include "ExpectedScreen.h"
#include "LinkSession.h"
#include "PtySession.h"

namespace {

const std::string IAC = "\xff";

/// A DOOR32.SYS text of these eleven lines, CR LF ended.
std::string door32(const std::vector<std::string>& lines, const std::string& end = "\r\n") {
  std::string text;
  for (const std::string& line : lines) text += line + end;
  return text;
}

/// A good drop file for comm type `comm` and handle `handle`.
std::vector<std::string> doorLines(const std::string& comm, const std::string& handle) {
  return {comm, handle, "38400", "Club BBS", "17", "Jo Doe", "jo", "20", "546", "1", "2"};
}

std::string fileBytes(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

/// One step of a run: the key sent, and the screen state that ends it.
struct Step {
  const char* key;
  std::function<bool(const PtySession&)> reached;
};

/// Runs the same steps on the UTF-8 terminal and on `link`, and expects each
/// state reached to show the same cells on both.
void expectSameScreens(PtySession& terminal, LinkSession& link, const std::vector<Step>& steps) {
  for (const Step& step : steps) {
    SCOPED_TRACE(std::string("after key '") + step.key + "'");
    if (*step.key) {
      terminal.send(step.key);
      ASSERT_TRUE(link.send(step.key));
    }
    // Both are read side by side until both show the state, and the same cells.
    bool same = false;
    auto end = std::chrono::steady_clock::now() + PtySession::defaultDeadline;
    while (!same && std::chrono::steady_clock::now() < end) {
      terminal.waitFor([] { return false; }, std::chrono::milliseconds(5));
      link.pumpOnce();
      same = step.reached(terminal) && step.reached(link.screen()) &&
             showsScreen(link.screen(), ExpectedScreen::asShown(terminal));
    }
    ASSERT_TRUE(same) << "terminal:\n"
                      << terminal.dump() << "link:\n"
                      << link.screen().dump() << showsScreen(link.screen(), ExpectedScreen::asShown(terminal));
  }
}

const std::vector<Step> demoSteps = {
    {"", [](const PtySession& s) { return menuDrawn(s); }},
    {"6", [](const PtySession& s) { return redrawnAfterSix(s) && menuDrawn(s); }},
    {"1",
     [](const PtySession& s) {
       return s.cell(23, 21) == ShownCell{'R', 14, 0, false};
     }},
};

TEST(Links, TheStdioLinkInCodePage437ShowsTheTerminalsScreensCellForCell) {
  struct Case {
    const char* name;
    bool ctermAnswers;  // DoorWay mode goes on
    std::vector<std::string> arguments;
  };
  const Case cases[] = {
      {"CTerm, DoorWay mode", true, {"--stdio"}},
      {"another BBS terminal", false, {"--stdio"}},
      {"code page 437 named", false, {"--stdio", "--charset", "cp437"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    PtySession terminal;
    terminal.copyDemoFiles();
    terminal.start();
    LinkSession link(LinkSession::Wire::pipes, {.telnet = false, .cp437 = true, .answerCterm = c.ctermAnswers});
    link.screen().copyDemoFiles();
    link.start(c.arguments);
    ASSERT_NO_FATAL_FAILURE(expectSameScreens(terminal, link, demoSteps));
    EXPECT_EQ(link.output().find("\x1b[6n"), std::string::npos) << "no cursor question on the stdio link";
    EXPECT_EQ(link.output().find("\x1b[=255h") != std::string::npos, c.ctermAnswers);
    for (const char* colours : {"38;5;", "48;5;", "38;2;", "48;2;"})
      EXPECT_EQ(link.output().find(colours), std::string::npos) << "only the 16 SGR colours";
  }
}

TEST(Links, TheStdioLinkInUtf8IsTheTerminalsBytesWithoutTheQuestion) {
  PtySession terminal;
  terminal.copyDemoFiles();
  terminal.start();
  LinkSession link(LinkSession::Wire::socket, {.telnet = false, .cp437 = false});
  link.setEnv("COLORTERM", "truecolor");
  link.screen().copyDemoFiles();
  link.start({"--stdio", "--charset", "utf-8"});
  ASSERT_NO_FATAL_FAILURE(expectSameScreens(terminal, link, {demoSteps[0], demoSteps[1]}));
  ASSERT_TRUE(link.send("7"));
  EXPECT_EQ(link.waitExit(), 0);
  // The end hands the far end back: plain colours, wrap on, the cursor shown.
  EXPECT_TRUE(link.output().ends_with("\x1b[?25h")) << link.output().substr(link.output().size() - 40);
  EXPECT_NE(link.output().rfind("\x1b[0m\x1b[?7h"), std::string::npos);
}

TEST(Links, TheTelnetSocketOfADropFileSpeaksTelnetBothWays) {
  LinkSession link(LinkSession::Wire::socket, {.telnet = true, .cp437 = true, .answerCterm = true});
  link.screen().writeFile("DATA0", "");
  link.screen().writeFile("door32.sys", door32(doorLines("2", "5")));
  link.start({"--door", "DOOR32.SYS"}, 5);

  // The door's offers first; the caller's answers split across writes, and a
  // request the door refuses.
  ASSERT_TRUE(link.waitFor([&] { return link.telnetCommands().size() >= 5; })) << link.errors();
  const std::string offers[] = {IAC + "\xfb\x01", IAC + "\xfb\x03", IAC + "\xfb" + '\0', IAC + "\xfd" + '\0',
                                IAC + "\xfd\x03"};
  for (std::size_t i = 0; i < 5; ++i) EXPECT_EQ(link.telnetCommands()[i], offers[i]) << "offer " << i;
  const std::string answers[] = {IAC, "\xfd\x01" + IAC + "\xfd", "\x03" + IAC + "\xfb", std::string(1, '\0'),
                                 IAC + "\xfb\x18"};
  for (const std::string& piece : answers) ASSERT_TRUE(link.send(piece));
  ASSERT_TRUE(link.waitFor([&] { return link.telnetCommands().size() >= 6; }));
  EXPECT_EQ(link.telnetCommands()[5], IAC + "\xfe\x18") << "terminal type refused";

  ASSERT_TRUE(link.waitForText(10, 52, "Your Choice [")) << link.screen().dump();
  ASSERT_TRUE(link.send("4"));
  // A handle with a 255 in it, IAC IAC split across two writes, ended by CR NUL.
  ASSERT_TRUE(link.waitForText(2, 1, " Handle [\xA8? ")) << link.screen().dump();
  for (std::string piece : {std::string("A\xff"),
                            std::string("\xff"
                                        "B\r"),
                            std::string(1, '\0')})
    ASSERT_TRUE(link.send(piece));
  // The name ended by CR LF, a command in the middle of it.
  ASSERT_TRUE(link.waitForText(3, 1, " Name   [\xA8? ")) << link.screen().dump();
  ASSERT_TRUE(link.send("Ann" + IAC + "\xf1" + " Lee\r\n"));
  ASSERT_TRUE(link.waitForText(5, 1, " Phone [\xA8? ")) << link.screen().dump();
  ASSERT_TRUE(link.send("555\r"));
  ASSERT_TRUE(link.waitForText(5, 40, "Age [  ] ")) << link.screen().dump();
  ASSERT_TRUE(link.send("25"));
  for (int row : {8, 9, 10}) {
    ASSERT_TRUE(link.waitForText(row, 4, std::to_string(row - 7) + " [\xA8? ")) << link.screen().dump();
    ASSERT_TRUE(link.send("x\r"));
  }
  ASSERT_TRUE(link.waitForText(12, 2, "Are you a Hacker? [Y/N] ")) << link.screen().dump();
  ASSERT_TRUE(link.send("YNNYYNYN"));
  ASSERT_TRUE(link.waitForText(10, 52, "Your Choice [")) << link.screen().dump();
  ASSERT_TRUE(link.send("7"));
  EXPECT_EQ(link.waitExit(), 0) << link.errors();

  EXPECT_TRUE(fileBytes(link.screen().folder() / "VORQAPP!.TXT")
                  .starts_with("A\xff"
                               "B\r\nAnn Lee\r\n555\r\n25\r\n"))
      << fileBytes(link.screen().folder() / "VORQAPP!.TXT");
  // Every 255 the door sent began a command: none was data left undoubled.
  for (const std::string& command : link.telnetCommands()) {
    ASSERT_EQ(command.size(), 3u);
    EXPECT_GE(static_cast<unsigned char>(command[1]), 0xFB);
  }
}

TEST(Links, APlainSocketAndAStdioDoorCarryBytesAsTheyAre) {
  struct Case {
    const char* name;
    LinkSession::Wire wire;
    std::vector<std::string> lines;
    std::vector<std::string> arguments;
    int socketFd;
  };
  const Case cases[] = {
      {"--plain-socket", LinkSession::Wire::socket, doorLines("2", "6"), {"--door", "DOOR32.SYS", "--plain-socket"}, 6},
      {"comm type 0 on pipes", LinkSession::Wire::pipes, doorLines("0", "0"), {"--door", "DOOR32.SYS"}, -1},
      {"telnet with handle 0 on pipes", LinkSession::Wire::pipes, doorLines("2", "0"), {"--door", "DOOR32.SYS"}, -1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    LinkSession link(c.wire, {.telnet = false, .cp437 = true});
    link.screen().writeFile("DATA0", "");
    link.screen().writeFile("DOOR32.SYS", door32(c.lines, "\n"));
    link.start(c.arguments, c.socketFd);
    ASSERT_TRUE(link.waitForText(10, 52, "Your Choice [")) << link.screen().dump() << link.errors();
    EXPECT_EQ(link.output().find('\xff'), std::string::npos) << "no telnet offer";
    ASSERT_TRUE(link.send("7"));
    EXPECT_EQ(link.waitExit(), 0) << link.errors();
  }
}

TEST(Links, TheLinkOptionsRefuseWhatCannotBeRunWithStatusTwo) {
  struct Case {
    std::vector<std::string> arguments;
    std::string message;
  };
  const Case cases[] = {
      {{"--charset", "latin1"}, "unknown charset 'latin1' (cp437 or utf-8)"},
      {{"--charset"}, "option '--charset' needs a value"},
      {{"--door"}, "option '--door' needs a value"},
      {{"--door="}, "option '--door' needs a file name"},
      {{"--stdio", "--door", "DOOR32.SYS"}, "--stdio and --door cannot be used together"},
      {{"--stdio", "--plain-socket"}, "--plain-socket needs --door"},
      {{"--idle-limit", "0"}, "idle limit '0' is no number of minutes from 1 to 1440"},
      {{"--idle-limit=1441"}, "idle limit '1441' is no number of minutes from 1 to 1440"},
      {{"--idle-limit", "-5"}, "idle limit '-5' is no number of minutes from 1 to 1440"},
      {{"--charset=cp437", "--stdio", "extra"}, "unexpected argument 'extra'"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.arguments.front());
    LinkSession link(LinkSession::Wire::pipes, {});
    link.start(c.arguments);
    EXPECT_EQ(link.waitExit(), 2);
    EXPECT_TRUE(link.errors().starts_with("vorq: " + c.message + "\nUsage: vorq")) << link.errors();
    EXPECT_EQ(link.output(), "");
  }
}

TEST(Links, ADoorOnAPseudoTerminalTakesItRawAsAnEightyByTwentyFiveScreen) {
  // A BBS's pseudo-terminal of 24 rows, and a TERM that says nothing.
  PtySession session(24, 80);
  session.writeFile("DATA0", "");
  session.writeFile("DOOR32.SYS", door32(doorLines("0", "0")));
  session.setEnv("TERM", "dumb");
  session.start({VORQ_BINARY, "--door", "DOOR32.SYS"});
  ASSERT_TRUE(session.waitForText(10, 52, "Your Choice [")) << session.dump();
  EXPECT_EQ(session.output().find("Needs 80x25"), std::string::npos) << "no notice for the BBS's size";
  EXPECT_EQ(session.output().find("\x1b[6n"), std::string::npos) << "no cursor question";
  session.send("7");  // one key, no Enter: raw mode
  EXPECT_EQ(session.waitExit(), 0) << session.dump();
  EXPECT_EQ(termiosDifference(session.settingsBefore(), session.settingsNow()), "");
}

TEST(Links, ABadDropFileIsRefusedByNameAndLineBeforeAnythingIsDrawn) {
  struct Case {
    const char* name;
    std::string file;     // written as DOOR32.SYS, unless empty
    std::string message;  // after "vorq: DOOR32.SYS: "
  };
  std::vector<std::string> tenLines = doorLines("0", "0");
  tenLines.pop_back();
  auto with = [](int line, const std::string& text) {
    std::vector<std::string> lines = doorLines("2", "9");
    lines[static_cast<std::size_t>(line - 1)] = text;
    return door32(lines);
  };
  const Case cases[] = {
      {"missing lines", door32(tenLines), "line 11: node number is missing: the file ends after line 10 of 11"},
      {"number out of range", with(8, "99999"), "line 8: security level '99999' is out of range (0 to 65535)"},
      {"handle not an open socket", door32(doorLines("2", "9")), "line 2: descriptor 9 is not an open socket"},
      {"handle a file, not a socket", door32(doorLines("2", "2")), "line 2: descriptor 2 is not an open socket"},
      {"unknown comm type", with(1, "5"), "line 1: comm type '5' is unknown (0 local, 1 serial, 2 telnet)"},
      {"serial", with(1, "1"),
       "line 1: comm type 1 (a serial line) is not supported: VoRQ runs on a telnet socket (2) or on standard "
       "input and output (0)"},
      {"unknown emulation", with(10, "9"),
       "line 10: emulation '9' is unknown (0 ASCII, 1 ANSI, 2 Avatar, 3 RIP, 4 MaxGfx)"},
      {"ASCII emulation", with(10, "0"),
       "line 10: the caller's terminal is ASCII (emulation 0): VoRQ needs an ANSI terminal"},
      {"a 1 MB file", std::string(1 << 20, '0'), "is 1048576 bytes long, more than a drop file's 16384"},
      {"a directory", "", "is a folder, not a drop file"},
      {"a FIFO", "", "is not a regular file (a FIFO or a device?)"},
      {"a missing file", "", "there is no such file"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    LinkSession link(LinkSession::Wire::pipes, {});
    link.screen().writeFile("DATA0", "");
    std::filesystem::path path = link.screen().folder() / "DOOR32.SYS";
    if (!c.file.empty()) link.screen().writeFile("DOOR32.SYS", c.file);
    if (std::string(c.name) == "a directory") std::filesystem::create_directory(path);
    if (std::string(c.name) == "a FIFO") {
      ASSERT_EQ(::mkfifo(path.c_str(), 0600), 0);
    }
    link.start({"--door", "DOOR32.SYS"});
    EXPECT_EQ(link.waitExit(), 1);
    EXPECT_EQ(link.errors(), "vorq: DOOR32.SYS: " + c.message + "\n");
    EXPECT_EQ(link.output(), "") << "nothing drawn";
  }
}

TEST(Links, AHangUpOfAnyKindEndsTheProgramAsSighupDoes) {
  struct Case {
    const char* name;
    LinkSession::Wire wire;
    std::function<void(LinkSession&)> hangUp;
  };
  const Case cases[] = {
      {"end of input on a pipe", LinkSession::Wire::pipes, [](LinkSession& l) { l.closeInput(); }},
      {"end of input on a socket", LinkSession::Wire::socket, [](LinkSession& l) { l.closeInput(); }},
      {"SIGHUP", LinkSession::Wire::pipes, [](LinkSession& l) { l.signal(SIGHUP); }},
      {"a reader gone, then a paint (EPIPE)", LinkSession::Wire::pipes,
       [](LinkSession& l) {
         l.closeOutput();
         l.send("6");
       }},
      {"a peer gone, then a paint (ECONNRESET or EPIPE)", LinkSession::Wire::socket,
       [](LinkSession& l) {
         l.closeOutput();
         l.send("6");
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    LinkSession link(c.wire, {});
    link.screen().writeFile("DATA0", "");
    link.start({"--stdio"});
    ASSERT_TRUE(link.waitForText(10, 52, "Your Choice [")) << link.screen().dump() << link.errors();
    c.hangUp(link);
    EXPECT_EQ(link.waitExit(), 128 + SIGHUP);
  }
}

TEST(Links, APeerThatReadsNothingCannotWedgeAPasteOfAMegabyte) {
  LinkSession link(LinkSession::Wire::pipes, {});
  link.screen().writeFile("DATA0", std::string(2000, '\xb0'));
  link.start({"--stdio"});
  ASSERT_TRUE(link.waitForText(10, 52, "Your Choice [")) << link.screen().dump();
  // Redraws nobody reads fill the pipe until vorq's writes wait; the paste
  // (keys the menu passes over) must still go in meanwhile.
  link.reading(false);
  ASSERT_TRUE(link.send(std::string(100, '6')));
  EXPECT_TRUE(link.send(std::string(1 << 20, 'x'))) << "the paste stuck";
  link.reading(true);
  ASSERT_TRUE(link.send("7"));
  EXPECT_EQ(link.waitExit(), 0) << link.errors();
  EXPECT_TRUE(link.screen().rowText(14).starts_with(std::string(25, '\xc4') + "[ VoRQ NewsLetter ]"))
      << link.screen().dump();
}

}  // namespace

namespace {

/// Runs `arguments` on a pipe pair until the session's limit of one minute
/// ends it, and expects the farewell with the notice below it.
void expectEndedByTheClock(const std::vector<std::string>& arguments, int status, const std::string& notice) {
  LinkSession link(LinkSession::Wire::pipes, {});
  link.screen().writeFile("DATA0", "");
  link.screen().writeFile("DOOR32.SYS", door32({"0", "0", "0", "BBS", "1", "A", "a", "10", "1", "1", "1"}));
  link.start(arguments);
  ASSERT_TRUE(link.waitForText(10, 52, "Your Choice [")) << link.screen().dump() << link.errors();
  // A minute is the shortest limit there is; the wait's deadline is only a test failure's.
  EXPECT_EQ(link.waitExit(std::chrono::minutes(3)), status) << link.errors();
  EXPECT_EQ(link.screen().rowText(14), std::string(25, '\xc4') + "[ VoRQ NewsLetter ]" + std::string(36, '\xc4'))
      << link.screen().dump();
  EXPECT_EQ(link.screen().textAt(16, 1, static_cast<int>(notice.size())), notice) << link.screen().dump();
}

TEST(Links, TheCallersTimeRunningOutEndsTheDoorThroughTheFarewell) {
  expectEndedByTheClock({"--door", "DOOR32.SYS"}, 3, "Your time for today is up: back to the BBS.");
}

TEST(Links, TheIdleLimitEndsTheSessionThroughTheFarewell) {
  expectEndedByTheClock({"--stdio", "--idle-limit", "1"}, 4, "No key for too long: the session ends here.");
}

}  // namespace

// A signal that ends the program hands the far end back as the tty link
// does: wrap on again, and DoorWay mode off where CTerm's answer turned it on.
TEST(Links, ASignalThatEndsTheProgramHandsTheFarEndBack) {
  struct Case {
    const char* name;
    LinkSession::Wire wire;
    LinkSession::Decoding decoding;
    std::vector<std::string> arguments;
    int socketFd;
    bool doorWay;
  };
  const Case cases[] = {
      {"stdio, code page 437, CTerm",
       LinkSession::Wire::pipes,
       {.cp437 = true, .answerCterm = true},
       {"--stdio"},
       -1,
       true},
      {"stdio, UTF-8", LinkSession::Wire::pipes, {}, {"--stdio", "--charset", "utf-8"}, -1, false},
      {"telnet socket, CTerm",
       LinkSession::Wire::socket,
       {.telnet = true, .cp437 = true, .answerCterm = true},
       {"--door", "DOOR32.SYS"},
       5,
       true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    LinkSession link(c.wire, c.decoding);
    link.screen().writeFile("DATA0", "");
    link.screen().writeFile("DOOR32.SYS", door32(doorLines("2", "5")));
    link.start(c.arguments, c.socketFd);
    ASSERT_TRUE(link.waitForText(10, 52, "Your Choice [")) << link.screen().dump() << link.errors();
    if (c.doorWay) {
      ASSERT_TRUE(link.waitFor([&] { return link.output().find("\x1b[=255h") != std::string::npos; }))
          << "DoorWay mode never went on";
    }
    std::size_t before = link.output().size();
    link.signal(SIGTERM);
    EXPECT_EQ(link.waitExit(), 128 + SIGTERM) << link.errors();
    std::string atEnd = link.output().substr(before);
    EXPECT_NE(atEnd.find("\x1b[?7h"), std::string::npos) << testing::PrintToString(atEnd);
    EXPECT_EQ(atEnd.find("\x1b[=255l") != std::string::npos, c.doorWay) << testing::PrintToString(atEnd);
  }
}

// A caller's Enter is one key on every link whatever the relay leaves of it:
// CR, telnet's CR NUL and CR LF, and CR LF cut between two reads. In the form
// a second key would land in the next field; in the viewer it would turn a
// second page. A lone LF stays a key of its own: it turns one page.
TEST(Links, EveryLinkTakesTheCallersEnterAsOneKey) {
  struct Link {
    const char* name;
    LinkSession::Wire wire;
    LinkSession::Decoding decoding;
    std::vector<std::string> arguments;
    int socketFd;
  };
  const Link links[] = {
      {"--stdio", LinkSession::Wire::pipes, {.cp437 = true}, {"--stdio"}, -1},
      {"--stdio in UTF-8, as the web door runs it",
       LinkSession::Wire::pipes,
       {.cp437 = false},
       {"--stdio", "--charset", "utf-8"},
       -1},
      {"--plain-socket", LinkSession::Wire::socket, {.cp437 = true}, {"--door", "DOOR32.SYS", "--plain-socket"}, 6},
      {"the drop file's telnet socket",
       LinkSession::Wire::socket,
       {.telnet = true, .cp437 = true},
       {"--door", "DOOR32.SYS"},
       6},
      {"--telnet", LinkSession::Wire::socket, {.telnet = true, .cp437 = true}, {"--telnet"}, -1},
  };
  struct Enter {
    const char* name;
    std::string first;   // sent with the text
    std::string second;  // sent once the next prompt shows: a second read
  };
  const Enter enters[] = {
      {"CR", "\r", ""},
      {"CR LF", "\r\n", ""},
      {"CR NUL", std::string("\r\0", 2), ""},
      {"CR, then LF in another read", "\r", "\n"},
  };
  // Three pages, each named on its first row.
  std::string newsletter = "Ada Tester\r\n\"Enter, Vol. 1\"\r\nnever shown\r\n3\r\n";
  for (const char* page : {"page one", "page two", "page three"}) {
    newsletter += std::string(page) + "\r\n";
    for (int line = 2; line <= 15; ++line) newsletter += "\r\n";
  }
  auto startOn = [&](LinkSession& session, const Link& link) {
    session.screen().copyDemoFiles();
    session.screen().writeFile("DATA5", newsletter);
    session.screen().writeFile("DOOR32.SYS", door32(doorLines("2", "6")));
    session.start(link.arguments, link.socketFd);
    // A terminal that names no type and no size: nothing is waited for.
    if (link.arguments.front() == "--telnet") {
      session.send(IAC + "\xfc\x18" + IAC + "\xfc\x1f");
    }
  };
  for (const Link& link : links) {
    for (const Enter& enter : enters) {
      SCOPED_TRACE(std::string(link.name) + ", Enter as " + enter.name);
      LinkSession session(link.wire, link.decoding);
      startOn(session, link);
      ASSERT_TRUE(session.waitForText(10, 52, "Your Choice [")) << session.screen().dump() << session.errors();
      ASSERT_TRUE(session.send("4"));
      // Each answer, its Enter, and the prompt that shows next.
      struct Answer {
        const char* text;
        int row, column;
        std::string next;
        bool enter;
      };
      const Answer answers[] = {
          {"", 2, 1, " Handle [\xA8? ", false},      {"Ann", 3, 1, " Name   [\xA8? ", true},
          {"Ann Lee", 5, 1, " Phone [\xA8? ", true}, {"555", 5, 40, "Age [  ] ", true},
          {"25", 8, 4, "1 [\xA8? ", false},          {"r1", 9, 4, "2 [\xA8? ", true},
          {"r2", 10, 4, "3 [\xA8? ", true},          {"r3", 12, 2, "Are you a Hacker? [Y/N] ", true},
      };
      for (const Answer& answer : answers) {
        ASSERT_TRUE(session.send(answer.text + (answer.enter ? enter.first : "")));
        ASSERT_TRUE(session.waitForText(answer.row, answer.column, answer.next)) << session.screen().dump();
        if (answer.enter && !enter.second.empty()) {
          ASSERT_TRUE(session.send(enter.second));
        }
      }
      ASSERT_TRUE(session.send("YNNYYNYN"));
      ASSERT_TRUE(session.waitForText(10, 52, "Your Choice [")) << session.screen().dump();
      EXPECT_TRUE(fileBytes(session.screen().folder() / "VORQAPP!.TXT")
                      .starts_with("Ann\r\nAnn Lee\r\n555\r\n25\r\nr1\r\nr2\r\nr3\r\nY\r\nN\r\nN\r\nY\r\n"))
          << fileBytes(session.screen().folder() / "VORQAPP!.TXT");

      // One Enter, one page: after it any key shows the third page, not the menu.
      ASSERT_TRUE(session.send("1"));
      ASSERT_TRUE(session.waitForText(5, 2, "page one")) << session.screen().dump();
      ASSERT_TRUE(session.send(enter.first));
      ASSERT_TRUE(session.waitForText(5, 2, "page two")) << session.screen().dump();
      ASSERT_TRUE(session.send(enter.second + "x"));
      ASSERT_TRUE(session.waitForText(5, 2, "page three")) << session.screen().dump();
      ASSERT_TRUE(session.send("x"));
      ASSERT_TRUE(session.waitForText(10, 52, "Your Choice [")) << session.screen().dump();
      ASSERT_TRUE(session.send("7"));
      EXPECT_EQ(session.waitExit(), 0) << session.errors();
    }
    SCOPED_TRACE(std::string(link.name) + ", a lone LF");
    LinkSession session(link.wire, link.decoding);
    startOn(session, link);
    ASSERT_TRUE(session.waitForText(10, 52, "Your Choice [")) << session.screen().dump() << session.errors();
    ASSERT_TRUE(session.send("1"));
    ASSERT_TRUE(session.waitForText(5, 2, "page one")) << session.screen().dump();
    ASSERT_TRUE(session.send("\n"));
    ASSERT_TRUE(session.waitForText(5, 2, "page two")) << session.screen().dump();
    ASSERT_TRUE(session.send("\n"));
    ASSERT_TRUE(session.waitForText(5, 2, "page three")) << session.screen().dump();
    ASSERT_TRUE(session.send("7"));
    ASSERT_TRUE(session.send("\n"));
    ASSERT_TRUE(session.waitForText(10, 52, "Your Choice [")) << session.screen().dump();
    ASSERT_TRUE(session.send("7"));
    EXPECT_EQ(session.waitExit(), 0) << session.errors();
  }
}
