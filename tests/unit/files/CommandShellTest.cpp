// The COMSPEC lookup, the mapping of start failures, and a real interpreter
// run typed onto the screen.
#include "files/CommandShell.h"

#include <gtest/gtest.h>

#include <cerrno>

#include "support/NullDisplay.h"
#include "support/ScriptedKeys.h"
#include "support/TempFolder.h"
#include "system/ServiceError.h"

namespace {

TEST(CommandShell, FindsTheEntryNamedExactlyComspec) {
  struct Case {
    std::vector<std::string> environment;
    std::optional<std::string> path;
  };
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
    EXPECT_EQ(findComspec(c.environment), c.path) << (c.environment.empty() ? "" : c.environment[0]);
  }
}

struct ShellFixture {
  TempFolder folder;
  NullDisplay display;
  ScriptedKeys keys;
  ToneQueue tones{[] {}, std::chrono::milliseconds(0)};
  TextScreen screen{display, keys, tones};
  ConsoleDevice console{screen, tones};

  int errorOf(CommandShell& shell, std::string_view command) {
    try {
      shell.runShell(command);
    } catch (const ServiceError& e) {
      return e.number;
    }
    return 0;
  }
};

TEST(CommandShell, TypesTheInterpretersOutputFromTheCursor) {
  ShellFixture f;
  CommandShell shell(f.screen, f.console, {"COMSPEC=" + f.folder.writeInterpreter()});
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
  CommandShell shell(f.screen, f.console, {"COMSPEC=" + f.folder.writeInterpreter()});
  f.screen.locate(1, 1);
  shell.runShell("Echo it");
  EXPECT_EQ(rowText(f.screen.grid(), 1, 1, 10), "/C|Echo it");

  ShellFixture g;
  CommandShell longShell(g.screen, g.console, {"COMSPEC=" + g.folder.writeInterpreter()});
  g.screen.locate(1, 1);
  longShell.runShell(std::string(300, 'x'));
  // "/C|" and 255 x: three full rows and 18 bytes on the fourth.
  EXPECT_EQ(rowText(g.screen.grid(), 4, 1, 19), std::string(18, 'x') + " ");
}

TEST(CommandShell, SendsStandardErrorToTheScreenToo) {
  ShellFixture f;
  f.folder.write("noisy", "#!/bin/sh\nprintf out; printf err >&2\n", true);
  CommandShell shell(f.screen, f.console, {"COMSPEC=" + (f.folder.path() / "noisy").string()});
  f.screen.locate(3, 1);
  shell.runShell("Type X");
  EXPECT_EQ(rowText(f.screen.grid(), 3, 1, 6), "outerr");
}

TEST(CommandShell, IgnoresTheInterpretersResult) {
  ShellFixture f;
  f.folder.write("failing", "#!/bin/sh\nprintf 'File not found'\nexit 3\n", true);
  CommandShell shell(f.screen, f.console, {"COMSPEC=" + (f.folder.path() / "failing").string()});
  EXPECT_EQ(f.errorOf(shell, "Type DATA0"), 0);
  EXPECT_EQ(rowText(f.screen.grid(), 1, 1, 14), "File not found");
}

TEST(CommandShell, ReportsWhyTheInterpreterCannotStart) {
  ShellFixture f;
  f.folder.write("plain", "not a program", false);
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
  };
  for (const Case& c : cases) {
    CommandShell shell(f.screen, f.console, c.environment);
    EXPECT_EQ(f.errorOf(shell, "Type DATA0"), c.number) << c.environment[0];
  }
}

}  // namespace
