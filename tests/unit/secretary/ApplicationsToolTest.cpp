// The list's lines and show's text for every kind of file, nothing of which
// reaches the terminal raw.
#include "secretary/ApplicationsTool.h"

#include <gtest/gtest.h>

#include <string>

#include "FormRecord.h"
#include "ListedApplication.h"

namespace {

// Compares the list line and the show text with exact strings, for applications that applicationOf
// makes from a name and bytes with no folder behind them. The bytes come from the real form or are
// cut short by hand, so whole, broken and empty files all occur. Control bytes must come out as
// printable marks: ^G in a typed answer, <13> for a key, <27> in a file name.
const std::string name = "20261225-140211-2001:db8::7-51234-door1-4242-1.TXT";

TEST(ApplicationsTool, ListLines) {
  const std::string record = formRecord(formKeys("Zed\x07\x0c", "Ann", "5", " \r", "r1", "r2", "r3", "Y\r\xff,"));
  struct Case {
    Application application;
    std::string line;
  };
  // The cut at 9 bytes leaves the handle's 5 bytes, its CR LF and An, so a problem stands in place
  // of the answers. The .incoming name gives no address, hence the dash.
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
  // The LF is part of the name, as it has no CR before it. Hex is added because A^Jn could also be
  // a typed caret and J. The count is 5 + 5 + 1 = 11.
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
  EXPECT_TRUE(
      text.starts_with("Application: 20261225-140211-2001:db8::7-51234-door1-4242-1\n"
                       "File:        handled/" +
                       name + "\n"))
      << text;
  EXPECT_NE(text.find("From:        [2001:db8::7]:51234\n"), std::string::npos) << text;
  // A record read whole has no Problem line.
  EXPECT_EQ(text.find("Problem:"), std::string::npos) << text;
}

}  // namespace
