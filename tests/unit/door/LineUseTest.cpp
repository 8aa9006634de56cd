// What --who reads: the held lines with their holders' words, and the
// folders waiting for collection on free lines and on busy ones.
#include "door/LineUse.h"

#include <filesystem>

#include <gtest/gtest.h>

#include "door/LineLock.h"
#include "support/TempFolder.h"

namespace fs = std::filesystem;

namespace {

// Follows the words a holder leaves on its line from text to LineUse and back, then the view that
// SpoolView::of() builds from the held locks and the folders in the spool. Words that do not parse
// cleanly give the address "unknown" and no folder, and a held line without words is shown in the
// same way.
TEST(LineUse, ReadsTheHoldersWordsAndDistrustsDamagedOnes) {
  LineUse use = LineUse::fromWords(4, "1767225600 ssh 192.0.2.7 line-04-AbCdEfGh\n");
  EXPECT_EQ(use.since, 1767225600);
  EXPECT_EQ(use.way, "ssh");
  EXPECT_EQ(use.address, "192.0.2.7");
  EXPECT_EQ(use.folder, "line-04-AbCdEfGh");
  // In turn: nothing, no folder, a time that is no number, a terminal escape as the address, and a
  // second folder of another line, which spoils the whole text.
  const char* damaged[] = {"", "1767225600 ssh 192.0.2.7\n", "x ssh 192.0.2.7 line-04-AbCdEfGh\n",
                           "1 ssh \x1b[2J line-04-AbCdEfGh\n", "1 ssh 192.0.2.7 line-04-A line-05-B\n"};
  for (const char* words : damaged) {
    LineUse unknown = LineUse::fromWords(4, words);
    EXPECT_EQ(unknown.address, "unknown") << words;
    EXPECT_EQ(unknown.folder, "") << words;
  }
  EXPECT_EQ(LineUse::fromWords(5, "1 ssh 192.0.2.7 line-04-AbCdEfGh\n").folder, "") << "another line's folder";

  // The folders a holder could not collect travel with its words.
  use.waiting = {"line-04-Old00000", "line-04-Old11111"};
  LineUse back = LineUse::fromWords(4, use.words());
  EXPECT_EQ(back.words(), "1767225600 ssh 192.0.2.7 line-04-AbCdEfGh line-04-Old00000 line-04-Old11111\n");
  EXPECT_EQ(back.waiting, use.waiting);
}

TEST(LineUse, ShowsTheLinesInUseAndTheFoldersWaiting) {
  TempFolder spool;
  DoorConfig config;
  config.spool = spool.path().string();
  config.lines = 5;
  for (const char* folder : {"line-02-Live0000", "line-02-Dead0000", "line-03-Dead1111", "line-07-Dead2222"})
    fs::create_directory(spool.path() / folder);
  spool.write("line-04-NotAFolder", "");
  auto line = LineLock::tryLine(config.spool, 2);
  line->describe("1767225600 web 2001:db8::7 line-02-Live0000\n");
  auto silent = LineLock::tryLine(config.spool, 5);  // taken, its words not yet written

  SpoolView view = SpoolView::of(config);
  ASSERT_EQ(view.inUse.size(), 2u);
  EXPECT_EQ(view.inUse[0].line, 2);
  EXPECT_EQ(view.inUse[0].address, "2001:db8::7");
  EXPECT_EQ(view.inUse[1].line, 5);
  EXPECT_EQ(view.inUse[1].address, "unknown");
  EXPECT_EQ(view.waiting, (std::vector<std::string>{"line-02-Dead0000", "line-03-Dead1111", "line-07-Dead2222"}));
  std::string text = view.text();
  EXPECT_NE(text.find("02    web    2001:db8::7 "), std::string::npos) << text;
  EXPECT_NE(text.find("waiting for collection:\n  line-02-Dead0000\n"), std::string::npos) << text;

  line.reset();
  silent.reset();
  // Only the first 15 characters are compared, the length of that line, because the folders are
  // still in the spool.
  EXPECT_EQ(SpoolView::of(config).text().substr(0, 15), "no line in use\n");
}

}  // namespace
