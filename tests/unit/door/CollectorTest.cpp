// The collection taken up again from wherever an earlier run was cut short:
// every finished application ends up in the applications folder exactly once.
#include "door/Collector.h"

#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <functional>
#include <regex>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "door/DoorRefusal.h"
#include "support/TempFolder.h"

namespace fs = std::filesystem;

namespace {

// Runs the collection of a finished form from a session's work folder into the applications
// folder, and checks that doing it again, or after a break at some step, still leaves one copy.
// The steps follow a fixed order: the bytes go into a hidden temporary, a hard link gives them
// their final name, the form is renamed as a mark, and the temporary goes. The session note
// supplies the caller and process parts of the name and has to survive a damaged file.
const std::string form = "Handle\r\nName\r\n555-0101\r\n42\r\nA\r\nB\r\nC\r\nY\r\nN\r\nY\r\nN\r\n\r\nCredit\r\n";

struct Spool {
  // Declared first, since the paths below are built from it and the collector from one of them.
  TempFolder root;
  std::string work = (root.path() / "line-03-AbCdEfGh").string();
  std::string applications = (root.path() / "applications").string();
  Collector collector{applications, "door-1"};
  SessionNote note{"192.0.2.7", "50022", 4242, 3};

  Spool() {
    fs::create_directory(work);
    fs::create_directory(applications);
  }
  void writeApplication(const std::string& bytes) const { root.write("line-03-AbCdEfGh/VORQAPP!.TXT", bytes); }
  /// Every file of the applications folder, temporaries included.
  std::vector<std::string> collected() const {
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(applications)) names.push_back(entry.path().filename().string());
    return names;
  }
  std::string bytesOf(const std::string& name) const { return root.read("applications/" + name); }
};

TEST(Collector, NamesTheApplicationByTimeCallerHostAndSession) {
  Spool spool;
  spool.writeApplication(form);
  std::string path = spool.collector.collect(spool.work, spool.note);
  auto names = spool.collected();
  ASSERT_EQ(names.size(), 1u);
  EXPECT_EQ(spool.applications + "/" + names[0], path);
  // The parts are date and time, caller address, caller port, host, process id and a closing
  // number. The line, 3 in the note, does not go into the name.
  EXPECT_TRUE(std::regex_match(names[0], std::regex(R"(\d{8}-\d{6}-192\.0\.2\.7-50022-door-1-4242-1\.TXT)")))
      << names[0];
  EXPECT_EQ(spool.bytesOf(names[0]), form);
  struct stat info {};
  ::stat(path.c_str(), &info);
  // The mask keeps the set-id and sticky bits in the comparison, so none of those may be set
  // either.
  EXPECT_EQ(info.st_mode & 07777, 0640u);
  // The temporary and the final name are links to one file, so a count of 2 would mean the
  // temporary is still there.
  EXPECT_EQ(info.st_nlink, 1u) << "the temporary's name was left";
}

TEST(Collector, NothingToCollectWithoutAFinishedForm) {
  // An empty file counts as a form still being filled in. It gives an empty path, as a missing one
  // does, and not an error.
  const std::pair<const char*, std::function<void(Spool&)>> cases[] = {
      {"no form", [](Spool&) {}},
      {"a form opened but not finished", [](Spool& s) { s.writeApplication(""); }},
  };
  for (const auto& [what, prepare] : cases) {
    Spool spool;
    prepare(spool);
    EXPECT_EQ(spool.collector.collect(spool.work, spool.note), "") << what;
    EXPECT_TRUE(spool.collected().empty()) << what;
  }
}

