// The COMSPEC lookup, the mapping of start failures, and real interpreter
// runs typed onto the screen: where the interpreter runs, when the screen is
// painted, and the waits that end at the interpreter's exit or a Ctrl-C.
#include "files/CommandShell.h"

#include <fcntl.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cerrno>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <thread>

#include "ProcessEnds.h"
#include "support/ErrorOf.h"
#include "support/NullDisplay.h"
#include "support/ScriptedKeys.h"
#include "support/TempFolder.h"
#include "system/FileDescriptor.h"
#include "system/ServiceError.h"

namespace {

// Runs real child processes through CommandShell::runShell and checks what they leave on the text
// screen, in the key queue and in the process table. The interpreter is found through COMSPEC in
// an environment list that each test supplies. Most tests write a small shell script, start it,
// and read the screen grid once runShell has returned. Tests that must act during a run hook the
// display's paint, which tells them how far the script has come. Files in the temporary folder,
// such as GO, CHILD and ENDED, carry signals and process numbers between script and test.
TEST(CommandShell, FindsTheEntryNamedExactlyComspec) {
  struct Case {
    std::vector<std::string> environment;
    std::optional<std::string> path;
  };
  // Blanks on either side of '=' are dropped, but the name must match in full and in capitals. An
  // entry without '=' still counts as found and gives an empty path, which differs from nullopt
  // for no entry. With duplicates the first wins.
  const Case cases[] = {
      {{"PATH=/bin", "COMSPEC=/bin/cmd"}, "/bin/cmd"},
      {{"COMSPEC=   /bin/cmd"}, "/bin/cmd"},
      {{"COMSPEC =/bin/cmd"}, "/bin/cmd"},
      {{"COMSPEC"}, ""},
      {{"comspec=/bin/cmd"}, std::nullopt},
      {{"COMSPECX=/bin/cmd"}, std::nullopt},
      {{"XCOMSPEC=/bin/cmd"}, std::nullopt},
      {{"COMSPE=/bin/cmd"}, std::nullopt},
      {{}, std::nullopt},
      {{"COMSPEC=/first", "COMSPEC=/second"}, "/first"},
  };
  for (const Case& c : cases) {
    // The last but one case has an empty environment, where element 0 must not be touched.
    EXPECT_EQ(findComspec(c.environment), c.path) << (c.environment.empty() ? "" : c.environment[0]);
  }
}

/// A display that can act on each paint: a test's way of doing something
/// while the interpreter runs, at a moment the screen shows.
struct WatchedDisplay : NullDisplay {
  void present(const Grid& grid, Position cursor, bool cursorVisible, RowMask changedRows) override {
    // The base class goes first, so it has handled the paint even when the callback throws, as one
    // test makes it do.
    NullDisplay::present(grid, cursor, cursorVisible, changedRows);
    if (onPaint) onPaint(grid, cursor, cursorVisible);
  }
  std::function<void(const Grid&, Position, bool)> onPaint;
};

struct ShellFixture {
  TempFolder folder;
  WatchedDisplay display;
  ScriptedKeys keys;
  ToneQueue tones{[] {}, std::chrono::milliseconds(0)};
  TextScreen screen{display, keys, tones};
  ConsoleDevice console{screen, tones};

