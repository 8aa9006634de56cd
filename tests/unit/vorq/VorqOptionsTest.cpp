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
  try {
    parseOptions(arguments);
  } catch (const UsageError& error) {
    return error.message;
  }
  return "";
}

TEST(VorqOptions, ReadsEachOptionInEitherForm) {
  struct Case {
    std::vector<std::string_view> arguments;
    std::optional<Charset> charset;
    bool stdio;
    bool telnet;
    std::optional<std::string> doorFile;
    bool plainSocket;
    std::optional<long> idleMinutes;
  };
  const std::vector<Case> cases = {
      {{}, std::nullopt, false, false, std::nullopt, false, std::nullopt},
      {{"--charset", "cp437"}, Charset::cp437, false, false, std::nullopt, false, std::nullopt},
      {{"--charset=utf-8"}, Charset::utf8, false, false, std::nullopt, false, std::nullopt},
      {{"--stdio", "--charset", "utf-8"}, Charset::utf8, true, false, std::nullopt, false, std::nullopt},
      {{"--door", "DOOR32.SYS"}, std::nullopt, false, false, "DOOR32.SYS", false, std::nullopt},
      {{"--door=/bbs/node1/door32.sys", "--plain-socket"},
       std::nullopt,
       false,
       false,
       "/bbs/node1/door32.sys",
       true,
       std::nullopt},
      // --plain-socket before --door: the pair is checked once all are read.
      {{"--plain-socket", "--door", "D"}, std::nullopt, false, false, "D", true, std::nullopt},
      {{"--idle-limit", "1"}, std::nullopt, false, false, std::nullopt, false, 1},
      {{"--idle-limit=1440", "--stdio"}, std::nullopt, true, false, std::nullopt, false, 1440},
      {{"--telnet", "--charset", "utf-8"}, Charset::utf8, false, true, std::nullopt, false, std::nullopt},
      {{"--idle-limit", "007"}, std::nullopt, false, false, std::nullopt, false, 7},
  };
  for (const Case& c : cases) {
    std::string line;
    for (std::string_view word : c.arguments) line += std::string(word) + ' ';
    SCOPED_TRACE(line);
    VorqOptions options = parsed(c.arguments);
    EXPECT_EQ(options.charset, c.charset);
    EXPECT_EQ(options.stdio, c.stdio);
    EXPECT_EQ(options.telnet, c.telnet);
    EXPECT_EQ(options.doorFile, c.doorFile);
    EXPECT_EQ(options.plainSocket, c.plainSocket);
    EXPECT_EQ(options.idleMinutes, c.idleMinutes);
  }
}

TEST(VorqOptions, RefusesWhatItCannotRunInItsOwnWords) {
  struct Case {
    std::vector<std::string_view> arguments;
    std::string message;
  };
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
    EXPECT_EQ(refusal(c.arguments), c.message);
  }
}

}  // namespace