TEST(Collector, ARunTakenUpAgainNeverMakesASecondCopy) {
  // Each case leaves the folders as a run cut short at one step would.
  const std::pair<const char*, std::function<void(Spool&)>> cases[] = {
      {"collected to the end", [](Spool& s) { s.collector.collect(s.work, s.note); }},
      {"cut short while writing the temporary",
       [](Spool& s) { s.root.write("applications/.incoming-line-03-AbCdEfGh", form.substr(0, 9)); }},
      {"cut short after the link, before the mark",
       [](Spool& s) {
         s.root.write("applications/.incoming-line-03-AbCdEfGh", form);
         // The form is still in the work folder, so only the finished copy, which shares its file
         // with the temporary, tells that the link was made. Its name has another time and caller
         // than a new run would choose, so a clash of names cannot be what prevents the second
         // copy.
         fs::create_hard_link(s.collector.incomingFor(s.work), s.applications + "/20260101-000000-x-1-h-1-1.TXT");
       }},
      {"cut short after the mark, before the temporary went",
       [](Spool& s) {
         s.root.write("applications/.incoming-line-03-AbCdEfGh", form);
         fs::create_hard_link(s.collector.incomingFor(s.work), s.applications + "/20260101-000000-x-1-h-1-1.TXT");
         // This rename is the mark: the form is gone under its own name, and all that is left to
         // do is to remove the temporary.
         fs::rename(s.work + "/VORQAPP!.TXT", s.work + "/.collected");
       }},
  };
  for (const auto& [what, cutShort] : cases) {
    Spool spool;
    spool.writeApplication(form);
    cutShort(spool);
    // Finishes or tidies up whatever the case left. The path it returns is not compared, because
    // some cases have nothing left to collect.
    spool.collector.collect(spool.work, spool.note);
    EXPECT_EQ(spool.collector.collect(spool.work, spool.note), "") << what << ": collected again";
    auto names = spool.collected();
    ASSERT_EQ(names.size(), 1u) << what;
    // A single file is not enough, since a leftover temporary would count as one too. Final names
    // start with a digit.
    EXPECT_NE(names[0].front(), '.') << what << ": only a temporary is left";
    EXPECT_EQ(spool.bytesOf(names[0]), form) << what;
  }
}

TEST(Collector, TwoCollectionsOfOneSessionGetTheirOwnNames) {
  Spool spool;
  spool.writeApplication(form);
  std::string first = spool.collector.collect(spool.work, spool.note);
  // Without the mark the session counts as not yet collected, so the new form is taken. Caller,
  // host and process id are the same and the second may be too, so the closing number has to keep
  // the names apart.
  fs::remove(spool.work + "/.collected");
  spool.writeApplication(form + "again");
  std::string second = spool.collector.collect(spool.work, spool.note);
  ASSERT_FALSE(first.empty());
  ASSERT_FALSE(second.empty());
  EXPECT_NE(first, second);
  EXPECT_EQ(spool.collected().size(), 2u);
}

TEST(Collector, RefusesAnApplicationThatIsNotAPlainFile) {
  Spool spool;
  // The link's target is a readable file with content, so a collector that followed links would
  // copy it. The refusal has to come before anything reaches the applications folder.
  fs::create_symlink("/etc/passwd", spool.work + "/VORQAPP!.TXT");
  EXPECT_THROW(spool.collector.collect(spool.work, spool.note), DoorRefusal);
  EXPECT_TRUE(spool.collected().empty());
}

TEST(SessionNote, RoundTripsAndFallsBackWhenDamaged) {
  Spool spool;
  spool.note.writeInto(spool.work);
  SessionNote read = SessionNote::readFrom(spool.work);
  EXPECT_EQ(read.tag(), "192.0.2.7-50022");
  EXPECT_EQ(read.pid, 4242);
  EXPECT_EQ(read.line, 3);
  const char* damaged[] = {"", "192.0.2.7 50022\n", "a/b 1 2 3\n", "1.2.3.4 x 2 3\n", "1.2.3.4 1 2 3 4 5 6 7 8 9 10\n"};
  for (const char* text : damaged) {
    fs::remove(spool.work + "/.door-session");
    spool.root.write("line-03-AbCdEfGh/.door-session", text);
    SessionNote note = SessionNote::readFrom(spool.work);
    EXPECT_EQ(note.tag(), "unknown-0") << text;
  }
}

}  // namespace
