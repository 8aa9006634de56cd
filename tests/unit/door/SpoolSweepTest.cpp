// The spool that heals: dead folders collected by the next session on their
// line or by a sweep, exactly once, a live session's never touched; and the
// collection cut short after each of its steps by a power cut (the bytes not
// yet synced lost with it), then finished by the next session or the sweep.
#include "door/SpoolSweep.h"

#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <csignal>

#include <filesystem>
#include <map>
#include <set>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "door/Collector.h"
#include "door/LineLock.h"
#include "support/TempFolder.h"

namespace fs = std::filesystem;

namespace {

const std::string form = "Handle\r\nName\r\n555-0101\r\n42\r\nA\r\nB\r\nC\r\nY\r\nN\r\nY\r\nN\r\n\r\nCredit\r\n";

struct Door {
  TempFolder root;
  DoorConfig config;

  Door() {
    config.spool = (root.path() / "spool").string();
    config.applications = (root.path() / "applications").string();
    config.host = "door-1";
    fs::create_directory(config.spool);
    fs::create_directory(config.applications);
  }
  /// A dead session's folder on `line` holding `application` ("" for none).
  std::string deadFolder(const std::string& name, const std::string& application) const {
    std::string work = config.spool + "/" + name;
    fs::create_directory(work);
    SessionNote{"192.0.2.7", "50022", 4242, lineOfFolder(name)}.writeInto(work);
    if (!application.empty()) root.write("spool/" + name + "/VORQAPP!.TXT", application);
    return work;
  }
  /// The collected files by their bytes; temporaries under "temporaries".
  std::map<std::string, int> collected() const {
    std::map<std::string, int> bytes;
    for (const auto& entry : fs::directory_iterator(config.applications)) {
      std::string name = entry.path().filename().string();
      ++bytes[name.front() == '.' ? "temporaries" : root.read("applications/" + name)];
    }
    return bytes;
  }
  std::vector<std::string> folders() const {
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(config.spool))
      if (entry.is_directory()) names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
  }
};

TEST(SpoolSweep, TheNextSessionOnALineCollectsItsDeadFoldersAndNoOthers) {
  Door door;
  door.deadFolder("line-03-Dead0000", form);
  door.deadFolder("line-03-Dead1111", form + "second");
  door.deadFolder("line-03-Dead2222", "");  // the form never finished
  door.deadFolder("line-04-Dead3333", form + "other line");
  door.deadFolder("line-05-Live0000", form + "live");
  auto live = LineLock::tryLine(door.config.spool, 5);  // a caller still in vorq

  auto line = LineLock::tryLine(door.config.spool, 3);
  SweepCount healed = sweepLine(door.config, *line);
  EXPECT_EQ(healed.collected, 2);
  EXPECT_EQ(healed.removed, 3);
  EXPECT_EQ(door.collected(), (std::map<std::string, int>{{form, 1}, {form + "second", 1}}));
  EXPECT_EQ(door.folders(), (std::vector<std::string>{"line-04-Dead3333", "line-05-Live0000"}));

  // The sweep beside both sessions: line 3's and 5's holders are alive.
  door.deadFolder("line-03-Late0000", form + "late");
  SweepCount swept = sweepSpool(door.config);
  EXPECT_EQ(swept.collected, 1);
  EXPECT_EQ(swept.live, 2);
  EXPECT_EQ(door.folders(), (std::vector<std::string>{"line-03-Late0000", "line-05-Live0000"}));
  EXPECT_TRUE(fs::exists(door.config.spool + "/line-05-Live0000/VORQAPP!.TXT")) << "a live caller's folder touched";
  line.reset();
  live.reset();
  // A share of the lines left by a killed session goes with the sweep.
  door.root.write("spool/.caller-192.0.2.7-1.lock", "");
  sweepSpool(door.config);
  EXPECT_FALSE(fs::exists(door.config.spool + "/.caller-192.0.2.7-1.lock"));
  EXPECT_EQ(door.collected(),
            (std::map<std::string, int>{
                {form, 1}, {form + "second", 1}, {form + "other line", 1}, {form + "late", 1}, {form + "live", 1}}));
  EXPECT_TRUE(door.folders().empty());
}

/// No room for anything longer than a few bytes while it lives, as on a full disk.
class NoRoom {
 public:
  NoRoom() {
    ::getrlimit(RLIMIT_FSIZE, &before_);
    previous_ = ::signal(SIGXFSZ, SIG_IGN);
    rlimit small = before_;
    small.rlim_cur = 8;
    ::setrlimit(RLIMIT_FSIZE, &small);
  }
  ~NoRoom() {
    ::setrlimit(RLIMIT_FSIZE, &before_);
    ::signal(SIGXFSZ, previous_);
  }

 private:
  rlimit before_{};
  sighandler_t previous_;
};

TEST(SpoolSweep, TheNextSessionCollectsTheFoldersItsLineNamesWithoutReadingTheSpool) {
  Door door;
  door.deadFolder("line-03-Last0000", form + "last");
  door.deadFolder("line-03-Stay0000", form + "failed before");
  door.deadFolder("line-03-Unnamed0", form + "unnamed");
  door.deadFolder("line-04-Other000", form + "other line");
  auto line = LineLock::tryLine(door.config.spool, 3);
  // The last holder's words: its own folder, and one it could not collect.
  line->describe("1767225600 ssh 192.0.2.7 line-03-Last0000 line-03-Stay0000\n");
  EXPECT_EQ(healLine(door.config, *line).collected, 2);
  EXPECT_EQ(door.collected(), (std::map<std::string, int>{{form + "last", 1}, {form + "failed before", 1}}));
  // What the words do not name is the sweep's, within the hour.
  EXPECT_EQ(door.folders(), (std::vector<std::string>{"line-03-Unnamed0", "line-04-Other000"}));
  EXPECT_EQ(sweepNamed(door.config, *line, {"line-03-Gone0000", "../line-03-Unnamed0", "line-04-Other000"}).collected,
            0);

  // Words cut short: every folder of the line is looked at.
  line->describe("17672");
  EXPECT_EQ(healLine(door.config, *line).collected, 1);
  EXPECT_EQ(door.folders(), std::vector<std::string>{"line-04-Other000"});
}

