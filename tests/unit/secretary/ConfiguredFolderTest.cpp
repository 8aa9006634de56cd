// The applications folder read from door.conf as the door reads the file.
#include "secretary/ConfiguredFolder.h"

#include <string>

#include <gtest/gtest.h>

#include "secretary/ToolError.h"

namespace {

// A later line for the folder replaces an earlier one, comment lines are skipped, and blanks and a
// CR around the value are dropped. A bad setting refuses the whole file even after a good folder
// line.
TEST(ConfiguredFolder, TakesTheFolderAndRefusesWhatTheDoorRefuses) {
  struct Case {
    std::string text;
    std::string folder;  ///< or the refusal
  };
  const Case cases[] = {
      {"applications = /var/spool/apps\n", "/var/spool/apps"},
      {"  applications=/a  \r\n# applications = /b\napplications = /c\n", "/c"},
      {"issue = /srv/issue\nlines = 4\napplications = /a\n", "/a"},
      {"issue = /srv/issue\n", "door.conf has no 'applications = FOLDER' line"},
      {"applications = apps\n", "door.conf:1: applications must be an absolute path"},
      {"applications = /a\nlines = many\n", "door.conf:2: lines must be a number from 1 to 999"},
      {"applications = /a\ncolour = red\n", "door.conf:2: unknown setting 'colour'"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    // Takes either the folder or the refusal's text, so one comparison serves both kinds of row.
    std::string got;
    try {
      got = applicationsFolderIn(c.text, "door.conf");
    } catch (const ToolError& error) {
      got = error.what();
    }
    EXPECT_EQ(got, c.folder);
  }
}

}  // namespace
