// The installed programs as a user who installed the package meets them:
// vorq-demo plays the installed demo from a copy in the user's data folder.
// VORQ_INSTALLED_PREFIX names the install (DESTDIR and prefix together).
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "ExpectedScreen.h"
#include "PtySession.h"

namespace fs = std::filesystem;

namespace {

const char* const demoFiles[] = {"DATA0", "DATA3", "DATA5", "DATA6", "DATA7"};

// A cell of the demo's title art: only the typing of DATA0 puts it there.
const ShownText titleArt{10, 15, "N e w s L e t t e r", 14};

std::string contents(const fs::path& file) {
  std::ifstream in(file, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

class InstalledTest : public ::testing::Test {
 protected:
  fs::path prefix;
  PtySession session;

  void SetUp() override {
    const char* named = std::getenv("VORQ_INSTALLED_PREFIX");
    ASSERT_TRUE(named && *named) << "VORQ_INSTALLED_PREFIX must name an install, e.g. $DESTDIR/usr";
    prefix = named;
    ASSERT_TRUE(fs::is_regular_file(prefix / "bin/vorq-demo")) << prefix << " holds no bin/vorq-demo";
    // What a user's login gives: no COMSPEC, a PATH without the build, a home of its own.
    session.unsetEnv("COMSPEC");
    session.setEnv("PATH", "/usr/bin:/bin");
    session.setEnv("HOME", (session.folder() / "home").string());
    fs::create_directory(session.folder() / "home");
  }

  fs::path installedDemo() const { return prefix / "share/vorq/demo"; }

  /// Starts `launcher` and waits for the demo's menu over its title art.
  void startDemo(const fs::path& launcher) {
    session.start({launcher.string()});
    ASSERT_TRUE(session.waitFor([&] { return menuDrawn(session); })) << session.dump();
    EXPECT_TRUE(shows(session, titleArt));
    for (const ShownText& text : menuTexts()) EXPECT_TRUE(shows(session, text));
  }

  void leave() {
    session.send("7");
    EXPECT_EQ(session.waitExit(), 0) << session.dump();
  }
};

TEST_F(InstalledTest, DemoStartsFromAFreshCopyInTheUsersDataFolder) {
  ASSERT_NO_FATAL_FAILURE(startDemo(prefix / "bin/vorq-demo"));
  leave();

  const fs::path copy = session.folder() / "home/.local/share/vorq/demo";
  for (const char* name : demoFiles) {
    SCOPED_TRACE(name);
    ASSERT_TRUE(fs::is_regular_file(copy / name));
    EXPECT_EQ(contents(copy / name), contents(installedDemo() / name));
  }
}

TEST_F(InstalledTest, DemoKeepsTheFilesOfAnEarlierCopyAndAddsTheMissingOnes) {
  // XDG_DATA_HOME wins over HOME; the launcher is reached through a link, as
  // from a folder on the PATH.
  const fs::path copy = session.folder() / "data/vorq/demo";
  session.setEnv("XDG_DATA_HOME", (session.folder() / "data").string());
  fs::create_directories(copy);
  std::string ownIssue = "Crimson Byte\r\nOur Own Issue\r\nextra\r\n1\r\n";
  for (int line = 1; line <= 15; ++line) ownIssue += "own line " + std::to_string(line) + "\r\n";
  { std::ofstream(copy / "DATA5", std::ios::binary) << ownIssue; }
  fs::create_symlink(prefix / "bin/vorq-demo", session.folder() / "vorq-demo");

  ASSERT_NO_FATAL_FAILURE(startDemo(session.folder() / "vorq-demo"));
  session.send("1");
  ASSERT_TRUE(session.waitFor([&] { return pagesShown(session) == 1; })) << session.dump();
  EXPECT_TRUE(shows(session, {2, 52, "Our Own Issue", 8}));
  EXPECT_TRUE(shows(session, {19, 1, "own line 15", 11}));
  session.send("\r");
  ASSERT_TRUE(session.waitFor([&] { return menuDrawn(session); })) << session.dump();
  leave();

  EXPECT_EQ(contents(copy / "DATA5"), ownIssue);
  for (const char* name : {"DATA0", "DATA3", "DATA6", "DATA7"})
    EXPECT_EQ(contents(copy / name), contents(installedDemo() / name)) << name;
  EXPECT_FALSE(fs::exists(session.folder() / "home/.local")) << "the copy went to HOME despite XDG_DATA_HOME";
}

TEST_F(InstalledTest, DemoAnswersHelpAndVersionAndRefusesOtherArguments) {
  struct Case {
    std::string argument;
    int exitCode;
    bool toStdout;                    // where the answer goes; the other stream stays empty
    std::vector<std::string> pieces;  // what the answer holds
  };
  const std::vector<Case> cases = {
      {"--help", 0, true, {"Usage: vorq-demo\n", "--version"}},
      {"--version", 0, true, {std::string("vorq-demo (VoRQ) ") + VORQ_VERSION + "\n"}},
      {"--fresh", 2, false, {"vorq-demo: unexpected argument '--fresh'\n", "Usage: vorq-demo\n"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.argument);
    PtySession run;
    run.captureStdout();
    run.captureStderr();
    run.start({(prefix / "bin/vorq-demo").string(), c.argument});
    EXPECT_EQ(run.waitExit(), c.exitCode);
    const std::string& answer = c.toStdout ? run.capturedStdout() : run.capturedStderr();
    for (const std::string& piece : c.pieces) EXPECT_NE(answer.find(piece), std::string::npos) << answer;
    EXPECT_EQ(c.toStdout ? run.capturedStderr() : run.capturedStdout(), "");
    EXPECT_EQ(run.output(), "") << "the terminal was written to";
  }
}

}  // namespace
