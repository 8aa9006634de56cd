// The program and its interpreter against files and programs that would make
// it wait forever: FIFOs and devices in place of its files, an interpreter that
// never ends, the program killed under a running interpreter, and an
// interpreter that tries to write to the terminal behind the program's back.
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>
#include <string>
#include <thread>

#include "ExpectedScreen.h"
#include "ProcessEnds.h"
#include "PtySession.h"

namespace {

const std::string title = "process test title";

/// Makes `name` in the session's folder a FIFO.
void makeFifo(const PtySession& session, const std::string& name) {
  if (::mkfifo((session.folder() / name).c_str(), 0600) != 0) throw std::runtime_error("mkfifo " + name);
}

/// Makes `name` in the session's folder a link to `target`.
void makeLink(const PtySession& session, const std::string& name, const std::string& target) {
  std::filesystem::create_symlink(target, session.folder() / name);
}

/// Writes the script `body` as the interpreter that COMSPEC names.
void useInterpreter(PtySession& session, const std::string& body) {
  session.writeFile("interp", "#!/bin/sh\n" + body);
  std::filesystem::permissions(session.folder() / "interp", std::filesystem::perms::owner_all,
                               std::filesystem::perm_options::add);
  session.setEnv("COMSPEC", (session.folder() / "interp").string());
}

/// The number a script wrote to `name` in the session's folder; 0 for none.
int numberIn(const PtySession& session, const std::string& name) {
  std::ifstream in(session.folder() / name);
  int number = 0;
  in >> number;
  return number;
}

/// Whether some row shows `text`.
bool showsSomewhere(const PtySession& session, const std::string& text) {
  for (int r = 1; r <= PtySession::rows; ++r)
    if (session.rowText(r).find(text) != std::string::npos) return true;
  return false;
}

TEST(Process, ADataFileThatIsNoRegularFileIsErrorSeventyFiveWithoutAWait) {
  struct Case {
    const char* what;
    std::function<void(const PtySession&)> prepare;
    const char* key;
  };
  const Case cases[] = {
      {"a FIFO as the newsletter", [](const PtySession& s) { makeFifo(s, "DATA5"); }, "1"},
      {"the newsletter a link to a device that never ends",
       [](const PtySession& s) { makeLink(s, "DATA5", "/dev/zero"); }, "1"},
      {"a FIFO as the application file", [](const PtySession& s) { makeFifo(s, "VORQAPP!.TXT"); }, "4"},
      {"the application file a link to a device", [](const PtySession& s) { makeLink(s, "VORQAPP!.TXT", "/dev/null"); },
       "4"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    PtySession session;
    session.writeFile("DATA0", title);
    c.prepare(session);
    session.start();
    ASSERT_TRUE(session.waitFor([&] { return menuDrawn(session); })) << session.dump();
    session.send(c.key);
    EXPECT_EQ(session.waitExit(), 1) << session.dump();
    // The key's echo and line end leave the cursor on row 11, the report's own
    // line end puts it on row 12.
    EXPECT_TRUE(reportOn(session, 12, 75)) << session.dump();
  }
}

TEST(Process, AnApplicationFifoWithAReaderIsErrorSeventyFiveAndSeesNoWriter) {
  PtySession session;
  session.writeFile("DATA0", title);
  makeFifo(session, "VORQAPP!.TXT");
  // A reader is there, so an opening for writing would succeed at once.
  int reader = ::open((session.folder() / "VORQAPP!.TXT").c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  ASSERT_GE(reader, 0);
  session.start();
  ASSERT_TRUE(session.waitFor([&] { return menuDrawn(session); })) << session.dump();
  session.send("4");
  EXPECT_EQ(session.waitExit(), 1) << session.dump();
  EXPECT_TRUE(reportOn(session, 12, 75)) << session.dump();
  char byte = 0;
  EXPECT_LE(::read(reader, &byte, 1), 0) << "a line was written to the FIFO";
  ::close(reader);
}

TEST(Process, ATitleScreenThatIsNoRegularFileGetsTheInterpretersLine) {
  struct Case {
    const char* what;
    std::function<void(const PtySession&)> prepare;
  };
  const Case cases[] = {
      {"a FIFO", [](const PtySession& s) { makeFifo(s, "DATA0"); }},
      {"a link to a device that never ends", [](const PtySession& s) { makeLink(s, "DATA0", "/dev/zero"); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    PtySession session;
    c.prepare(session);
    session.start();
    ASSERT_TRUE(session.waitFor([&] { return menuDrawn(session); })) << session.dump();
    ExpectedScreen expected(ShownCell{' ', 7, 0, false});
    expected.put({1, 1, "Not a regular file - DATA0", 7}).putMenu();
    EXPECT_TRUE(showsScreen(session, expected));
    session.send("7");
    EXPECT_EQ(session.waitExit(), 0) << session.dump();
  }
}

// Needs the terminal's break check (Terminal::takeBreak), which another
// change brings; enabled with it.
TEST(Process, CtrlCEndsAnInterpreterThatNeverEndsAndTheMenuCarriesOn) {
  struct Case {
    const char* what;
    std::string script;
  };
  const Case cases[] = {
      {"one that sleeps", "echo $$ > INTERP\nprintf endless\nexec sleep 1000\n"},
      {"one whose output never pauses", "echo $$ > INTERP\nexec yes endless\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    PtySession session;
    useInterpreter(session, c.script);
    session.start();
    ASSERT_TRUE(session.waitFor([&] { return showsSomewhere(session, "endless"); })) << session.dump();
    session.send("\x03");
    ASSERT_TRUE(session.waitFor([&] { return menuDrawn(session); })) << session.dump();
    EXPECT_TRUE(processEnds(numberIn(session, "INTERP"), PtySession::defaultDeadline));
    session.send("7");
    EXPECT_EQ(session.waitExit(), 0) << session.dump();
  }
}

TEST(Process, TheInterpreterEndsWithTheProgramHoweverItIsKilled) {
  for (int signal : {SIGKILL, SIGTERM, SIGHUP, SIGINT}) {
    SCOPED_TRACE(std::string("killed by ") + ::sigabbrev_np(signal));
    PtySession session;
    // The interpreter's parent is the program. It ignores what it can, the
    // hang-up the terminal sends when the program, its session's leader, ends.
    useInterpreter(session,
                   "trap '' HUP INT TERM\n"
                   "echo $$ > INTERP\n"
                   "echo $PPID > PROGRAM\n"
                   "printf waiting\n"
                   "while :; do sleep 1; done\n");
    session.start();
    ASSERT_TRUE(session.waitForText(1, 1, "waiting")) << session.dump();
    int program = numberIn(session, "PROGRAM");
    ASSERT_GT(program, 0);
    ASSERT_EQ(::kill(program, signal), 0);
    EXPECT_EQ(session.waitExit(), 128 + signal) << session.dump();
    EXPECT_TRUE(processEnds(numberIn(session, "INTERP"), PtySession::defaultDeadline));
  }
}

TEST(Process, NothingTheInterpreterStartsReachesTheTerminalButThroughThePipe) {
  PtySession session;
  // /dev/tty, and every descriptor it might have been handed.
  useInterpreter(session,
                 "printf LEAK 2>/dev/null >/dev/tty\n"
                 "for fd in 0 3 4 5 6 7 8 9; do printf LEAK >&$fd; done 2>/dev/null\n"
                 "printf '" +
                     title + "'\n");
  session.start();
  ASSERT_TRUE(session.waitFor([&] { return menuDrawn(session); })) << session.dump();
  EXPECT_TRUE(session.waitForText(1, 1, title)) << session.dump();
  session.send("7");
  EXPECT_EQ(session.waitExit(), 0) << session.dump();
  EXPECT_EQ(session.output().find("LEAK"), std::string::npos) << "the interpreter wrote to the terminal";
  EXPECT_FALSE(showsSomewhere(session, "LEAK"));
}

}  // namespace