TEST(SpoolSweep, AFailedCollectionIsTriedAgainOnceThereIsRoom) {
  Door door;
  door.deadFolder("line-02-Dead0000", form);
  for (int attempt = 0; attempt < 2; ++attempt) {
    NoRoom full;
    auto line = LineLock::tryLine(door.config.spool, 2);
    EXPECT_EQ(sweepLine(door.config, *line).stayed, std::vector<std::string>{"line-02-Dead0000"});
    EXPECT_EQ(sweepNamed(door.config, *line, {"line-02-Dead0000"}).failed, 1);
    line.reset();
    EXPECT_EQ(sweepSpool(door.config).failed, 1);
  }
  EXPECT_EQ(door.folders(), std::vector<std::string>{"line-02-Dead0000"}) << "a failed collection lost the folder";
  EXPECT_TRUE(door.collected().empty()) << "a failed collection left something behind";
  auto line = LineLock::tryLine(door.config.spool, 2);
  EXPECT_EQ(sweepLine(door.config, *line).collected, 1);
  line.reset();
  sweepSpool(door.config);
  EXPECT_EQ(door.collected(), (std::map<std::string, int>{{form, 1}}));
  EXPECT_TRUE(door.folders().empty());
}

/// The system's steps, with a power cut after the named one: what was
/// written but not synced is lost, from every name of its file.
class PowerCutAfter : public CollectionSteps {
 public:
  struct Cut {};
  PowerCutAfter(std::string step, std::string applications)
      : step_(std::move(step)), applications_(std::move(applications)) {}

  bool write(int fd, std::string_view bytes) override {
    bool wrote = CollectionSteps::write(fd, bytes);
    unsynced_.insert(inodeOf(fd));
    after("written");
    return wrote;
  }
  int sync(int fd) override {
    int result = CollectionSteps::sync(fd);
    if (result == 0) unsynced_.erase(inodeOf(fd));
    after("synced");
    return result;
  }
  int link(const char* from, const char* to) override {
    struct stat info {};
    if (::stat(from, &info) == 0 && unsynced_.count(info.st_ino)) linkedUnsynced = true;
    int result = CollectionSteps::link(from, to);
    linked_ = linked_ || result == 0;
    if (result == 0) after("linked");
    return result;
  }
  int rename(const char* from, const char* to) override {
    int result = CollectionSteps::rename(from, to);
    if (result == 0) after("marked");
    return result;
  }
  int unlink(const char* path) override {
    int result = CollectionSteps::unlink(path);
    if (linked_) after("unlinked");  // the temporary, once it has its name
    return result;
  }

  bool cut = false;
  bool linkedUnsynced = false;

 private:
  static ino_t inodeOf(int fd) {
    struct stat info {};
    ::fstat(fd, &info);
    return info.st_ino;
  }
  void after(const char* step) {
    if (step_ != step || cut) return;
    cut = true;
    for (const auto& entry : fs::directory_iterator(applications_)) {
      struct stat info {};
      if (::stat(entry.path().c_str(), &info) == 0 && unsynced_.count(info.st_ino)) fs::resize_file(entry.path(), 0);
    }
    throw Cut{};
  }
  std::string step_, applications_;
  std::set<ino_t> unsynced_;
  bool linked_ = false;
};

TEST(SpoolSweep, ACollectionCutShortAfterAnyStepEndsWithOneWholeCopy) {
  for (const char* step : {"written", "synced", "linked", "marked", "unlinked"}) {
    for (const char* finisher : {"the next session", "the sweep"}) {
      SCOPED_TRACE(std::string("cut after ") + step + ", finished by " + finisher);
      Door door;
      std::string work = door.deadFolder("line-06-AbCdEfGh", form);
      PowerCutAfter cutter(step, door.config.applications);
      EXPECT_THROW(
          Collector(door.config.applications, door.config.host, &cutter).collect(work, SessionNote::readFrom(work)),
          PowerCutAfter::Cut);
      EXPECT_TRUE(cutter.cut) << "the collection never came to this step";
      EXPECT_FALSE(cutter.linkedUnsynced) << "the temporary was linked before it was synced";
      for (const auto& [bytes, count] : door.collected()) {
        if (bytes != "temporaries") {
          EXPECT_EQ(bytes, form) << "an empty or short copy after the power cut";
        }
      }
      if (std::string(finisher) == "the sweep") {
        EXPECT_EQ(sweepSpool(door.config).failed, 0);
      } else {
        auto line = LineLock::tryLine(door.config.spool, 6);
        EXPECT_EQ(sweepLine(door.config, *line).failed, 0);
        line.reset();
        sweepSpool(door.config);  // the temporary a removed folder may leave
      }
      EXPECT_EQ(door.collected(), (std::map<std::string, int>{{form, 1}}));
      EXPECT_TRUE(door.folders().empty());
    }
  }
}

}  // namespace
