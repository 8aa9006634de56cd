// vorq's command line: what each accepted line asks for, and each refusal's
// words, which the program prints after "vorq: ".
#include "vorq/VorqOptions.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

/// The options of a command line given as one list of words.
VorqOptions parsed(const std::vector<std::string_view>& arguments) { return parseOptions(arguments); }

/// Why `arguments` are refused; empty when they are not.
std::string refusal(const std::vector<std::string_view>& arguments) {
  // Only UsageError is caught here. Any other exception leaves the helper and fails the test that
  // called it, rather than passing for a refusal.
  try {
    parseOptions(arguments);
  } catch (const UsageError& error) {
    return error.message;
  }
  // Reached only when parseOptions returned, its result dropped. No expected message in the
  // refusal table is empty, so a line accepted by mistake shows up there as a mismatch.
  return "";
}

/// The options with `change` made to the defaults.
template <typename Change>
VorqOptions with(Change change) {
  // Starting from the defaults lets a row name just the fields its words change; the rest are
  // expected to stay as VorqOptions sets them.
  VorqOptions options;
  change(options);
  return options;
}

TEST(VorqOptions, ReadsEachOptionInEitherForm) {
  struct Case {
    // The views point at string literals, which outlive the table, so no row has to own its words.
    std::vector<std::string_view> arguments;
    VorqOptions expected;
  };
  // The first row is the empty command line, which must give plain defaults. The idle limits 1 and
  // 1440 are the two ends of the accepted range, and 007 shows that leading zeros are allowed and
  // read as 7.
  const std::vector<Case> cases = {
      {{}, {}},
      {{"--charset", "cp437"}, with([](VorqOptions& o) { o.charset = Charset::cp437; })},
      {{"--charset=utf-8"}, with([](VorqOptions& o) { o.charset = Charset::utf8; })},
      {{"--stdio", "--charset", "utf-8"}, with([](VorqOptions& o) {
         o.stdio = true;
         o.charset = Charset::utf8;
       })},
      {{"--telnet", "--charset", "utf-8"}, with([](VorqOptions& o) {
         o.telnet = true;
         o.charset = Charset::utf8;
       })},
      {{"--door", "DOOR32.SYS"}, with([](VorqOptions& o) { o.doorFile = "DOOR32.SYS"; })},
      {{"--door=/bbs/node1/door32.sys", "--plain-socket"}, with([](VorqOptions& o) {
         o.doorFile = "/bbs/node1/door32.sys";
         o.plainSocket = true;
       })},
      // --plain-socket before --door: the pair is checked once all are read.
      {{"--plain-socket", "--door", "D"}, with([](VorqOptions& o) {
         o.doorFile = "D";
         o.plainSocket = true;
       })},
      {{"--idle-limit", "1"}, with([](VorqOptions& o) { o.idleMinutes = 1; })},
      {{"--idle-limit=1440", "--stdio"}, with([](VorqOptions& o) {
         o.idleMinutes = 1440;
         o.stdio = true;
       })},
      {{"--idle-limit", "007"}, with([](VorqOptions& o) { o.idleMinutes = 7; })},
  };
  for (const Case& c : cases) {
    std::string line;
    // A string_view has to become a string before the space can be added to it.
    for (std::string_view word : c.arguments) line += std::string(word) + ' ';
    // EXPECT_TRUE reports only that the comparison was false, so the joined words tell which row
    // failed. A UsageError is not caught here: it ends the test at that row.
    EXPECT_TRUE(parsed(c.arguments) == c.expected) << line;
  }
}

TEST(VorqOptions, RefusesWhatItCannotRunInItsOwnWords) {
  struct Case {
    std::vector<std::string_view> arguments;
    std::string message;
  };
  // An option with no word after it "needs a value", but an empty value after = counts as given
  // and meets the option's own check: --charset= is an unknown charset, --door= lacks a file name.
  // 0 and 1441 lie just outside the idle range.
  const std::vector<Case> cases = {
      {{"--charset"}, "option '--charset' needs a value"},
      {{"--charset", "latin1"}, "unknown charset 'latin1' (cp437 or utf-8)"},
      {{"--charset="}, "unknown charset '' (cp437 or utf-8)"},
      {{"--door"}, "option '--door' needs a value"},
      {{"--door="}, "option '--door' needs a file name"},
      {{"--idle-limit", "0"}, "idle limit '0' is no number of minutes from 1 to 1440"},
      {{"--idle-limit", "1441"}, "idle limit '1441' is no number of minutes from 1 to 1440"},
      {{"--idle-limit", "-5"}, "idle limit '-5' is no number of minutes from 1 to 1440"},
      {{"--idle-limit", "100000"}, "idle limit '100000' is no number of minutes from 1 to 1440"},
      {{"--idle-limit=5m"}, "idle limit '5m' is no number of minutes from 1 to 1440"},
      {{"--idle-limit"}, "option '--idle-limit' needs a value"},
      {{"--stdio=yes"}, "unexpected argument '--stdio=yes'"},
      {{"menu"}, "unexpected argument 'menu'"},
      {{"--help", "--stdio"}, "unexpected argument '--help'"},
      {{"--stdio", "--door", "D"}, "--stdio and --door cannot be used together"},
      {{"--telnet", "--stdio"}, "--telnet cannot be used with --stdio or --door"},
      {{"--door=D", "--telnet"}, "--telnet cannot be used with --stdio or --door"},
      {{"--telnet", "--plain-socket"}, "--plain-socket needs --door"},
      {{"--plain-socket"}, "--plain-socket needs --door"},
      {{"--stdio", "--plain-socket"}, "--plain-socket needs --door"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.message);
    // The whole text must match, quotes and option names included, so rewording a message means
    // changing its rows too.
    EXPECT_EQ(refusal(c.arguments), c.message);
  }
}

}  // namespace
