// One application typed key by key at the real program in a pseudo-terminal,
// then the application file's bytes.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <string_view>

#include "PtySession.h"
#include "application/ApplicationRecord.h"

namespace {

/// The bytes of a file, or nothing for a missing one.
std::string fileBytes(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

constexpr std::string_view backspaceKey = "\x7f";  // what most terminals send for Backspace
constexpr std::string_view leftArrowKey = "\x1b[D";

class ApplicationTest : public ::testing::Test {
 protected:
  PtySession session;

  /// Sends one key and waits for its echo at (row, column).
  void typeEchoed(std::string_view key, int row, int column, std::string_view echo) {
    session.send(key);
    ASSERT_TRUE(session.waitForText(row, column, echo)) << "no echo of a key\n" << session.dump();
  }
  /// Types `text` one key at a time from (row, column), each key's echo awaited.
  void typeText(int row, int column, std::string_view text) {
    for (std::size_t i = 0; i < text.size(); ++i)
      ASSERT_NO_FATAL_FAILURE(typeEchoed(text.substr(i, 1), row, column + static_cast<int>(i), text.substr(i, 1)));
  }
  /// Waits for `text` at (row, column), then sends one key.
  void answer(int row, int column, std::string_view text, std::string_view key) {
    ASSERT_TRUE(session.waitForText(row, column, text)) << session.dump();
    session.send(key);
  }
};

TEST_F(ApplicationTest, OneApplicationTypedKeyByKey) {
  session.writeFile("DATA0", "");  // an empty title screen: the menu draws on what is there
  session.start();
  ASSERT_TRUE(session.waitForText(10, 52, "Your Choice [")) << session.dump();
  session.send("4");

  // Handle: "Zedd", then Backspace takes the second d back.
  ASSERT_TRUE(session.waitForText(2, 1, " Handle [\xA8? ")) << session.dump();
  EXPECT_EQ(session.textAt(2, 40, 3), "\xA8?]");
  EXPECT_EQ(session.cell(2, 2).foreground, 1);
  EXPECT_TRUE(session.waitFor([&] {
    return session.cursorVisible() && session.cursor() == ScreenPosition{2, 13};
  })) << "the cursor shows where the typed text goes\n"
      << session.dump();
  ASSERT_NO_FATAL_FAILURE(typeText(2, 13, "Zedd"));
  ASSERT_NO_FATAL_FAILURE(typeEchoed(backspaceKey, 2, 13, "Zed "));
  session.send("\r");

  // Name: "Ann Leex", then the Left arrow takes the x back.
  ASSERT_TRUE(session.waitForText(3, 1, " Name   [\xA8? ")) << session.dump();
  ASSERT_NO_FATAL_FAILURE(typeText(3, 13, "Ann Leex"));
  ASSERT_NO_FATAL_FAILURE(typeEchoed(leftArrowKey, 3, 13, "Ann Lee "));
  session.send("\r");

  ASSERT_TRUE(session.waitForText(5, 1, " Phone [\xA8? ")) << session.dump();
  ASSERT_NO_FATAL_FAILURE(typeText(5, 12, "555-0199"));
  session.send("\r");

  // The age keys show only once both are in, and single keys are read with
  // the cursor hidden.
  ASSERT_TRUE(session.waitForText(5, 40, "Age [  ] ")) << session.dump();
  EXPECT_FALSE(session.cursorVisible());
  session.send("2");
  session.send("5");
  ASSERT_TRUE(session.waitForText(5, 40, "Age [25] ")) << session.dump();

  ASSERT_TRUE(session.waitForText(8, 4, "1 [\xA8? ")) << session.dump();
  ASSERT_NO_FATAL_FAILURE(typeText(8, 10, "Bo"));
  session.send("\r");
  ASSERT_TRUE(session.waitForText(9, 4, "2 [\xA8? ")) << session.dump();
  ASSERT_NO_FATAL_FAILURE(typeText(9, 10, "Cy, the elder"));
  session.send("\r");
  // The é arrives as UTF-8 and is kept as its code page 437 byte.
  ASSERT_TRUE(session.waitForText(10, 4, "3 [\xA8? ")) << session.dump();
  ASSERT_NO_FATAL_FAILURE(typeText(10, 10, "Caf"));
  ASSERT_NO_FATAL_FAILURE(typeEchoed("\xC3\xA9", 10, 13, "\x82"));
  session.send("\r");

  ASSERT_NO_FATAL_FAILURE(answer(12, 2, "Are you a Hacker? [Y/N] ", "Y"));
  ASSERT_NO_FATAL_FAILURE(answer(14, 2, "Are you a Phreaker? [Y/N] ", "n"));
  ASSERT_NO_FATAL_FAILURE(answer(16, 2, "Are you a Pirate? [Y/N] ", "N"));
  ASSERT_NO_FATAL_FAILURE(answer(18, 2, "Are you an Anarchist? [Y/N] ", "y"));
  ASSERT_NO_FATAL_FAILURE(answer(20, 2, "Are you a happy? [Y/N] ", "Y"));
  ASSERT_NO_FATAL_FAILURE(answer(22, 2, "Are you related to Ilsa? [Y/N] ", "N"));
  ASSERT_NO_FATAL_FAILURE(answer(12, 40, "Are you in the Navy? [Y/N] ", "Y"));
  ASSERT_NO_FATAL_FAILURE(answer(14, 40, "Do you know Marit Lascomb? [Y/N] ", "N"));

  // Straight back to the menu, drawn over the form.
  ASSERT_TRUE(session.waitForText(10, 52, "Your Choice [")) << session.dump();
  EXPECT_EQ(session.textAt(16, 45, 27), "   Well hell, who doesn't?!");
  session.send("7");
  ASSERT_EQ(session.waitExit(), 0) << session.dump();

  std::string expected = "Zed\r\nAnn Lee\r\n555-0199\r\n25\r\nBo\r\nCy\r\nCaf\x82\r\nY\r\nn\r\nN\r\ny\r\n\r\n";
  expected += ApplicationRecord::creditLine;
  expected += "\r\n";
  EXPECT_EQ(fileBytes(session.folder() / "VORQAPP!.TXT"), expected);
}

}  // namespace
