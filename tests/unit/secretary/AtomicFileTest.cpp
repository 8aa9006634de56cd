// An export written whole or not at all: the old file replaced by a rename,
// no temporary file left behind either way.
#include "secretary/AtomicFile.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "secretary/ToolError.h"
#include "support/TempFolder.h"

namespace {

// Checks writeAtomically on real folders: what the target holds afterwards, which mode it has, and
// that neither success nor failure leaves another name beside it. Each test has a TempFolder of
// its own. namesIn lists a folder, sorted because a directory iterator gives no fixed order, and
// so would show a temporary file left over.
std::vector<std::string> namesIn(const std::filesystem::path& folder) {
  std::vector<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(folder)) names.push_back(entry.path().filename());
  std::sort(names.begin(), names.end());
  return names;
}

TEST(AtomicFile, ReplacesTheOldFileWhole) {
  TempFolder folder;
  // The longer old text would leave a tail behind if the new bytes were written over it in place.
  folder.write("apps.csv", "the old export, longer than the new one");
  writeAtomically((folder.path() / "apps.csv").string(), "new\r\n");
  EXPECT_EQ(folder.read("apps.csv"), "new\r\n");
  EXPECT_EQ(namesIn(folder.path()), std::vector<std::string>{"apps.csv"});
  EXPECT_EQ(std::filesystem::status(folder.path() / "apps.csv").permissions() & std::filesystem::perms::all,
            std::filesystem::perms::owner_read | std::filesystem::perms::owner_write);
}

TEST(AtomicFile, AFileInTheWorkingFolder) {
  TempFolder folder;  // also the working folder
  writeAtomically("apps.json", "[]\n");
  EXPECT_EQ(folder.read("apps.json"), "[]\n");
}

TEST(AtomicFile, AFailureLeavesNothingBehind) {
  TempFolder folder;
  std::filesystem::create_directory(folder.path() / "taken");
  // With a file inside, the test also sees that the folder in the way keeps its contents.
  folder.write("taken/keep", "x");
  struct Case {
    std::string path;
    std::string message;
  };
  const std::string base = folder.path().string();
  // The paths fail at different points: replacing the target, writing in its folder, and the name
  // itself.
  const Case cases[] = {
      {base + "/taken", "cannot replace " + base + "/taken: Is a directory"},
      {base + "/missing/apps.csv", "cannot write in " + base + "/missing: No such file or directory"},
      {base + "/", "'" + base + "/' names a folder, not a file"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path);
    try {
      writeAtomically(c.path, "bytes");
      ADD_FAILURE() << "written";
    } catch (const ToolError& error) {
      EXPECT_EQ(error.what(), c.message);
    }
    EXPECT_EQ(namesIn(folder.path()), std::vector<std::string>{"taken"});
    EXPECT_EQ(folder.read("taken/keep"), "x");
  }
}

}  // namespace
