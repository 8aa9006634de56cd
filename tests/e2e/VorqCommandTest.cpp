// The interpreter run for real: "Type" copies a file up to its first byte 26;
// a missing file, one that is no regular file, an unknown command or bad
// arguments give one line and a failure; --help and --version as usual.
#include <sys/stat.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <regex>
#include <string>
#include <vector>

#include "PtySession.h"

namespace {

// Past the first block of the interpreter's reads, with a byte 26 after it
// and more bytes that must never show.
std::string longArt() {
  std::string art;
  for (int i = 0; i < 600; ++i) art += "\x1b[1;3" + std::to_string(i % 8) + "m\xDB\xB2\xB1\xB0";
  return art;
}

TEST(VorqCommand, TypesFilesAndReportsWhatItCannotDo) {
  struct Case {
    const char* name;
    std::vector<std::string> arguments;
    std::string stdoutWanted;
    bool succeeds;
  };
  const std::string art = longArt();
  const Case cases[] = {
      {"Type copies up to the first byte 26", {"/C", "Type ART"}, art, true},
      {"Type in any case, blanks around the name", {"/c", "  tYPE   ART  "}, art, true},
      {"a file without a byte 26 is copied whole", {"/C", "Type PLAIN.TXT"}, "plain\r\ntext", true},
      {"an empty file types nothing", {"/C", "Type EMPTY"}, "", true},
      {"the name is taken as given", {"/C", "Type art"}, "File not found - art\r\n", false},
      {"a missing file", {"/C", "Type DATA0"}, "File not found - DATA0\r\n", false},
      {"an unknown command", {"/C", "Dir"}, "Bad command or file name - Dir\r\n", false},
      {"Type without a name", {"/C", "Type"}, "Required parameter missing\r\n", false},
      {"Type with two names", {"/C", "Type ART MORE"}, "Too many parameters - MORE\r\n", false},
      {"no /C", {"Type ART"}, "vorq-command: usage: vorq-command /C \"Type NAME\"\r\n", false},
      // Each of these would block the opening or never end.
      {"a FIFO", {"/C", "Type FIFO"}, "Not a regular file - FIFO\r\n", false},
      {"a link to a device that never ends", {"/C", "Type ZERO"}, "Not a regular file - ZERO\r\n", false},
      {"a folder", {"/C", "Type FOLDER"}, "Not a regular file - FOLDER\r\n", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    PtySession session;
    session.writeFile("ART", art + "\x1a" + "after the end\r\n");
    session.writeFile("PLAIN.TXT", "plain\r\ntext");
    session.writeFile("EMPTY", "");
    ASSERT_EQ(::mkfifo((session.folder() / "FIFO").c_str(), 0600), 0);
    std::filesystem::create_symlink("/dev/zero", session.folder() / "ZERO");
    std::filesystem::create_directory(session.folder() / "FOLDER");
    session.captureStdout();
    std::vector<std::string> argv{VORQ_COMMAND_BINARY};
    argv.insert(argv.end(), c.arguments.begin(), c.arguments.end());
    session.start(argv);
    std::optional<int> exit = session.waitExit();
    ASSERT_TRUE(exit.has_value());
    EXPECT_EQ(*exit == 0, c.succeeds) << "exit code " << *exit;
    EXPECT_EQ(session.capturedStdout(), c.stdoutWanted);
  }
}

TEST(VorqCommand, HelpAndVersionGoToStandardOutputAndSucceed) {
  struct Case {
    const char* option;
    std::regex wanted;
  };
  const Case cases[] = {
      {"--help",
       std::regex("Usage: vorq-command /C \"Type NAME\"\n(.*\n)*  -V, --version  .*\n\nSee vorq-command\\(1\\).*\n")},
      {"-h",
       std::regex("Usage: vorq-command /C \"Type NAME\"\n(.*\n)*  -V, --version  .*\n\nSee vorq-command\\(1\\).*\n")},
      {"--version", std::regex("vorq-command \\(VoRQ\\) [0-9]+\\.[0-9]+\\.[0-9]+\n")},
      {"-V", std::regex("vorq-command \\(VoRQ\\) [0-9]+\\.[0-9]+\\.[0-9]+\n")},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.option);
    PtySession session;
    session.captureStdout();
    session.start({VORQ_COMMAND_BINARY, c.option});
    EXPECT_EQ(session.waitExit(), 0);
    EXPECT_TRUE(std::regex_match(session.capturedStdout(), c.wanted)) << session.capturedStdout();
  }
}

}  // namespace
