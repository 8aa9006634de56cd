// Tests of the application form run on scripted keys in a fresh working
// folder: the record file's exact bytes, the screen, and the scripted exchange.
#include "application/ApplicationForm.h"

#include <gtest/gtest.h>

#include <array>
#include <filesystem>
#include <initializer_list>
#include <string>
#include <string_view>
#include <vector>

#include "application/ApplicationRecord.h"
#include "support/ServiceBundle.h"
#include "support/TempFolder.h"
#include "support/WaitWatch.h"
#include "system/ServiceError.h"

using namespace std::string_literals;

namespace {

constexpr const char* recordFile = "VORQAPP!.TXT";

/// A screen full of letters standing in for the menu, so that the form's
/// clearing shows.
Grid menuScreen() {
  Grid grid;
  for (int r = 1; r <= screenRows; ++r)
    for (int c = 1; c <= screenColumns; ++c) grid.at(r, c) = Cell{static_cast<std::uint8_t>('a' + (r + c) % 26), 7};
  return grid;
}

/// The file the form should write for these eleven fields.
std::string recordOf(std::initializer_list<std::string> fields) {
  EXPECT_EQ(fields.size(), 11u);
  std::string bytes;
  for (const std::string& field : fields) bytes += field + "\r\n";
  bytes += "\r\n";
  bytes += ApplicationRecord::creditLine;
  bytes += "\r\n";
  return bytes;
}

/// The expected characters of all 25 rows, blank unless placed.
class ExpectedScreen {
 public:
  ExpectedScreen() { rows_.fill(std::string(screenColumns, ' ')); }
  ExpectedScreen& put(int row, int column, std::string_view text) {
    rows_[static_cast<std::size_t>(row - 1)].replace(static_cast<std::size_t>(column - 1), text.size(), text);
    return *this;
  }
  /// Checks every row of `grid`, naming the first rows that differ.
  void check(const Grid& grid) const {
    for (int r = 1; r <= screenRows; ++r)
      EXPECT_EQ(rowText(grid, r), rows_[static_cast<std::size_t>(r - 1)]) << "row " << r;
  }

 private:
  std::array<std::string, screenRows> rows_;
};

/// The rows that the typed handle leaves, as seen after its Enter.
ExpectedScreen& withHandle(ExpectedScreen& screen, std::string_view typed) {
  return screen.put(2, 1, " Handle [\xA8? ").put(2, 13, typed).put(2, 40, "\xA8?]");
}

/// The four texts of the scripted exchange.
ExpectedScreen& withExchange(ExpectedScreen& screen) {
  return screen.put(6, 2, "Is your mother a corpse? [Y/N] ")
      .put(8, 4, "I know if you're lying!")
      .put(10, 2, "Do you fuck with corpses? [Y/N] ")
      .put(12, 2, "Why do I bother asking a question I know the answer to?");
}

class ApplicationFormTest : public ::testing::Test {
 protected:
  TempFolder folder;  // first in, last out: every file is closed before it goes
  WaitWatch watch;
  WatchedKeys keys{watch};
  NoDelay delay;  // the form never waits on one
  ServiceBundle bundle{keys, delay, {{10, 66}, menuScreen(), {}}};
  TextScreen& screen = bundle.screen;
  FileTable& files = bundle.files;
  NullDisplay& display = bundle.display;
  ApplicationForm form{bundle.services};

  // The menu's echo of the key leaves colour 4.
  void SetUp() override {
    screen.setColour(4);
    watch.watch(display, screen);
  }

