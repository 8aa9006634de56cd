// door.conf's table of settings: the defaults it gives, the listing that
// vorq-web reads, the reading without the settings that must be given, and the
// man page's list of settings against the table.
#include "door/DoorConfig.h"

#include <fstream>
#include <iterator>
#include <set>
#include <string>

#include <gtest/gtest.h>

#include "door/DoorRefusal.h"

namespace {

const std::string required =
    "issue = /srv/issue\nspool = /var/spool/work\napplications = /var/spool/applications\n"
    "vorq = /usr/bin/vorq\ncommand = /usr/bin/vorq-command\n";

TEST(DoorSettings, ListsEverySettingCheckedWithTheTablesDefaults) {
  DoorConfig config = DoorConfig::parse("door.conf", required + "host = door-1\nweb-port = 8025\n");
  EXPECT_EQ(config.listed(),
            "issue=/srv/issue\nspool=/var/spool/work\napplications=/var/spool/applications\nvorq=/usr/bin/vorq\n"
            "command=/usr/bin/vorq-command\nlines=50\nlines-per-address=4\nidle=15\nhost=door-1\nweb-address=\n"
            "web-port=8025\nweb-origin=\nweb-trusted-proxy=\n");
  // A configuration built in code has the table's defaults too.
  DoorConfig built;
  for (const DoorSetting& setting : doorSettings())
    if (!setting.fallback.empty()) {
      EXPECT_EQ(setting.shown(built), setting.fallback) << setting.name;
    }
}

TEST(DoorSettings, TheListingReadsBackAsTheSameSettings) {
  const std::string text = required +
                           "lines = 7\nlines-per-address = 0\nidle = 0\nhost = a.example\n"
                           "web-address = ::1\nweb-origin = https://club.example , http://b.example:8025\n"
                           "web-trusted-proxy = 10.0.0.1, ::1\n";
  std::string listed = DoorConfig::parse("door.conf", text).listed();
  // Each line as door.conf would have it, the settings left empty left out.
  std::string again;
  for (std::size_t at = 0; at < listed.size();) {
    std::size_t end = listed.find('\n', at);
    std::string line = listed.substr(at, end - at);
    at = end + 1;
    if (line.back() != '=') again += line.substr(0, line.find('=')) + " = " + line.substr(line.find('=') + 1) + "\n";
  }
  EXPECT_EQ(DoorConfig::parse("again.conf", again).listed(), listed);
  EXPECT_NE(listed.find("web-trusted-proxy=10.0.0.1, ::1\n"), std::string::npos) << listed;
  EXPECT_NE(listed.find("web-origin=https://club.example , http://b.example:8025\n"), std::string::npos) << listed;
}

TEST(DoorSettings, AReaderOfSomeSettingsNeedsNotTheRequiredOnes) {
  DoorConfig config = DoorConfig::parseGiven("door.conf", "# the door's\napplications = /a\nlines = 4\n");
  EXPECT_EQ(config.applications, "/a");
  EXPECT_EQ(config.lines, 4);
  EXPECT_TRUE(config.issue.empty());
  const std::pair<std::string, std::string> refused[] = {
      {"applications = a\n", "door.conf:1: applications must be an absolute path"},
      {"lines = 4\nshell = /bin/sh\n", "door.conf:2: unknown setting 'shell'"},
      {"words\n", "door.conf:1: expected 'name = value'"},
  };
  for (const auto& [text, message] : refused) {
    try {
      DoorConfig::parseGiven("door.conf", text);
      ADD_FAILURE() << "accepted: " << text;
    } catch (const DoorRefusal& refusal) {
      EXPECT_EQ(std::string(refusal.what()), message);
    }
  }
}

/// The settings that the man page's CONFIGURATION section lists, one
/// ".B name" or ".BR a \", \" b" paragraph head after each ".TP".
std::set<std::string> documentedSettings(const std::string& page) {
  std::set<std::string> names;
  std::size_t start = page.find("\n.SH CONFIGURATION\n");
  std::size_t end = page.find("\n.SH ", start + 1);
  if (start == std::string::npos) return names;
  std::string section = page.substr(start, end - start);
  for (std::size_t at = section.find("\n.TP\n"); at != std::string::npos; at = section.find("\n.TP\n", at + 1)) {
    std::size_t from = at + 5;
    std::string head = section.substr(from, section.find('\n', from) - from);
    if (!head.starts_with(".B ") && !head.starts_with(".BR ")) continue;
    head = head.substr(head.find(' ') + 1);
    std::string word;
    auto flush = [&] {
      if (!word.empty()) names.insert(word);
      word.clear();
    };
    bool quoted = false;
    for (std::size_t i = 0; i < head.size(); ++i) {
      char c = head[i];
      if (c == '"') {
        flush();
        quoted = !quoted;
      } else if (quoted || c == ' ') {
        flush();
      } else if (c == '\\' && i + 1 < head.size() && head[i + 1] == '-') {
        word += '-';
        ++i;
      } else {
        word += c;
      }
    }
    flush();
  }
  return names;
}

TEST(DoorSettings, TheManPageDocumentsEachSettingOfTheTableAndNoOther) {
  std::ifstream in(VORQ_DOOR_MAN_PAGE, std::ios::binary);
  ASSERT_TRUE(in) << VORQ_DOOR_MAN_PAGE;
  std::string page{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
  std::set<std::string> documented = documentedSettings(page);
  std::set<std::string> table;
  for (const DoorSetting& setting : doorSettings()) table.insert(std::string(setting.name));
  for (const std::string& name : table) EXPECT_TRUE(documented.contains(name)) << name << " is not in the man page";
  for (const std::string& name : documented) EXPECT_TRUE(table.contains(name)) << name << " is no setting";
}

}  // namespace
