// vorq-check's command line: the modes and options it takes, and what it refuses.
#include "check/CommandLine.h"

#include <gtest/gtest.h>

#include "check/CheckError.h"

namespace {

// Arguments come without the program's name. File names may stand before or after the options, and
// they are kept in the order given.
TEST(CommandLine, ReadsEachMode) {
  CommandLine check = CommandLine::parse({"--strict", "DATA5", "DATA6"});
  EXPECT_EQ(check.mode, CommandLine::Mode::check);
  EXPECT_TRUE(check.strict);
  EXPECT_EQ(check.files, (std::vector<std::string>{"DATA5", "DATA6"}));

  // --count takes no value, so the DATA5 behind it stays a file and is the second of the two that
  // --fix needs.
  CommandLine fix = CommandLine::parse({"--fix", "in.txt", "--count", "DATA5"});
  EXPECT_EQ(fix.mode, CommandLine::Mode::fix);
  EXPECT_TRUE(fix.count);
  EXPECT_EQ(fix.files, (std::vector<std::string>{"in.txt", "DATA5"}));

  // --page, --png and --font each take the argument after them, which leaves DATA6 as the one
  // newsletter --preview allows.
  CommandLine page = CommandLine::parse({"--preview", "--page", "3", "--png", "p.png", "--font", "f.psf", "DATA6"});
  EXPECT_EQ(page.mode, CommandLine::Mode::preview);
  EXPECT_EQ(page.page, 3);
  EXPECT_EQ(page.png, "p.png");
  EXPECT_EQ(page.font, "f.psf");

  // After -- an argument is a file even when it begins with a dash.
  CommandLine all = CommandLine::parse({"--preview", "--all", "--png-dir", "out", "--", "-odd-name"});
  EXPECT_TRUE(all.all);
  EXPECT_EQ(all.files, std::vector<std::string>{"-odd-name"});

  EXPECT_EQ(CommandLine::parse({"--menu", "--plain"}).mode, CommandLine::Mode::menu);
  EXPECT_EQ(CommandLine::parse({"DATA5", "--help"}).mode, CommandLine::Mode::help);
  EXPECT_EQ(CommandLine::parse({"-h"}).mode, CommandLine::Mode::help);
  EXPECT_EQ(CommandLine::parse({"--version"}).mode, CommandLine::Mode::version);
  EXPECT_EQ(CommandLine::parse({"-V"}).mode, CommandLine::Mode::version);
}

TEST(CommandLine, TheHelpListsEveryOptionOnALineOfItsOwnAndNamesTheManPages) {
  const std::string help = helpText;
  // The blank in "--png " matters: without it the line of --png-dir would satisfy the search too.
  for (const char* option : {"--strict", "--fix", "--count", "--preview", "--page", "--all", "--menu", "--plain",
                             "--cells", "--png ", "--png-dir", "--font", "-h, --help", "-V, --version"}) {
    SCOPED_TRACE(option);
    EXPECT_NE(help.find(std::string("\n  ") + option), std::string::npos);
    // Each is taken: none of them is an unknown option.
    const std::string first = std::string(option).substr(0, std::string(option).find_first_of(", "));
    // An option on its own can be incomplete: --page lacks its value and is refused for that. Such
    // a refusal is fine here as long as it is not for an unknown option. The name tried is the
    // text before the first comma or blank, so "-h, --help" tries -h.
    try {
      CommandLine::parse({first});
    } catch (const CheckError& e) {
      EXPECT_EQ(std::string(e.what()).find("unknown option"), std::string::npos) << e.what();
    }
  }
  EXPECT_NE(help.find("vorq-check(1)"), std::string::npos);
  EXPECT_NE(help.find("vorq-newsletter(5)"), std::string::npos);
}

TEST(CommandLine, RefusesWhatNoModeTakes) {
  struct Case {
    std::vector<std::string> arguments;
    const char* message;
  };
  // Messages are compared whole, so a change of wording in the parser has to be made here too. The
  // rows with 0 and 2x show that a page number must be at least 1 and a number to its last
  // character.
  const Case cases[] = {
      {{}, "name at least one newsletter"},
      {{"--fix", "IN"}, "--fix takes IN and OUT"},
      {{"--fix", "IN", "OUT", "--strict"}, "--fix takes only --count"},
      {{"--preview", "A", "B"}, "--preview takes one newsletter"},
      {{"--preview", "--page", "0", "A"}, "--page needs a page number from 1"},
      {{"--preview", "--page", "2x", "A"}, "--page needs a page number from 1"},
      {{"--preview", "--page"}, "--page needs a value"},
      {{"--preview", "--all", "--page", "2", "A"}, "choose --page or --all"},
      {{"--preview", "--png-dir", "d", "A"}, "--png-dir goes with --all"},
      {{"--preview", "--all", "--png", "p.png", "A"}, "--all writes its pictures with --png-dir"},
      {{"--preview", "--plain", "--cells", "A"}, "choose --plain or --cells"},
      {{"--menu", "DATA0"}, "--menu takes no file: it types DATA0 from the current folder"},
      {{"--fix", "--preview", "A"}, "choose one of --fix, --preview and --menu"},
      {{"--count", "A"}, "that option belongs to --fix or --preview"},
      {{"--colour", "A"}, "unknown option --colour"},
  };
  for (const Case& c : cases) {
    try {
      CommandLine::parse(c.arguments);
      ADD_FAILURE() << "no error for " << c.message;
    } catch (const CheckError& e) {
      EXPECT_STREQ(e.what(), c.message);
    }
  }
}

}  // namespace