  /// A shell whose COMSPEC is the script `body`, written as "interp".
  CommandShell shellRunning(const std::string& body) {
    folder.write("interp", "#!/bin/sh\n" + body, true);
    return CommandShell(console, keys, {"COMSPEC=" + (folder.path() / "interp").string()});
  }
  /// The number the script wrote to `name`.
  int numberIn(const std::string& name) const { return std::stoi(folder.read(name)); }
};

// Counts the entries in Linux's list of this process's open descriptors. Reading the list takes a
// descriptor of its own, so the figure is one high each time; compare two counts rather than
// trusting one.
std::size_t openDescriptors() {
  auto entries = std::filesystem::directory_iterator("/proc/self/fd");
  return static_cast<std::size_t>(std::distance(entries, std::filesystem::directory_iterator()));
}

TEST(CommandShell, TypesTheInterpretersOutputFromTheCursor) {
  ShellFixture f;
  CommandShell shell(f.console, f.keys, {"COMSPEC=" + f.folder.writeInterpreter()});
  f.folder.write("ART", "ab\r\ncd");
  f.screen.setColour(12);
  f.screen.locate(6, 10);
  shell.runShell("Type ART");
  EXPECT_EQ(rowText(f.screen.grid(), 6, 10, 11), "ab");
  EXPECT_EQ(rowText(f.screen.grid(), 7, 1, 2), "cd");
  // TextScreen's own state is untouched by the interpreter.
  EXPECT_EQ(f.screen.cursor(), (Position{6, 10}));
  EXPECT_EQ(f.screen.attribute(), 12);
  // The next wait's paint shows the screen's own cursor again, hidden.
  f.screen.paint();
  EXPECT_FALSE(f.display.lastVisible);
  EXPECT_EQ(f.display.lastCursor, (Position{6, 10}));
}

TEST(CommandShell, PassesSlashCAndTheCommandLineCutTo255Bytes) {
  ShellFixture f;
  CommandShell shell(f.console, f.keys, {"COMSPEC=" + f.folder.writeInterpreter()});
  f.screen.locate(1, 1);
  shell.runShell("Echo it");
  EXPECT_EQ(rowText(f.screen.grid(), 1, 1, 10), "/C|Echo it");

  ShellFixture g;
  CommandShell longShell(g.console, g.keys, {"COMSPEC=" + g.folder.writeInterpreter()});
  g.screen.locate(1, 1);
  longShell.runShell(std::string(300, 'x'));
  // "/C|" and 255 x: three full rows and 18 bytes on the fourth.
  EXPECT_EQ(rowText(g.screen.grid(), 4, 1, 19), std::string(18, 'x') + " ");
}

TEST(CommandShell, SendsStandardErrorToTheScreenToo) {
  ShellFixture f;
  // Both streams have to share one pipe for "outerr" to come out in the order it was written.
  CommandShell shell = f.shellRunning("printf out; printf err >&2\n");
  f.screen.locate(3, 1);
  shell.runShell("Type X");
  EXPECT_EQ(rowText(f.screen.grid(), 3, 1, 6), "outerr");
}

TEST(CommandShell, IgnoresTheInterpretersResult) {
  ShellFixture f;
  CommandShell shell = f.shellRunning("printf 'File not found'\nexit 3\n");
  // errorOf gives 0 when nothing was thrown, so exit status 3 must not turn into an error.
  EXPECT_EQ(errorOf([&] { shell.runShell("Type DATA0"); }), 0);
  EXPECT_EQ(rowText(f.screen.grid(), 1, 1, 14), "File not found");
}

TEST(CommandShell, ReportsWhyTheInterpreterCannotStart) {
  ShellFixture f;
  f.folder.write("plain", "not a program", false);
  f.folder.write("text", "an executable that is no program", true);
  std::filesystem::create_directory(f.folder.path() / "dir");
  struct Case {
    std::vector<std::string> environment;
    int number;
  };
  const Case cases[] = {
      {{"PATH=/bin"}, 5},
      {{"COMSPEC=" + (f.folder.path() / "missing").string()}, 53},
      {{"COMSPEC=" + (f.folder.path() / "nowhere/cmd").string()}, 76},
      {{"COMSPEC=" + (f.folder.path() / "dir").string()}, 75},
      {{"COMSPEC=" + (f.folder.path() / "plain").string()}, 75},
      {{"COMSPEC=" + (f.folder.path() / "text").string()}, 51},
  };
  for (const Case& c : cases) {
    std::size_t descriptors = openDescriptors();
    CommandShell shell(f.console, f.keys, c.environment);
    EXPECT_EQ(errorOf([&] { shell.runShell("Type DATA0"); }), c.number) << c.environment[0];
    EXPECT_EQ(openDescriptors(), descriptors) << c.environment[0];
  }
}

TEST(CommandShell, RunsTheInterpreterInASessionOfItsOwnWithOnlyThePipeAndDevNull) {
  ShellFixture f;
  // A descriptor the program leaves open across exec is not handed on either.
  f.folder.write("LEAKED", "");
  // Opened without O_CLOEXEC, so it would survive exec and reach the interpreter unless the start
  // closes it.
  FileDescriptor leaked(::open((f.folder.path() / "LEAKED").c_str(), O_RDONLY));
  ASSERT_TRUE(leaked);
  // In /proc/<pid>/stat, field 1 is the process, 5 its group, 6 its session and 7 its terminal. A
  // session leader has the first three equal, and 0 in field 7 means no controlling terminal.
  // Splitting at blanks works because the script's name contains none. The final grep counts
  // descriptors that still point to LEAKED, so 0 is wanted.
  CommandShell shell = f.shellRunning(
      "set -- $(cat /proc/$$/stat)\n"
      "[ \"$1\" = \"$5\" ] && [ \"$1\" = \"$6\" ] && printf 'leads-its-session '\n"
      "[ \"$7\" = 0 ] && printf 'no-terminal '\n"
      "printf '%s ' \"$(readlink /proc/$$/fd/0)\"\n"
      "for fd in /proc/$$/fd/*; do readlink \"$fd\"; done | grep -c LEAKED\n");
  shell.runShell("Type X");
  EXPECT_EQ(rowText(f.screen.grid(), 1, 1, 41), "leads-its-session no-terminal /dev/null 0");
}

TEST(CommandShell, PaintsWhatHasArrivedWhileTheInterpreterRunsOn) {
  ShellFixture f;
  // The script goes on only once a paint has shown its first word (or after
  // five seconds, when the word would have shown by now).
  CommandShell shell = f.shellRunning(
      "printf first\n"
      "i=0; while [ ! -e GO ] && [ $i -lt 500 ]; do sleep 0.01; i=$((i+1)); done\n"
      "printf second\n");
  bool firstShownAlone = false;
  f.display.onPaint = [&](const Grid& grid, Position cursor, bool visible) {
    // Eleven columns are compared because "firstsecond" is that long. The six blanks demand a
    // paint made before the second word arrived.
    if (firstShownAlone || rowText(grid, 1, 1, 11) != "first      ") return;
    firstShownAlone = true;
    EXPECT_EQ(cursor, (Position{1, 6})) << "the cursor shows where the interpreter writes next";
    EXPECT_TRUE(visible);
    f.folder.write("GO", "");
  };
  f.screen.locate(1, 1);
  shell.runShell("Type X");
  EXPECT_TRUE(firstShownAlone);
  EXPECT_EQ(rowText(f.screen.grid(), 1, 1, 11), "firstsecond");
}

TEST(CommandShell, ACtrlCEndsTheInterpretersProcessGroupAndIsUsedUp) {
  ShellFixture f;
  CommandShell shell = f.shellRunning(
      "sleep 30 &\n"
      "echo $! > CHILD\n"
      "printf started\n"
      "wait\n"
      "printf ended\n");
  f.keys.type("q");  // typed before the run: never looked at for a break
  // Paints can repeat while "started" is on the screen, so the check for exactly one waiting key
  // lets the new keys arrive only once. The literal is split after \x03 because 'b' is a hex digit
  // and would otherwise be read as part of the escape.
  f.display.onPaint = [&](const Grid& grid, Position, bool) {
    if (rowText(grid, 1, 1, 7) == "started" && f.keys.left() == 1)
      f.keys.arrive(
          "a\x03"
          "b\x03");
  };
  shell.runShell("Type X");
  // The five blanks cover the place where "ended" would stand if the script had got past its wait.
  EXPECT_EQ(rowText(f.screen.grid(), 1, 1, 12), "started     ");
  EXPECT_EQ(f.keys.leftBytes(), "qab\x03") << "the first Ctrl-C is used up, the other keys stay in order";
  EXPECT_TRUE(processEnds(f.numberIn("CHILD"))) << "what the interpreter started ends with it";
  // TextScreen's cursor is hidden again at the next paint, as after any run.
  f.screen.paint();
  EXPECT_FALSE(f.display.lastVisible);
  EXPECT_EQ(f.display.lastCursor, (Position{1, 1}));
}

// An ignored signal stays ignored across fork and exec, so the sleep shrugs off TERM just as the
// script does. Only SIGKILL to the whole group can end both, and CHILD holds the sleep's process
// number to prove it.
TEST(CommandShell, ACtrlCKillsAnInterpreterThatIgnoresThePoliteSignal) {
  ShellFixture f;
  CommandShell shell = f.shellRunning(
      "trap '' TERM\n"
      "sleep 30 &\n"
      "echo $! > CHILD\n"
      "printf started\n"
      "wait\n"
      "printf ended\n");
  f.display.onPaint = [&](const Grid& grid, Position, bool) {
    if (rowText(grid, 1, 1, 7) == "started" && f.keys.left() == 0) f.keys.arrive("\x03");
  };
  shell.runShell("Type X");
  EXPECT_EQ(rowText(f.screen.grid(), 1, 1, 12), "started     ");
  EXPECT_TRUE(processEnds(f.numberIn("CHILD")));
}

// The background subshell inherits the pipe's write end and keeps it open for three seconds, so
// end of file comes long after the interpreter's exit. The wait has to watch the process as well
// as the pipe; otherwise "late" would follow "done" in columns 5 to 8.
TEST(CommandShell, StopsWaitingWhenTheInterpreterHasExitedThoughItsChildHoldsThePipe) {
  ShellFixture f;
  CommandShell shell = f.shellRunning(
      "(sleep 3; printf late) &\n"
      "printf done\n");
  shell.runShell("Type X");
  EXPECT_EQ(rowText(f.screen.grid(), 1, 1, 8), "done    ") << "the wait lasted until the pipe was closed";
}

// yes writes without a break, so a loop that looks at the keyboard only when the pipe is empty
// would not see the Ctrl-C. The script would then outlive the five-second timeout and create
// ENDED.
TEST(CommandShell, ACtrlCEndsAnInterpreterWhoseOutputNeverPauses) {
  ShellFixture f;
  CommandShell shell = f.shellRunning(
      "timeout 5 yes\n"
      "echo > ENDED\n");
  f.display.onPaint = [&](const Grid& grid, Position, bool) {
    bool streaming = false;
    // The stream scrolls the screen, so its 'y' is looked for in every row rather than at a fixed
    // place.
    for (int r = 1; r <= screenRows; ++r) streaming = streaming || rowText(grid, r).find('y') != std::string::npos;
    if (streaming && f.keys.left() == 0) f.keys.arrive("\x03");
  };
  shell.runShell("Type X");
  EXPECT_FALSE(std::filesystem::exists(f.folder.path() / "ENDED"))
      << "the keyboard was not looked at while output streamed";
}

// exec keeps both the process number and the ignored TERM, so CHILD names the sleep itself. The
// script waits for CHILD to have content before it prints "started"; by then the trap is set, and
// the Ctrl-C cannot come too early. The group must still get the hard signal although its leader
// is already gone.
TEST(CommandShell, ACtrlCEndsWhatIgnoresThePoliteSignalOnceTheInterpreterHasGone) {
  ShellFixture f;
  // The interpreter ends at the polite signal; the child it started does not.
  CommandShell shell = f.shellRunning(
      "sh -c 'trap \"\" TERM; echo $$ > CHILD; exec sleep 30' &\n"
      "while [ ! -s CHILD ]; do sleep 0.01; done\n"
      "printf started\n"
      "wait\n");
  f.display.onPaint = [&](const Grid& grid, Position, bool) {
    if (rowText(grid, 1, 1, 7) == "started" && f.keys.left() == 0) f.keys.arrive("\x03");
  };
  shell.runShell("Type X");
  EXPECT_TRUE(processEnds(f.numberIn("CHILD")));
}

TEST(CommandShell, AnErrorDuringTheRunEndsTheInterpreter) {
  ShellFixture f;
  CommandShell shell = f.shellRunning(
      "sleep 30 &\n"
      "echo $! > CHILD\n"
      "printf started\n"
      "wait\n"
      "echo > ENDED\n");
  // The terminal fails while the interpreter runs.
  f.display.onPaint = [&](const Grid& grid, Position, bool) {
    // Thrown from inside a paint, so it unwinds through runShell while the child is alive. The
    // group has to be ended on that way out, and the caller must still receive 72 unchanged.
    if (rowText(grid, 1, 1, 7) == "started") throw ServiceError(72, 1u);
  };
  EXPECT_EQ(errorOf([&] { shell.runShell("Type X"); }), 72);
  EXPECT_TRUE(processEnds(f.numberIn("CHILD")));
  EXPECT_FALSE(std::filesystem::exists(f.folder.path() / "ENDED")) << "the interpreter ran to its end";
}

}  // namespace
