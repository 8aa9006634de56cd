// What the launcher reads of a drop file: the comm type, the handle and the
// node, with either line end; anything odd leaves them unset.
#include "door/DropFileFacts.h"

#include <sys/stat.h>

#include <string>

#include <gtest/gtest.h>

#include "support/TempFolder.h"

namespace {

struct FactsCase {
  const char* what;
  std::string text;
  int commType;
  long handle;
  std::string node;
};

TEST(DropFileFacts, ReadsTheLinkAndTheNode) {
  const std::string middle = "38400\nClub BBS\n1\nA B\nab\n10\n60\n1\n";
  const FactsCase cases[] = {
      {"telnet, LF", "2\n7\n" + middle + "3\n", 2, 7, "3"},
      {"telnet, CR LF", "2\r\n7\r\n38400\r\nClub\r\n1\r\nA B\r\nab\r\n10\r\n60\r\n1\r\n12\r\n", 2, 7, "12"},
      {"local, padded", " 0 \n 0 \n" + middle + " 4 \n", 0, 0, "4"},
      {"no node line", "2\n7\n38400\n", 2, 7, ""},
      {"words for numbers", "two\nseven\n" + middle + "x\n", -1, -1, ""},
      {"an empty file", "", -1, -1, ""},
  };
  TempFolder folder;
  for (const auto& c : cases) {
    folder.write("door32.sys", c.text);
    DropFileFacts facts = DropFileFacts::read((folder.path() / "door32.sys").string());
    EXPECT_EQ(facts.commType, c.commType) << c.what;
    EXPECT_EQ(facts.handle, c.handle) << c.what;
    EXPECT_EQ(facts.node, c.node) << c.what;
  }
}

TEST(DropFileFacts, LeavesWhatIsNotAFileUnread) {
  TempFolder folder;
  std::string fifo = (folder.path() / "fifo").string();
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  for (const std::string& path : {fifo, folder.path().string(), (folder.path() / "missing").string()}) {
    DropFileFacts facts = DropFileFacts::read(path);  // a FIFO must not keep it waiting
    EXPECT_EQ(facts.commType, -1) << path;
    EXPECT_EQ(facts.handle, -1) << path;
  }
}

}  // namespace
