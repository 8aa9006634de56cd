// The applications folder: collected names taken apart, every kind of file
// listed newest first with its problem, IDs found, and the move to handled/.
#include "secretary/ApplicationsFolder.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <ctime>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "FormRecord.h"
#include "secretary/CollectedName.h"
#include "secretary/ToolError.h"
#include "support/TempFolder.h"

namespace {

// Takes each name apart into its fields. The host may itself hold dashes or be absent, so it is
// what remains between the port and the last two numbers: in `22-bbs-north-2-99-3` the sequence is
// 3, the pid 99 and the host `bbs-north-2`. `from()` puts an IPv6 address in brackets to keep its
// colons apart from the port's, and in the rows with port 0 gives the address alone.
TEST(CollectedName, TheNamesTheDoorGives) {
  struct Case {
    std::string name;
    std::string stamp, address, port, host, pid, sequence, from;
  };
  const Case cases[] = {
      {"20261225-140211-203.0.113.9-51234-door1-4242-1.TXT", "20261225-140211", "203.0.113.9", "51234", "door1", "4242",
       "1", "203.0.113.9:51234"},
      {"20261225-140211-2001:db8::7-22-bbs-north-2-99-3.TXT", "20261225-140211", "2001:db8::7", "22", "bbs-north-2",
       "99", "3", "[2001:db8::7]:22"},
      {"20261225-140211-local-0-door1.example.org-7-1.TXT", "20261225-140211", "local", "0", "door1.example.org", "7",
       "1", "local"},
      {"20261225-140211-node3-0-bbs-12-2.TXT", "20261225-140211", "node3", "0", "bbs", "12", "2", "node3"},
      {"20261224-235959-unknown-0-318-1.TXT", "20261224-235959", "unknown", "0", "", "318", "1", "unknown"},
      {"20261224-235959-10.0.0.1-4000-318-12.TXT", "20261224-235959", "10.0.0.1", "4000", "", "318", "12",
       "10.0.0.1:4000"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::optional<CollectedName> name = CollectedName::parse(c.name);
    // Has to be an ASSERT: the lines below dereference the optional, which is undefined when it is
    // empty.
    ASSERT_TRUE(name);
    EXPECT_EQ(name->stamp, c.stamp);
    EXPECT_EQ(name->address, c.address);
    EXPECT_EQ(name->port, c.port);
    EXPECT_EQ(name->host, c.host);
    EXPECT_EQ(name->pid, c.pid);
    EXPECT_EQ(name->sequence, c.sequence);
    EXPECT_EQ(name->from(), c.from);
  }
}

TEST(CollectedName, NamesThatAreNotCollectedOnes) {
  // Most rows are a good name with one thing wrong, so that each rule is tried by itself. The port
  // of many nines is more than 64 bits can hold: it must be refused as too large, not wrap round
  // to a number that would pass.
  for (const char* name : {
           "20261225-140211-203.0.113.9-51234-door1-4242-1",      // no .TXT
           "20261225-140211-203.0.113.9-51234-door1-4242-1.txt",  // not as the door writes it
           "20261225-140211-203.0.113.9-51234-4242.TXT",          // too few fields
           "2026122-140211-203.0.113.9-51234-4242-1.TXT",         // a short date
           "20261325-140211-203.0.113.9-51234-4242-1.TXT",        // month 13
           "20261225-250211-203.0.113.9-51234-4242-1.TXT",        // hour 25
           "20261225-140211-203.0.113.9-port-4242-1.TXT",         // a port of letters
           "20261225-140211-203.0.113.9-22-door1-42x-1.TXT",      // a pid of letters
           "20261225-140211-203.0.113.9-22-door_1-42-1.TXT",      // a host with '_'
           "20261225-140211--22-door1-42-1.TXT",                  // no address
           "20260230-140211-203.0.113.9-22-door1-42-1.TXT",       // 30 February
           "20261131-140211-203.0.113.9-22-door1-42-1.TXT",       // 31 November
           "20270229-140211-203.0.113.9-22-door1-42-1.TXT",       // 29 February of a common year
           "21000229-140211-203.0.113.9-22-door1-42-1.TXT",       // 2100 is no leap year
           "20261225-140211-203.0.113.9-65536-door1-42-1.TXT",    // a port over 65535
           "20261225-140211-203.0.113.9-9999999999999999999999-door1-42-1.TXT",
           "VORQAPP!.TXT",
       }) {
    EXPECT_FALSE(CollectedName::parse(name)) << name;
  }
}

TEST(CollectedName, DatesAndPortsAtTheirLimits) {
  // The accepted side of the limits refused above: port 65535 passes where 65536 does not, and
  // second 60 is allowed for a leap second.
  for (const char* name : {
           "20280229-000000-203.0.113.9-65535-door1-42-1.TXT",  // a leap day, the highest port
           "20000229-235960-203.0.113.9-0-door1-42-1.TXT",      // 2000 is a leap year; a leap second
           "20261130-140211-203.0.113.9-22-door1-42-1.TXT",
           "20260131-140211-203.0.113.9-22-door1-42-1.TXT",
       }) {
    EXPECT_TRUE(CollectedName::parse(name)) << name;
  }
}

TEST(CollectedName, ReadableStamp) { EXPECT_EQ(readableStamp("20261225-140211"), "2026-12-25 14:02:11"); }

// A complete record that the tests below cut short. Its answers stand in order, each ended by CR
// LF: the first 17 bytes end after the `42` of the age, and the first 30 end between the CR and
// the LF of reference 3.
const std::string whole = formRecord(formKeys("Zed", "Ann", "555", "42", "r1", "r2", "r3", "YNYN"));

class ApplicationsFolderTest : public ::testing::Test {
 protected:
  TempFolder folder;
  // Taken once and used both for ageing files and by the folder under test, so a file aged by 600
  // seconds is exactly 10 minutes old however slowly the test runs.
  std::time_t now = std::time(nullptr);
  // Has to be declared after `folder` and `now`, since members are initialised in the order of
  // their declaration and this one is built from both.
  ApplicationsFolder applications{folder.path().string(), now};

  // Puts `handled/` before the names of handled applications, so one list of strings checks both
  // the order and the folder each came from.
  std::vector<std::string> names(const std::vector<Application>& list) const {
    std::vector<std::string> result;
    for (const Application& a : list) result.push_back((a.handled ? "handled/" : "") + a.fileName);
    return result;
  }
  /// Makes `name` look `seconds` old.
  void age(const std::string& name, std::time_t seconds) const {
    // Sets the access time and the modification time alike, counted back from the fixture's `now`.
    timespec times[2] = {{now - seconds, 0}, {now - seconds, 0}};
    // Without AT_SYMLINK_NOFOLLOW a symbolic link's target would be changed instead of the link. A
    // failed ASSERT leaves only this helper; the calling test goes on.
    ASSERT_EQ(::utimensat(AT_FDCWD, (folder.path() / name).c_str(), times, AT_SYMLINK_NOFOLLOW), 0);
  }
};

const std::string newer = "20261225-140211-203.0.113.9-51234-door1-4242-1.TXT";
const std::string older = "20261224-090000-10.0.0.1-4000-318-1.TXT";
// Differs from `newer` in the sequence number alone, so the stamps tie and the later part of the
// name must decide: 2 is listed before 1.
const std::string sameSecond = "20261225-140211-203.0.113.9-51234-door1-4242-2.TXT";

TEST_F(ApplicationsFolderTest, ListsNewestFirstWithHandledOnesOnlyWhenAsked) {
  folder.write(older, whole);
  folder.write(newer, whole);
  folder.write(sameSecond, whole);
  std::filesystem::create_directory(folder.path() / "handled");
  // Its stamp lies between those of `newer` and `older`, so the full list comes out right only if
  // handled and waiting files are sorted together, not one group after the other.
  folder.write("handled/20261225-100000-local-0-door1-5-1.TXT", whole);

  EXPECT_EQ(names(applications.scan(false)), (std::vector<std::string>{sameSecond, newer, older}));
  std::vector<Application> all = applications.scan(true);
  EXPECT_EQ(names(all),
            (std::vector<std::string>{sameSecond, newer, "handled/20261225-100000-local-0-door1-5-1.TXT", older}));
  for (const Application& a : all) {
    EXPECT_TRUE(a.whole()) << a.fileName << ": " << a.problem;
    EXPECT_EQ(a.kind, Application::Kind::collected);
    EXPECT_EQ(a.reading.record.handle, "Zed");
  }
}

TEST_F(ApplicationsFolderTest, EveryOddFileIsListedWithItsProblemAndNoneStopsTheRest) {
  folder.write(newer, whole);
  // 17 bytes reach to the end of the age's digits but not to its CR LF, so the age counts as
  // unfinished.
  folder.write("20261225-130000-10.0.0.2-22-door1-5-1.TXT", whole.substr(0, 17));
  folder.write("notes.txt", "call Ann back\nand Bo\n");
  folder.write(".incoming-young", whole);              // a collection going on now: not listed
  folder.write(".incoming-old", whole.substr(0, 30));  // one that never finished
  age(".incoming-old", 600);
  // A hard link is a second name for the same inode, which is what shows that this collection did
  // finish.
  ASSERT_EQ(::link((folder.path() / newer).c_str(), (folder.path() / ".incoming-linked").c_str()), 0);
  age(".incoming-linked", 600);  // ages the collected file too: they are one file
  folder.write(".hidden", "x");
  // One byte over the limit, 65536 + 1, hence the 65537 in the message.
  folder.write("big.TXT", std::string(ApplicationsFolder::readLimit + 1, 'x'));
  // The name is a well-formed one, so being a symbolic link is the only problem left to report.
  std::filesystem::create_symlink("/etc/passwd", folder.path() / "20261225-120000-10.0.0.3-22-door1-6-1.TXT");
  // Opening a FIFO for reading in the ordinary way waits until a writer comes, so a scan that did
  // so would hang here.
  ASSERT_EQ(::mkfifo((folder.path() / "20261225-110000-10.0.0.4-22-door1-7-1.TXT").c_str(), 0600), 0);

  std::vector<Application> list = applications.scan(false);
  std::map<std::string, std::string> problems;
  // Keyed by name, so the comparison does not depend on the order, and a file listed too many or
  // too few shows up as a difference.
  for (const Application& a : list) problems[a.fileName] = a.problem;
  // `.incoming-young` and `.hidden` are left out because neither may be listed. Where a file has
  // more than one problem, they are joined by a semicolon, the one about the name first.
  const std::map<std::string, std::string> expected = {
      {newer, ""},
      {"20261225-130000-10.0.0.2-22-door1-5-1.TXT", "truncated: the file ends inside the age"},
      {"notes.txt",
       "its name is not a collected application's; its lines end in LF alone, not CR LF: not as the form "
       "writes them (rewritten by an editor?)"},
      {".incoming-old",
       "a collection that never finished, 10 minutes old; truncated: the file ends inside reference 3"},
      {".incoming-linked", "left over from a collection that finished: the same file as " + newer},
      {"big.TXT", "its name is not a collected application's; too long: 65537 bytes, where a record has at most 1613"},
      {"20261225-120000-10.0.0.3-22-door1-6-1.TXT", "a symbolic link, not followed"},
      {"20261225-110000-10.0.0.4-22-door1-7-1.TXT", "not a regular file"},
  };
  EXPECT_EQ(problems, expected);
  // Collected names sort by their stamp, the others by their modification time.
  for (std::size_t i = 1; i < list.size(); ++i) EXPECT_GE(list[i - 1].stamp, list[i].stamp) << i;
}

TEST_F(ApplicationsFolderTest, FindsAnIdByNameWithoutTxtOrByAUniqueBeginning) {
  folder.write(newer, whole);
  folder.write(sameSecond, whole);
  folder.write(older, whole);
  folder.write(".incoming-old", whole);
  age(".incoming-old", 600);
  struct Case {
    std::string id;
    std::string found;  ///< empty: not found, and `message` says why
    std::string message;
  };
  // Cutting 4 characters takes off `.TXT`. `20261225-140211` begins both `newer` and `sameSecond`,
  // so it is refused rather than settled by a guess. An ID with a path in it is refused as such,
  // and so is `.hidden`; `.incoming-old` passes as an ID but is not among the waiting ones.
  const Case cases[] = {
      {newer, newer, ""},
      {newer.substr(0, newer.size() - 4), newer, ""},
      {"20261224", older, ""},
      {"20261225-140211", "", "20261225-140211 is the beginning of 2 applications' names: give more of it"},
      {"2027", "", "no application 2027 waiting"},
      {"../" + newer, "", "'../" + newer + "' is not an application's ID"},
      {".hidden", "", "'.hidden' is not an application's ID"},
      {".incoming-old", "", "no application .incoming-old waiting"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.id);
    try {
      // A row that expects a refusal has an empty `found`, so any name returned for it fails here.
      EXPECT_EQ(applications.find(c.id, ApplicationsFolder::Where::waiting).fileName, c.found);
      EXPECT_TRUE(c.message.empty());
    } catch (const ToolError& error) {
      // A row that expects a file has an empty message, so an unexpected refusal fails here and
      // shows its text.
      EXPECT_EQ(error.what(), c.message);
    }
  }
}

TEST_F(ApplicationsFolderTest, ALeftoverOfAnApplicationSinceHandledIsToldAsSuch) {
  folder.write(newer, whole);
  ASSERT_EQ(::link((folder.path() / newer).c_str(), (folder.path() / ".incoming-linked").c_str()), 0);
  age(".incoming-linked", 600);
  // Renaming keeps the inode, so the leftover link and the file now in handled/ are still the same
  // file.
  applications.move(applications.find(newer, ApplicationsFolder::Where::waiting));
  std::vector<Application> list = applications.scan(false);
  ASSERT_EQ(list.size(), 1u);
  // `scan(false)` lists nothing from handled/, yet the message names a file there: the search for
  // the twin of a leftover has to cover both folders.
  EXPECT_EQ(list[0].problem, "left over from a collection that finished: the same file as handled/" + newer);
}

TEST_F(ApplicationsFolderTest, AnUnfinishedCollectionCanBeShownButNotMoved) {
  // Nine bytes hold the whole handle and `Ann` with its CR but no LF, so the handle can be read
  // although the record is broken.
  folder.write(".incoming-old", whole.substr(0, 9));
  age(".incoming-old", 600);
  Application shown = applications.find(".incoming-old", ApplicationsFolder::Where::both);
  EXPECT_EQ(shown.kind, Application::Kind::unfinished);
  EXPECT_EQ(shown.reading.record.handle, "Zed");
  // `move` is given what `find` returns for one of these two places, so refusing the file in both
  // keeps an unfinished collection where it is.
  EXPECT_THROW(applications.find(".incoming-old", ApplicationsFolder::Where::waiting), ToolError);
  EXPECT_THROW(applications.find(".incoming-old", ApplicationsFolder::Where::handled), ToolError);
}

TEST_F(ApplicationsFolderTest, DoneMovesIntoHandledAndUndoMovesBack) {
  folder.write(newer, whole);
  ::chmod(folder.path().c_str(), 0750);
  struct stat before;
  ASSERT_EQ(::stat((folder.path() / newer).c_str(), &before), 0);
  // There is no handled/ yet, so this move has to make it as well.
  applications.move(applications.find(newer, ApplicationsFolder::Where::waiting));
  EXPECT_FALSE(std::filesystem::exists(folder.path() / newer));
  struct stat moved, handled;
  ASSERT_EQ(::stat((folder.path() / "handled" / newer).c_str(), &moved), 0);
  EXPECT_EQ(moved.st_ino, before.st_ino) << "renamed, not copied";
  ASSERT_EQ(::stat((folder.path() / "handled").c_str(), &handled), 0);
  // The mask drops the file type bits from `st_mode` and leaves the permissions with the setuid,
  // setgid and sticky bits.
  EXPECT_EQ(handled.st_mode & 07777, 0750u) << "made with the folder's own mode";
  EXPECT_TRUE(applications.scan(false).empty());
  EXPECT_THROW(applications.find(newer, ApplicationsFolder::Where::waiting), ToolError);

  Application back = applications.find(newer, ApplicationsFolder::Where::handled);
  EXPECT_TRUE(back.handled);
  // The same call as for the way there: the application's `handled` flag tells which way it goes.
  applications.move(back);
  // Scanning with the handled ones included shows that the file is back and that no second one
  // stayed behind.
  EXPECT_EQ(names(applications.scan(true)), std::vector<std::string>{newer});
}

TEST_F(ApplicationsFolderTest, AMoveNeverReplacesAFile) {
  folder.write(newer, whole);
  std::filesystem::create_directory(folder.path() / "handled");
  // Other contents than the waiting file's, so that a replacement in either direction would be
  // seen below.
  folder.write("handled/" + newer, "the handled one");
  try {
    applications.move(applications.find(newer, ApplicationsFolder::Where::waiting));
    ADD_FAILURE() << "moved";
  } catch (const ToolError& error) {
    EXPECT_EQ(error.what(), "cannot move " + newer + ": " + folder.path().string() + "/handled has one of that name");
  }
  // A plain rename() replaces an existing target without a word, so `move` has to rule that out;
  // both files must come through unchanged.
  EXPECT_EQ(folder.read("handled/" + newer), "the handled one");
  EXPECT_EQ(folder.read(newer), whole);
}

TEST_F(ApplicationsFolderTest, AFolderThatIsNotThereFails) {
  // Stands outside the try block: making the object must not fail, only the scan that opens the
  // folder.
  ApplicationsFolder missing((folder.path() / "nowhere").string(), now);
  try {
    missing.scan(false);
    ADD_FAILURE() << "scanned";
  } catch (const ToolError& error) {
    EXPECT_EQ(error.what(), "cannot open the applications folder " + (folder.path() / "nowhere").string() +
                                ": No such file or directory");
  }
}

TEST_F(ApplicationsFolderTest, FoldersAreListedButHandledAndHiddenOnes) {
  const std::string named = "20261225-100000-10.0.0.5-22-door1-8-1.TXT";
  // Makes both levels at once. handled/ itself is not listed, but a folder inside it is when the
  // handled ones are asked for.
  std::filesystem::create_directories(folder.path() / "handled" / "kept");
  std::filesystem::create_directory(folder.path() / named);
  std::filesystem::create_directory(folder.path() / "old stuff");
  std::filesystem::create_directory(folder.path() / ".git");
  std::filesystem::create_directory(folder.path() / ".incoming-dir");
  // Made old enough to be listed if it were a file, so that its absence is due to its being a
  // folder and not to its being young.
  age(".incoming-dir", 600);
  std::map<std::string, std::string> problems;
  for (const Application& a : applications.scan(true)) problems[(a.handled ? "handled/" : "") + a.fileName] = a.problem;
  const std::map<std::string, std::string> expected = {
      {named, "a folder, not a file"},
      {"old stuff", "its name is not a collected application's; a folder, not a file"},
      {"handled/kept", "its name is not a collected application's; a folder, not a file"},
  };
  EXPECT_EQ(problems, expected);
}

TEST_F(ApplicationsFolderTest, AFileTooLongIsReadOnlyAsFarAsItsBeginning) {
  // 5 bytes of handle and CR LF plus 65536 of filler make the 65541 in the message.
  std::string big = "Zed\r\n" + std::string(ApplicationsFolder::readLimit, '\x1b');
  folder.write(newer, big);
  folder.write(older, "");
  std::vector<Application> list = applications.scan(false);
  ASSERT_EQ(list.size(), 2u);
  // `size` tells the file's real length, while `bytes` holds only the first `beginningRead` of
  // them; `bytesWhole` tells the two cases apart.
  EXPECT_EQ(list[0].size, static_cast<long long>(big.size()));
  EXPECT_FALSE(list[0].bytesWhole);
  EXPECT_EQ(list[0].bytes, big.substr(0, ApplicationsFolder::beginningRead));
  EXPECT_EQ(list[0].problem, "too long: 65541 bytes, where a record has at most 1613");
  EXPECT_EQ(list[1].size, 0);
  EXPECT_TRUE(list[1].bytesWhole) << "an empty file is read whole";
}

/// Sets the process's umask for as long as it lives.
struct Umask {
  // umask() sets the new mask and returns the old one in the same call, which is how `previous`
  // gets its value.
  explicit Umask(mode_t mask) : previous(::umask(mask)) {}
  // Puts the old mask back however the scope is left, so it cannot carry over into other tests of
  // the process.
  ~Umask() { ::umask(previous); }
  mode_t previous;
};

TEST_F(ApplicationsFolderTest, HandledGetsTheFoldersModeAndGroupWhateverTheUmask) {
  // Another group than the user's own: as root any, else any other the user is in.
  gid_t group = ::getegid();
  if (::geteuid() == 0) {
    // Root may give a folder to any group number, whether or not a group of that number exists.
    group = 4242;
  } else {
    std::vector<gid_t> groups(64);
    int count = ::getgroups(static_cast<int>(groups.size()), groups.data());
    for (int i = 0; i < count; ++i)
      if (groups[static_cast<std::size_t>(i)] != group) group = groups[static_cast<std::size_t>(i)];
  }
  if (group == ::getegid()) GTEST_LOG_(INFO) << "the user is in no other group: only the mode is put to the test";
  // An owner of -1 leaves the owner as it is and changes the group alone.
  ASSERT_EQ(::chown(folder.path().c_str(), static_cast<uid_t>(-1), group), 0);
  // Without the setgid bit the group must come from the tool, not from mkdir.
  for (mode_t mode : {02750, 0770}) {
    SCOPED_TRACE(mode);
    // Each mode needs a handled/ made afresh. This also deletes the file moved in the round
    // before, which is why it is written again below.
    std::filesystem::remove_all(folder.path() / "handled");
    folder.write(newer, whole);
    ASSERT_EQ(::chmod(folder.path().c_str(), mode), 0);
    {
      // Under this mask a mkdir with mode 0770 gives only 0700, so the mode has to be set after
      // the folder is made. The block ends the mask before the results are looked at.
      Umask mask(077);
      applications.move(applications.find(newer, ApplicationsFolder::Where::waiting));
    }
    struct stat handled;
    ASSERT_EQ(::stat((folder.path() / "handled").c_str(), &handled), 0);
    EXPECT_EQ(handled.st_mode & 07777, mode);
    EXPECT_EQ(handled.st_gid, group);
  }
}

}  // namespace
