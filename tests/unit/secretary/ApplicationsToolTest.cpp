// The list's lines and show's text for every kind of file, nothing of which
// reaches the terminal raw.
#include "secretary/ApplicationsTool.h"

#include <gtest/gtest.h>

#include <string>

#include "FormRecord.h"
#include "ListedApplication.h"

namespace {

// The address is an IPv6 one, so the lines must put it in brackets before the port. Without `.TXT`
// the name is the ID that ends each line.
const std::string name = "20261225-140211-2001:db8::7-51234-door1-4242-1.TXT";

TEST(ApplicationsTool, ListLines) {
  // Puts control bytes into the answers. In the handle they come out with a caret, as ^G and ^L;
  // in the age and the last answer as decimal numbers, as <13> and <255>.
  const std::string record = formRecord(formKeys("Zed\x07\x0c", "Ann", "5", " \r", "r1", "r2", "r3", "Y\r\xff,"));
  struct Case {
    Application application;
    std::string line;
  };
  // The first 9 bytes are the handle's 5, its CR LF and `An`, so the file ends inside the name.
  // The last row's name holds no stamp or address: its time is the file's modification time, its
  // origin a dash, and the escape byte in its name comes out as <27>.
  const Case cases[] = {
      {applicationOf(name, record),
       "2026-12-25 14:02:11  [2001:db8::7]:51234  Zed^G^L | Ann | 5 | <32><13> | Y <13> <255> ,  "
       "20261225-140211-2001:db8::7-51234-door1-4242-1\n"},
      {applicationOf(name, record, true),
       "2026-12-25 14:02:11  [2001:db8::7]:51234  Zed^G^L | Ann | 5 | <32><13> | Y <13> <255> ,  "
       "20261225-140211-2001:db8::7-51234-door1-4242-1 (handled)\n"},
      {applicationOf(name, record.substr(0, 9)),
       "2026-12-25 14:02:11  [2001:db8::7]:51234  PROBLEM: truncated: the file ends inside the name  "
       "20261225-140211-2001:db8::7-51234-door1-4242-1\n"},
      {applicationOf(".incoming-Ab12\x1b", ""),
       "2026-12-25 10:15:00  -  PROBLEM: empty: the form was left before its end  "
       ".incoming-Ab12<27>\n"},
  };
  for (const Case& c : cases) EXPECT_EQ(ApplicationsTool::listLine(c.application), c.line);
}

TEST(ApplicationsTool, ShowsABrokenFileWithWhatWasReadAndAllItsBytes) {
  // The LF alone does not end the name; only CR LF does. The name is therefore shown a second time
  // in hex, because it holds a control byte. The `5` has no CR LF after it, so the phone is
  // reported as cut off and gets no line, but it is among the 11 bytes at the end.
  Application broken = applicationOf(".incoming-Ab12", "Zed\r\nA\nn\r\n5");
  EXPECT_EQ(ApplicationsTool::shown(broken),
            "Application: .incoming-Ab12\n"
            "File:        .incoming-Ab12\n"
            "Modified:    2026-12-25 10:15:00 UTC\n"
            "Handle:      Zed\n"
            "Name:        A^Jn   (bytes 41 0A 6E)\n"
            "Problem:     truncated: the file ends inside the phone\n"
            "Bytes:       11: Zed^M^JA^Jn^M^J5\n");
}

TEST(ApplicationsTool, ShowsAHandledOneWithItsFolder) {
  std::string text = ApplicationsTool::shown(
      applicationOf(name, formRecord(formKeys("Zed", "Ann", "5", "42", "r1", "r2", "r3", "YNYN")), true));
  // Only the File line gets the folder; the ID stays the same whether the application is handled
  // or not.
  EXPECT_TRUE(
      text.starts_with("Application: 20261225-140211-2001:db8::7-51234-door1-4242-1\n"
                       "File:        handled/" +
                       name + "\n"))
      << text;
  EXPECT_NE(text.find("From:        [2001:db8::7]:51234\n"), std::string::npos) << text;
  EXPECT_EQ(text.find("Problem:"), std::string::npos) << text;
}

TEST(ApplicationsTool, TheListNamesItsTimeZoneAndCountsWhatItShows) {
  const std::string record = formRecord(formKeys("Zed", "Ann", "5", "42", "r1", "r2", "r3", "YNYN"));
  const std::string heading =
      "Collected (UTC)      From  Handle | Name | Phone | Age | Hacker Phreaker Pirate Anarchist  ID\n";
  const std::string line =
      "2026-12-25 14:02:11  [2001:db8::7]:51234  Zed | Ann | 5 | 42 | Y N Y N  "
      "20261225-140211-2001:db8::7-51234-door1-4242-1";
  // The first 4 bytes are `Zed` and its CR, so the broken one ends before its handle is complete.
  const Application whole = applicationOf(name, record), handled = applicationOf(name, record, true),
                    broken = applicationOf(name, record.substr(0, 4));
  struct Case {
    const char* what;
    std::vector<Application> applications;
    bool all;
    std::string since;
    std::string text;
  };
  // With `all` set, even an empty list speaks of waiting or handled. A broken file is counted
  // twice over: among the 2 waiting and again as the 1 with a problem.
  const Case cases[] = {
      {"none", {}, false, "", "No applications waiting.\n"},
      {"none with --all and --since",
       {},
       true,
       "20261225-140000",
       "No applications waiting or handled since 2026-12-25 14:00:00 UTC.\n"},
      {"one", {whole}, false, "", heading + line + "\n1 waiting\n"},
      {"with --all", {whole, handled}, true, "", heading + line + "\n" + line + " (handled)\n1 waiting, 1 handled\n"},
      {"a problem among them",
       {whole, broken},
       false,
       "20261225-000000",
       heading + line + "\n" + ApplicationsTool::listLine(broken) +
           "2 waiting since 2026-12-25 00:00:00 UTC; 1 with a problem\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // A width of 0 means that the lines are not cut.
    EXPECT_EQ(ApplicationsTool::list(c.applications, c.all, c.since, 0), c.text);
  }
}

TEST(ApplicationsTool, ListLinesAreCutToTheTerminalsWidth) {
  // Code page 437 letters are one column each, however many UTF-8 bytes.
  const Application a =
      applicationOf(name, formRecord(formKeys("\x82\x82\x82", "Ann", "5", "42", "r", "r", "r", "YNYN")));
  std::string text = ApplicationsTool::list({a}, false, "", 50);
  // Both lines are exactly 50 columns, the ellipsis included: time and origin with their blanks
  // take 42, the three letters 3, the separator 3, then `A` and the ellipsis. The closing count is
  // shorter and stays whole.
  EXPECT_EQ(text,
            "Collected (UTC)      From  Handle | Name | Phone \xe2\x80\xa6\n"
            "2026-12-25 14:02:11  [2001:db8::7]:51234  \xc3\xa9\xc3\xa9\xc3\xa9 | A\xe2\x80\xa6\n"
            "1 waiting\n");
  // The line is shorter than 200 columns, so it must come out as if there were no limit.
  EXPECT_EQ(ApplicationsTool::list({a}, false, "", 200), ApplicationsTool::list({a}, false, "", 0));
}

TEST(ApplicationsTool, ShowTellsBlanksAtTheEndOfAnAnswer) {
  // The quotes around the phone are not shown, but the blank inside them is still counted.
  std::string text = ApplicationsTool::shown(
      applicationOf(name, formRecord(formKeys("Zed  ", "Ann ", "\"5 \"", "42", "r1", "r2", "r3", "YNYN"))));
  EXPECT_NE(text.find("Handle:      Zed     (2 blanks at the end)\n"), std::string::npos) << text;
  EXPECT_NE(text.find("Name:        Ann    (1 blank at the end)\n"), std::string::npos) << text;
  EXPECT_NE(text.find("Phone:       5    (1 blank at the end)\n"), std::string::npos) << text;
  // An answer without blanks at its end gets no remark, so the line ends right after it.
  EXPECT_NE(text.find("Reference 1: r1\n"), std::string::npos) << text;
}

TEST(ApplicationsTool, ShowOfAFileTooLongTellsItsSizeAndItsFirstBytes) {
  Application big = applicationOf("big.TXT", "Zed\r\n\x1b[2J");
  // The fields are set by hand to the state of a file read only in part: `size` is more than the
  // bytes held, and `reading` is emptied so that no answers are shown.
  big.bytesWhole = false;
  big.size = 70000;
  big.problem = "its name is not a collected application's; too long: 70000 bytes, where a record has at most 1613";
  big.reading = {};
  // The 9 bytes are `Zed`, CR, LF and the four of the escape sequence. Sent raw, that sequence
  // would clear the terminal's screen; here it is spelled ^[[2J.
  EXPECT_EQ(ApplicationsTool::shown(big),
            "Application: big\n"
            "File:        big.TXT\n"
            "Modified:    2026-12-25 10:15:00 UTC\n"
            "Problem:     its name is not a collected application's; too long: 70000 bytes, where a record has at "
            "most 1613\n"
            "Size:        70000 bytes\n"
            "First bytes: 9: Zed^M^J^[[2J\n");
}

}  // namespace
