// Signals from outside, run for real in a pseudo-terminal: each signal that
// ends the program, at the menu, in the form, during the roster and on a page,
// leaves the terminal as it was; a job-control stop hands the terminal back
// and SIGCONT takes it over again; a file-size limit is error 61, not a signal.
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/resource.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "ExpectedScreen.h"
#include "PtySession.h"

namespace {

const std::string title = "signal test title\r\n";

/// Where the program is when the signal comes.
enum class Place { menu, form, roster, page };

struct Signal {
  int number;
  const char* name;
};

/// Every signal whose default action ends a process, as Linux has them, but
/// SIGXFSZ (which the program ignores); a real-time one stands for them all.
std::vector<Signal> terminatingSignals() {
  std::vector<Signal> signals = {
      {SIGTERM, "TERM"},     {SIGHUP, "HUP"},   {SIGQUIT, "QUIT"},     {SIGABRT, "ABRT"}, {SIGSEGV, "SEGV"},
      {SIGBUS, "BUS"},       {SIGILL, "ILL"},   {SIGFPE, "FPE"},       {SIGINT, "INT"},   {SIGUSR1, "USR1"},
      {SIGUSR2, "USR2"},     {SIGALRM, "ALRM"}, {SIGVTALRM, "VTALRM"}, {SIGPROF, "PROF"}, {SIGPIPE, "PIPE"},
      {SIGXCPU, "XCPU"},     {SIGSYS, "SYS"},   {SIGTRAP, "TRAP"},
#ifdef SIGSTKFLT
      {SIGSTKFLT, "STKFLT"},
#endif
#ifdef SIGPWR
      {SIGPWR, "PWR"},
#endif
      {SIGIO, "IO"},
  };
  signals.push_back({SIGRTMIN + 3, "RTMIN3"});
  return signals;
}

const char* placeName(Place place) {
  switch (place) {
    case Place::menu: return "Menu";
    case Place::form: return "Form";
    case Place::roster: return "Roster";
    case Place::page: return "Page";
  }
  return "";
}

const std::string newsletter = [] {
  std::string bytes = "Ada Tester\r\n\"Signals\"\r\nnever shown\r\n1\r\n";
  for (int line = 1; line <= 15; ++line) bytes += "line " + std::to_string(line) + "\r\n";
  return bytes;
}();

/// Starts the program and brings it to `place`, waiting for what shows there.
void bringTo(PtySession& session, Place place) {
  session.writeFile("DATA0", title);
  session.writeFile("DATA3", "frame\r\n");
  session.writeFile("DATA5", newsletter);
  session.start();
  ASSERT_TRUE(session.waitFor([&] { return menuDrawn(session); })) << session.dump();
  switch (place) {
    case Place::menu: return;
    case Place::form:
      session.send("4");
      ASSERT_TRUE(session.waitForText(2, 1, " Handle [\xA8? ")) << session.dump();
      return;
    case Place::roster:
      session.send("5");
      ASSERT_TRUE(session.waitForText(15, 10, "The Masters In Council")) << session.dump();
      return;
    case Place::page:
      session.send("1");
      ASSERT_TRUE(session.waitFor([&] { return pagesShown(session) == 1; })) << session.dump();
      return;
  }
}

/// The terminal as the program found it: settings, cursor, auto-wrap, colours.
void expectTerminalHandedBack(PtySession& session) {
  EXPECT_EQ(termiosDifference(session.settingsBefore(), session.settingsNow()), "");
  EXPECT_TRUE(session.cursorVisible()) << "the cursor stays hidden";
  EXPECT_TRUE(session.penIsDefault()) << "the colours were not reset";
  EXPECT_EQ(session.cursor().column, 1) << "the shell's prompt would not start a line\n" << session.dump();
  EXPECT_TRUE(session.autoWrapProbe()) << "auto-wrap stays off";
}

class TerminatingSignal : public ::testing::TestWithParam<std::tuple<Signal, Place>> {};

TEST_P(TerminatingSignal, EndsTheProgramAsItWouldAndLeavesTheTerminalAsItWas) {
  auto [signal, place] = GetParam();
  PtySession session;
  session.setLimit(RLIMIT_CORE, 0);  // no core files for the signals that dump one
  ASSERT_NO_FATAL_FAILURE(bringTo(session, place));

  session.sendSignal(signal.number);
  ASSERT_EQ(session.waitExit(), 128 + signal.number) << session.dump();
  expectTerminalHandedBack(session);
}

INSTANTIATE_TEST_SUITE_P(EverySignalEverywhere, TerminatingSignal,
                         ::testing::Combine(::testing::ValuesIn(terminatingSignals()),
                                            ::testing::Values(Place::menu, Place::form, Place::roster, Place::page)),
                         [](const ::testing::TestParamInfo<std::tuple<Signal, Place>>& test) {
                           return std::string(std::get<0>(test.param).name) + "At" + placeName(std::get<1>(test.param));
                         });

class StopSignal : public ::testing::TestWithParam<Signal> {};

// Stopped by the shell's job control, the program gives the terminal back
// first; continued, it takes it over again and shows its screen whole, over
// whatever the shell wrote meanwhile; and it goes on as before.
TEST_P(StopSignal, HandsTheTerminalBackAndTakesItOverAgainOnSigCont) {
  PtySession session;
  session.underJobControl();
  ASSERT_NO_FATAL_FAILURE(bringTo(session, Place::menu));
  const ExpectedScreen menu = ExpectedScreen::asShown(session);

  session.sendSignal(GetParam().number);
  ASSERT_TRUE(session.waitFor([&] {
    // The cursor shown is the last of the bytes the hand-back sends.
    return session.programStopped() && termiosDifference(session.settingsBefore(), session.settingsNow()).empty() &&
           session.cursorVisible();
  })) << "stopped: "
      << session.programStopped() << "\n"
      << session.dump();
  expectTerminalHandedBack(session);
  session.showOnTerminal("\r\n[1]+  Stopped                 vorq\r\nuser$ fg\r\n");

  session.sendSignal(SIGCONT);
  ASSERT_TRUE(session.waitFor([&] {
    return (session.settingsNow().c_lflag & ICANON) == 0 && !session.cursorVisible() &&
           static_cast<bool>(showsScreen(session, menu));
  })) << session.dump();
  EXPECT_FALSE(session.programStopped());

  session.send("6");
  ASSERT_TRUE(session.waitFor([&] { return redrawnAfterSix(session); })) << session.dump();
  session.send("7");
  EXPECT_EQ(session.waitExit(), 0) << session.dump();
  expectTerminalHandedBack(session);
}

INSTANTIATE_TEST_SUITE_P(JobControl, StopSignal,
                         ::testing::Values(Signal{SIGTSTP, "TSTP"}, Signal{SIGTTIN, "TTIN"}, Signal{SIGTTOU, "TTOU"}),
                         [](const ::testing::TestParamInfo<Signal>& test) { return std::string(test.param.name); });

/// The bytes of a file, or nothing for a missing one.
std::string fileBytes(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// With `ulimit -f` at 17 bytes, the age's "25" is the last that fits: the line
// end after it is refused, and that is error 61 with its report, not SIGXFSZ.
TEST(FileSizeLimit, AWriteBeyondItIsErrorSixtyOneAndTheLinesBeforeStay) {
  PtySession session;
  session.setLimit(RLIMIT_FSIZE, 17);
  session.captureStderr();
  ASSERT_NO_FATAL_FAILURE(bringTo(session, Place::form));
  session.send("Zed\rAnn\r555\r25Bo\rCy\rDi\rYNNYYNYN");
  ASSERT_EQ(session.waitExit(), 1) << session.dump();

  EXPECT_EQ(fileBytes(session.folder() / "VORQAPP!.TXT"), "Zed\r\nAnn\r\n555\r\n25");
  bool reported = false;
  for (int row = 1; row <= PtySession::rows && !reported; ++row) reported = reportOn(session, row, 61).has_value();
  EXPECT_TRUE(reported) << session.dump();
  EXPECT_TRUE(session.capturedStderr().starts_with("vorq: error 61: ")) << session.capturedStderr();
  EXPECT_EQ(termiosDifference(session.settingsBefore(), session.settingsNow()), "");
}

}  // namespace
