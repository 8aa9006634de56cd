// door.conf: what it accepts, and the one message for each thing it refuses.
#include "door/DoorConfig.h"

#include <sys/stat.h>

#include <string>

#include <gtest/gtest.h>

#include "door/DoorRefusal.h"
#include "support/RefusalOf.h"
#include "support/TempFolder.h"

namespace {

const std::string good =
    "# a comment\n"
    "issue = /srv/issue\n"
    "  spool=/var/spool/work  \n"
    "\n"
    "applications = /var/spool/applications\n"
    "vorq = /usr/bin/vorq\n"
    "command = /usr/bin/vorq-command\n";

// The parsed configuration is dropped, since only the refusal's message counts here.
std::string refusalOfText(const std::string& text) {
  return refusalOf([&] { DoorConfig::parse("door.conf", text); });
}

TEST(DoorConfig, ReadsPathsAndDefaults) {
  DoorConfig config = DoorConfig::parse("door.conf", good);
  EXPECT_EQ(config.issue, "/srv/issue");
  EXPECT_EQ(config.spool, "/var/spool/work");
  EXPECT_EQ(config.applications, "/var/spool/applications");
  EXPECT_EQ(config.vorq, "/usr/bin/vorq");
  EXPECT_EQ(config.command, "/usr/bin/vorq-command");
  EXPECT_EQ(config.lines, 50);
  EXPECT_EQ(config.idleMinutes, 15);
  EXPECT_EQ(config.linesPerAddress, 4);
  // The default host is compared with what defaultHostName() returns rather than a fixed name; the
  // next check is needed because two empty names would also be equal.
  EXPECT_EQ(config.host, defaultHostName());
  EXPECT_FALSE(config.host.empty());
}

TEST(DoorConfig, ReadsTheNewerSettings) {
  DoorConfig config = DoorConfig::parse("door.conf", good +
                                                         "lines = 7\nlines-per-address = 0\nidle = 0\nhost = "
                                                         "door-2.example\nweb-address = 127.0.0.1\nweb-port = 8025\n"
                                                         "web-origin = https://club.example\n");
  // 7 replaces the default of 50. The two zeros below are accepted values meaning no limit,
  // whereas lines itself starts at 1.
  EXPECT_EQ(config.lines, 7);
  EXPECT_EQ(config.idleMinutes, 0);
  EXPECT_EQ(config.linesPerAddress, 0);
  EXPECT_EQ(config.host, "door-2.example");
  EXPECT_EQ(config.webAddress, "127.0.0.1");
  EXPECT_EQ(config.webPort, "8025");
  EXPECT_EQ(config.webOrigin, "https://club.example");
}

TEST(DoorConfig, RefusesWithTheLineAndTheReason) {
  // Numbers are tried just outside their ranges: 0 and 1000 for lines, 1441 for idle, 65
  // characters for host. "5x" shows that digits followed by something else are no number. The last
  // two cases lack a setting, so their message names the file without a line; with an empty text,
  // issue is the one reported.
  const std::pair<std::string, std::string> cases[] = {
      {good + "just words\n", "door.conf:8: expected 'name = value'"},
      {good + "spool = spool\n", "door.conf:8: spool must be an absolute path"},
      {good + "vorq =\n", "door.conf:8: vorq must be an absolute path"},
      {good + "shell = /bin/sh\n", "door.conf:8: unknown setting 'shell'"},
      {good + "lines = 0\n", "door.conf:8: lines must be a number from 1 to 999"},
      {good + "lines = 1000\n", "door.conf:8: lines must be a number from 1 to 999"},
      {good + "lines = -3\n", "door.conf:8: lines must be a number from 1 to 999"},
      {good + "lines = 5x\n", "door.conf:8: lines must be a number from 1 to 999"},
      {good + "lines-per-address = 1000\n", "door.conf:8: lines-per-address must be a number from 0 (no limit) to 999"},
      {good + "lines-per-address = two\n", "door.conf:8: lines-per-address must be a number from 0 (no limit) to 999"},
      {good + "idle = 1441\n", "door.conf:8: idle must be a number of minutes from 0 (no limit) to 1440"},
      {good + "host = a_b\n", "door.conf:8: host must be 1 to 64 letters, digits, '.' or '-'"},
      {good + "host = a/../b\n", "door.conf:8: host must be 1 to 64 letters, digits, '.' or '-'"},
      {good + "host = " + std::string(65, 'h') + "\n", "door.conf:8: host must be 1 to 64 letters, digits, '.' or '-'"},
      {"issue = /i\nspool = /s\napplications = /a\nvorq = /v\n", "door.conf: no 'command = ...' line"},
      {"", "door.conf: no 'issue = ...' line"},
  };
  for (const auto& [text, message] : cases) EXPECT_EQ(refusalOfText(text), message) << text;
}

TEST(DoorConfig, TheFileMustNotBeWritableByOthers) {
  TempFolder folder;
  folder.write("door.conf", good);
  std::string path = (folder.path() / "door.conf").string();
  // 0664 adds only the group's write bit to 0644, and 0646 only the others' bit, so each is
  // refused on its own account. "accepted" is what refusalOf gives when nothing is refused.
  const std::pair<mode_t, std::string> cases[] = {
      {0644, "accepted"},
      {0664, "the configuration " + path + " must not be writable by group or others"},
      {0646, "the configuration " + path + " must not be writable by group or others"},
  };
  for (const auto& [mode, message] : cases) {
    ::chmod(path.c_str(), mode);
    EXPECT_EQ(refusalOf([&] { DoorConfig::read(path); }), message) << std::oct << mode;
  }
  // A folder given as the path is refused as unreadable.
  EXPECT_EQ(refusalOf([&] { DoorConfig::read(folder.path().string()); }),
            "cannot read the configuration " + folder.path().string());
}

TEST(DoorConfig, AFileOfMoreThan64KiBIsRefused) {
  TempFolder folder;
  std::string path = (folder.path() / "door.conf").string();
  // Comments fill it: the size alone decides, whatever the lines say.
  const std::pair<std::size_t, std::string> cases[] = {
      {65536, "accepted"},
      {65537, "the configuration " + path + " is too long"},
  };
  for (const auto& [size, message] : cases) {
    std::string text = good + "#";
    // Pads the text to exactly size bytes, the 1 being the closing newline. With good at 150 bytes
    // and the "#", 65536 takes 65384 x's. A size below 152 would wrap the unsigned subtraction.
    text += std::string(size - text.size() - 1, 'x') + "\n";
    folder.write("door.conf", text);
    ::chmod(path.c_str(), 0644);
    EXPECT_EQ(refusalOf([&] { DoorConfig::read(path); }), message) << size;
  }
}

}  // namespace