  /// Runs the form on `typed`, which must hold exactly the keys it takes, then
  /// closes the file and paints, as the menu's entry does.
  void runWith(std::string_view typed) {
    keys.type(typed);
    form.run();
    EXPECT_EQ(keys.left(), 0u) << "keys left over";
    files.closeAll();
    screen.paint();
  }
  std::string record() const { return folder.read(recordFile); }
};

// Handle, name, phone, age, three references, four kept and four dropped keys.
const std::string completeKeys =
    "Zed Head\rAnn Lee\r555-0199\r42"
    "Bo, the elder\r\"Cy, Jr\"\r  Di\r"
    "YNyn"
    "abcd";

TEST_F(ApplicationFormTest, CompleteApplicationWritesThirteenLines) {
  runWith(completeKeys);
  EXPECT_EQ(record(), recordOf({"Zed Head", "Ann Lee", "555-0199", "42", "Bo", "Cy, Jr", "Di", "Y", "N", "y", "n"}));
}

TEST_F(ApplicationFormTest, EmptyAnswersGiveTheCreditLinePlus32Bytes) {
  runWith("\r\r\r25\r\r\rYNYN????");
  const std::string expected =
      "\r\n\r\n\r\n25\r\n\r\n\r\n\r\nY\r\nN\r\nY\r\nN\r\n\r\n"s + std::string(ApplicationRecord::creditLine) + "\r\n";
  EXPECT_EQ(record(), expected);
  EXPECT_EQ(record().size(), ApplicationRecord::creditLine.size() + 32);
  EXPECT_NE(ApplicationRecord::creditLine.find("1991"), std::string_view::npos);
}

TEST_F(ApplicationFormTest, KeysAreTakenAsTheyCome) {
  // An Enter as the second age key moves to a new row when shown; a
  // Backspace shows as its glyph. Every key is written to the file unchanged.
  runWith(
      "a\rb\rc\r"
      "\b\r"
      "d\re\rf\r"
      "\r\x1b\0\n"
      "...."s);
  EXPECT_EQ(record(), recordOf({"a", "b", "c", "\b\r", "d", "e", "f", "\r", "\x1b", "\0"s, "\n"}));
  EXPECT_EQ(display.last.at(5, 45).ch, 8);
  EXPECT_EQ(display.last.at(5, 46).ch, ' ');
}

TEST_F(ApplicationFormTest, ScreenShowsEveryTextAtItsPlace) {
  runWith(completeKeys);
  ExpectedScreen expected;
  withHandle(expected, "Zed Head")
      .put(3, 1, " Name   [\xA8? ")
      .put(3, 13, "Ann Lee")
      .put(3, 40, "\xA8?]")
      .put(5, 1, " Phone [\xA8? ")  // the prompt, one blank shorter, over the label
      .put(5, 12, "555-0199")
      .put(5, 25, "\xA8?]")
      .put(5, 40, "Age [42] ")
      .put(7, 2, "Three References")
      .put(8, 4, "1 [\xA8? ")
      .put(8, 10, "Bo, the elder")
      .put(8, 40, "\xA8?]")
      .put(9, 4, "2 [\xA8? ")
      .put(9, 10, "\"Cy, Jr\"")
      .put(9, 40, "\xA8?]")
      .put(10, 4, "3 [\xA8? ")
      .put(10, 10, "  Di")
      .put(10, 40, "\xA8?]")
      .put(12, 2, "Are you a Hacker? [Y/N] ")
      .put(14, 2, "Are you a Phreaker? [Y/N] ")
      .put(16, 2, "Are you a Pirate? [Y/N] ")
      .put(18, 2, "Are you an Anarchist? [Y/N] ")
      .put(20, 2, "Are you a happy? [Y/N] ")
      .put(22, 2, "Are you related to Ilsa? [Y/N] ")
      .put(12, 40, "Are you in the Navy? [Y/N] ")
      .put(14, 40, "Do you know Marit Lascomb? [Y/N] ")
      .put(16, 45, "   Well hell, who doesn't?!");
  expected.check(display.last);

  // Cleared in the menu's colour 4; everything the form wrote is colour 1.
  EXPECT_EQ(display.last.at(1, 1).attr, 4);
  EXPECT_EQ(display.last.at(25, 80).attr, 4);
  for (int r = 1; r <= screenRows; ++r)
    for (int c = 1; c <= screenColumns; ++c)
      if (display.last.at(r, c).ch != ' ') {
        EXPECT_EQ(display.last.at(r, c).attr, 1) << r << "," << c;
      }
  EXPECT_FALSE(display.lastVisible);
}

// Every key wait finds the screen painted whole, with one paint since the key
// before: an echo, or the next question. The age's second key is the one wait
// with nothing new to show, and nothing is painted for it.
TEST_F(ApplicationFormTest, EveryKeyWaitFindsTheScreenPaintedOnce) {
  runWith(completeKeys);
  const std::size_t secondAgeKey = std::string_view("Zed Head\rAnn Lee\r555-0199\r4").size();
  ASSERT_EQ(watch.waits.size(), completeKeys.size());
  for (std::size_t i = 0; i < watch.waits.size(); ++i) {
    SCOPED_TRACE("key " + std::to_string(i + 1));
    EXPECT_TRUE(watch.waits[i].whole);
    EXPECT_EQ(watch.waits[i].paints.size(), i == secondAgeKey ? 0u : 1u);
  }
}

TEST_F(ApplicationFormTest, KnownHandleTakesTheExchangeAndLeavesAnEmptyFile) {
  for (std::string typed : {"Corvane", "   Corvane", "Corvane, the Great", "\"Corvane\""}) {
    SCOPED_TRACE(typed);
    folder.write(recordFile, recordOf({"an", "earlier", "one", "99", "", "", "", "Y", "Y", "Y", "Y"}));
    runWith(typed + "\r" + "yn");
    EXPECT_TRUE(std::filesystem::exists(recordFile));
    EXPECT_EQ(record(), "");
    ExpectedScreen expected;
    withExchange(withHandle(expected, typed));
    expected.check(display.last);
  }
}

TEST_F(ApplicationFormTest, KnownNameTakesTheExchangeWithRowsTwoAndThreeKept) {
  runWith("Zed\rTam Quillery\ryn");
  EXPECT_EQ(record(), "");
  ExpectedScreen expected;
  withHandle(expected, "Zed").put(3, 1, " Name   [\xA8? Tam Quillery").put(3, 40, "\xA8?]");
  withExchange(expected);
  expected.check(display.last);
}

TEST_F(ApplicationFormTest, NearMissesOfTheKnownIdentitiesGetTheWholeForm) {
  struct Case {
    std::string handle;
    std::string name;
  };
  for (const Case& c : {Case{"corvane", "Ann"}, Case{"Corvane ", "Ann"}, Case{"Corvan", "Ann"},
                        Case{"Zed", "tam quillery"}, Case{"Zed", "Tam Quillery "}, Case{"Zed", "Tam"}}) {
    SCOPED_TRACE(c.handle + "/" + c.name);
    runWith(c.handle + "\r" + c.name + "\r" +
            "1\r"
            "23"
            "r1\rr2\rr3\r"
            "YNYNYNYN");
    EXPECT_EQ(record(), recordOf({c.handle, c.name, "1", "23", "r1", "r2", "r3", "Y", "N", "Y", "N"}));
  }
}

TEST_F(ApplicationFormTest, FileThatCannotBeCreatedFailsBeforeAnythingIsDrawn) {
  std::filesystem::create_directory(recordFile);
  keys.type("Zed\r");
  EXPECT_THROW(form.run(), ServiceError);
  EXPECT_EQ(display.presents, 0);
  EXPECT_EQ(screen.grid(), menuScreen());
  EXPECT_EQ(keys.left(), 4u);
}

}  // namespace
