// vorq-applications' command line: what each form asks for, and the lines
// that ask for nothing it can do.
#include "secretary/ApplicationsCommand.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "secretary/ToolError.h"

namespace {

using Action = ApplicationsCommand::Action;

// Runs each command line through `parse` and compares the fields it sets; `bom` has a test of its
// own. No words at all mean `list`, and options may stand before or after the command word. `show
// --help` has no ID and still gives help, so help has to win over the check that `show` gets one.
TEST(ApplicationsCommand, WhatEachLineAsksFor) {
  struct Case {
    std::vector<std::string> arguments;
    Action action;
    std::string folder;
    std::string config;
    std::string since;
    bool all;
    bool undo;
    std::string output;
    std::vector<std::string> ids;
  };
  // What `config` must hold when the line has no `-f`, even when `-d` names the folder directly.
  const std::string conf = "/etc/vorq/door.conf";
  // `--` ends the options, so the `-c` after it in the `done` row is an ID. A date is kept as a
  // stamp with the missing parts zero: 2026-12-25T14:05 becomes 20261225-140500.
  const Case cases[] = {
      {{}, Action::list, "", conf, "", false, false, "", {}},
      {{"list", "--all"}, Action::list, "", conf, "", true, false, "", {}},
      {{"-d", "/srv/apps", "--since", "2026-12-25"},
       Action::list,
       "/srv/apps",
       conf,
       "20261225-000000",
       false,
       false,
       "",
       {}},
      {{"--since=2026-12-25T14:05", "list"}, Action::list, "", conf, "20261225-140500", false, false, "", {}},
      {{"-f", "/tmp/door.conf", "show", "2026"}, Action::show, "", "/tmp/door.conf", "", false, false, "", {"2026"}},
      {{"export", "--csv", "-o", "out.csv", "--all"}, Action::exportCsv, "", conf, "", true, false, "out.csv", {}},
      {{"--json", "export"}, Action::exportJson, "", conf, "", false, false, "", {}},
      {{"done", "a", "b", "--", "-c"}, Action::done, "", conf, "", false, false, "", {"a", "b", "-c"}},
      {{"done", "--undo", "a"}, Action::done, "", conf, "", false, true, "", {"a"}},
      {{"show", "--help"}, Action::help, "", conf, "", false, false, "", {}},
      {{"--version"}, Action::version, "", conf, "", false, false, "", {}},
      {{"-V"}, Action::version, "", conf, "", false, false, "", {}},
      {{"list", "-h"}, Action::help, "", conf, "", false, false, "", {}},
  };
  for (const Case& c : cases) {
    std::string line;
    // The joined words tell which row failed; for the row without arguments the trace is blank.
    for (const std::string& a : c.arguments) line += a + " ";
    SCOPED_TRACE(line);
    ApplicationsCommand command = ApplicationsCommand::parse(c.arguments);
    EXPECT_EQ(command.action, c.action);
    EXPECT_EQ(command.folder, c.folder);
    EXPECT_EQ(command.config, c.config);
    EXPECT_EQ(command.since, c.since);
    EXPECT_EQ(command.all, c.all);
    EXPECT_EQ(command.undo, c.undo);
    EXPECT_EQ(command.output, c.output);
    EXPECT_EQ(command.ids, c.ids);
  }
}

TEST(ApplicationsCommand, BomGoesWithTheCsvExportAlone) {
  EXPECT_TRUE(ApplicationsCommand::parse({"export", "--csv", "--bom"}).bom);
  EXPECT_FALSE(ApplicationsCommand::parse({"export", "--csv"}).bom);
  // Both lines would be accepted without `--bom`, so the refusal can come from nothing else.
  for (const std::vector<std::string>& arguments :
       {std::vector<std::string>{"export", "--json", "--bom"}, std::vector<std::string>{"list", "--bom"}}) {
    try {
      ApplicationsCommand::parse(arguments);
      // Records the failure without leaving the test, so the second line is still tried.
      ADD_FAILURE() << "accepted " << arguments[1];
    } catch (const ToolError& error) {
      EXPECT_STREQ(error.what(), "--bom goes with export --csv");
    }
  }
}

TEST(ApplicationsCommand, HelpListsEveryOptionOnALineOfItsOwnAndNamesTheManualPages) {
  std::string help = applicationsHelp();
  // The help has to begin with the very text of the usage constant, so a change to one has to keep
  // the other in step.
  EXPECT_TRUE(help.starts_with(applicationsUsage));
  for (const char* option : {"-f CONF", "-d DIR", "--since DATE", "--all", "--csv", "--bom", "--json", "-o FILE",
                             "--undo", "-h, --help", "-V, --version"}) {
    // The line break and two blanks before the option, and the blank after it, make sure it opens
    // a line of its own; a mention in the middle of a sentence does not count.
    EXPECT_NE(help.find("\n  " + std::string(option) + " "), std::string::npos) << option;
  }
  EXPECT_NE(help.find("vorq-applications(1)"), std::string::npos);
  EXPECT_NE(help.find("vorq-door(8)"), std::string::npos);
}

TEST(ApplicationsCommand, LinesThatAskForNothingItCanDo) {
  struct Case {
    std::vector<std::string> arguments;
    std::string message;
  };
  // `export` wants exactly one format, so none and both get the same message. 2026-13-01 has the
  // form of a date but no such month, and is refused in the same words as `yesterday`.
  const Case cases[] = {
      {{"lsit"}, "unknown command 'lsit'"},
      {{"--frobnicate"}, "unknown option --frobnicate"},
      {{"show"}, "show takes one ID"},
      {{"show", "a", "b"}, "show takes one ID"},
      {{"done"}, "done takes one or more IDs"},
      {{"list", "a"}, "list takes no IDs"},
      {{"export"}, "export needs one of --csv and --json"},
      {{"export", "--csv", "--json"}, "export needs one of --csv and --json"},
      {{"list", "--csv"}, "--csv, --json and -o go with export"},
      {{"show", "a", "--all"}, "--since and --all go with list and export"},
      {{"list", "--undo"}, "--undo goes with done"},
      {{"-d"}, "-d needs a value"},
      {{"-f", "a", "-d", "b"}, "-f and -d both name the folder: give one"},
      {{"--since", "yesterday"}, "--since takes a date such as 2026-12-25 or 2026-12-25T14:05, not 'yesterday'"},
      {{"--since", "2026-13-01"}, "--since takes a date such as 2026-12-25 or 2026-12-25T14:05, not '2026-13-01'"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.message);
    try {
      ApplicationsCommand::parse(c.arguments);
      ADD_FAILURE() << "accepted";
    } catch (const ToolError& error) {
      // `c.message` is a std::string, so this compares the texts and not two pointers.
      EXPECT_EQ(error.what(), c.message);
    }
  }
}

// An empty stamp stands for a refused text. Dashes and colons may be left out, and missing time
// parts become zero. Days are checked against the month and the leap year rule: 2000 divides by
// 400 and has a 29 February, 2100 divides by 100 only and has none.
TEST(ApplicationsCommand, SinceDates) {
  struct Case {
    std::string text;
    std::string stamp;
  };
  const Case cases[] = {
      {"2026-12-25", "20261225-000000"},
      {"20261225", "20261225-000000"},
      {"2026-12-25 14:05:30", "20261225-140530"},
      {"20261225-140530", "20261225-140530"},
      {"2026-12-25T14:05", "20261225-140500"},
      {"2026-12-32", ""},
      {"2026-12", ""},
      {"2026-12-25Z", ""},
      {"2026-12-25 24:00", ""},
      {"2026-02-30", ""},
      {"2026-11-31", ""},
      {"2026-02-29", ""},
      {"2100-02-29", ""},
      {"2028-02-29", "20280229-000000"},
      {"2000-02-29T23:59", "20000229-235900"},
      {"2026-04-30", "20260430-000000"},
      {"2026-04-31", ""},
  };
  // No trace is set here, so the text is added to the message to name the row.
  for (const Case& c : cases) EXPECT_EQ(sinceStamp(c.text), c.stamp) << c.text;
}

}  // namespace
