// door.conf's table of settings: the defaults it gives, the listing that
// vorq-web reads, the reading without the settings that must be given, and the
// man page's list of settings against the table.
#include "door/DoorConfig.h"

#include <fstream>
#include <iterator>
#include <map>
#include <set>
#include <string>

#include <gtest/gtest.h>

#include "support/RefusalOf.h"

namespace {

// Holds door.conf's parser, its table of settings and the two man pages to one another. The first
// tests parse short texts and compare what listed() prints, with the five settings below put first
// wherever parse() must accept the text. parseGiven() is tried without them. The last test goes
// from settingsOfPage() through documentedSettings() to a map from setting name to paragraph text,
// and compares that map with doorSettings() in both directions.
const std::string required =
    "issue = /srv/issue\nspool = /var/spool/work\napplications = /var/spool/applications\n"
    "vorq = /usr/bin/vorq\ncommand = /usr/bin/vorq-command\n";

TEST(DoorSettings, ListsEverySettingCheckedWithTheTablesDefaults) {
  DoorConfig config = DoorConfig::parse("door.conf", required + "host = door-1\nweb-port = 8025\n");
  // The whole listing is compared, so names, order and defaults all count. Settings without a
  // value still get their line, as "web-origin=" does, and host stands before web-address although
  // the input gives it after the required five.
  EXPECT_EQ(
      config.listed(),
      "issue=/srv/issue\nspool=/var/spool/work\napplications=/var/spool/applications\nvorq=/usr/bin/vorq\n"
      "command=/usr/bin/vorq-command\nlines=50\nlines-per-address=4\nidle=15\nhost=door-1\nweb-address=127.0.0.1\n"
      "web-port=8025\nweb-origin=\nweb-trusted-proxy=\n");
  // A configuration built in code has the table's defaults too.
  DoorConfig built;
  for (const DoorSetting& setting : doorSettings())
    if (!setting.fallback.empty()) {
      EXPECT_EQ(setting.shown(built), setting.fallback) << setting.name;
    }
}

TEST(DoorSettings, TheListingReadsBackAsTheSameSettings) {
  const std::string text =
      required +
      "lines = 7\nlines-per-address = 0\nidle = 0\nhost = a.example\n"
      "web-address = ::1\nweb-port = 9000\nweb-origin = https://club.example,http://b.example:8025\n"
      "web-trusted-proxy = 10.0.0.1, ::1\n";
  std::string listed = DoorConfig::parse("door.conf", text).listed();
  // Each line as door.conf would have it, the settings left empty left out.
  std::string again;
  // Every line of the listing, the last one too, must end in a newline: at moves to end + 1, which
  // reaches size() only then.
  for (std::size_t at = 0; at < listed.size();) {
    std::size_t end = listed.find('\n', at);
    std::string line = listed.substr(at, end - at);
    at = end + 1;
    // The split is at the first '=', so "lines=7" becomes "lines = 7" and a later '=' would stay
    // in the value.
    if (line.back() != '=') again += line.substr(0, line.find('=')) + " = " + line.substr(line.find('=') + 1) + "\n";
  }
  EXPECT_EQ(DoorConfig::parse("again.conf", again).listed(), listed);
  // Equal listings alone would not show a value changed the same way in both readings, so three
  // lines are also looked for literally. The list of proxies keeps its space after the comma, and
  // ::1 comes out in brackets.
  EXPECT_NE(listed.find("web-trusted-proxy=10.0.0.1, ::1\n"), std::string::npos) << listed;
  EXPECT_NE(listed.find("web-origin=https://club.example,http://b.example:8025\n"), std::string::npos) << listed;
  EXPECT_NE(listed.find("web-address=[::1]\nweb-port=9000\n"), std::string::npos) << listed;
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
  // Only the demand for the required settings is dropped. Bad values, unknown names and lines
  // without '=' are still refused, with line numbers counted from 1.
  for (const auto& [text, message] : refused)
    EXPECT_EQ(refusalOf([&] { DoorConfig::parseGiven("door.conf", text); }), message) << text;
}

/// The man page's CONFIGURATION section: each setting its paragraphs name in
/// their head (".B name", ".BR a \", \" b", or ".BI \"name = \" value", with
/// ".TQ" for a second head), with the paragraph's text.
std::map<std::string, std::string> documentedSettings(const std::string& page) {
  std::map<std::string, std::string> settings;
  // The newlines on both sides make the heading match as a whole line. A page without it gives an
  // empty map.
  std::size_t start = page.find("\n.SH CONFIGURATION\n");
  if (start == std::string::npos) return settings;
  // The search starts one past the heading, which would otherwise match itself. In the page's last
  // section end is npos, and substr then takes all that is left. The added .TP closes the last
  // paragraph, so the loop needs no special case for it.
  std::size_t end = page.find("\n.SH ", start + 1);
  std::string section = page.substr(start, end - start) + "\n.TP\n";
  for (std::size_t at = section.find("\n.TP\n"); at != std::string::npos;) {
    std::size_t next = section.find("\n.TP\n", at + 1);
    if (next == std::string::npos) break;
    // The 5 is the length of "\n.TP\n". The paragraph loses its final newline, because that one
    // belongs to the next mark, where the following round starts.
    std::string paragraph = section.substr(at + 5, next - at - 5);
    at = next;
    std::set<std::string> names;
    std::size_t from = 0;
    for (bool first = true; first || paragraph.compare(from, 4, ".TQ\n") == 0; first = false) {
      if (!first) from += 4;
      std::size_t lineEnd = paragraph.find('\n', from);
      std::string head = paragraph.substr(from, lineEnd - from);
      // A head on the paragraph's last line has no newline after it. Setting from to size() keeps
      // it in range for the compare() in the loop's condition, which throws past the end.
      from = lineEnd == std::string::npos ? paragraph.size() : lineEnd + 1;
      if (head.starts_with(".BI \"")) {
        // The name runs from after the quote to the first space, so .BI "idle = " seconds gives
        // idle. It is taken as written, without the handling of \- further down.
        names.insert(head.substr(5, head.find(' ', 5) - 5));
        continue;
      }
      if (!head.starts_with(".B ") && !head.starts_with(".BR ")) break;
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
          // Quoted text is punctuation between names and only ends a word: web\-port ", " host
          // gives web-port and host.
          quoted = !quoted;
        } else if (quoted || c == ' ') {
          flush();
        } else if (c == '\\' && i + 1 < head.size() && head[i + 1] == '-') {
          word += '-';
          // Skips the hyphen after the backslash, so that web\-port gives web-port and not
          // web--port.
          ++i;
        } else {
          word += c;
        }
      }
      flush();
    }
    // A paragraph of one setting alone carries that setting's default.
    for (const std::string& name : names) settings[name] += names.size() == 1 ? paragraph : std::string();
  }
  // A setting that shares its paragraphs with others is in the map with an empty text: it counts
  // as documented, but has no place for its default.
  return settings;
}

std::map<std::string, std::string> settingsOfPage(const char* path) {
  std::ifstream in(path, std::ios::binary);
  // EXPECT and not ASSERT, since ASSERT cannot be used in a function that returns a value. An
  // unreadable page goes on as an empty map, and the checks by name fail as well.
  EXPECT_TRUE(in) << path;
  return documentedSettings(std::string{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()});
}

TEST(DoorSettings, TheManPagesDocumentEachSettingOfTheTableAndNoOther) {
  // vorq-door(8) lists every setting; vorq-web(8) those vorq-web reads.
  const std::map<std::string, std::string> door = settingsOfPage(VORQ_DOOR_MAN_PAGE);
  const std::map<std::string, std::string> web = settingsOfPage(VORQ_WEB_MAN_PAGE);
  std::set<std::string> table, webTable;
  for (const DoorSetting& setting : doorSettings()) {
    table.insert(std::string(setting.name));
    if (setting.readByWeb) webTable.insert(std::string(setting.name));
  }
  for (const std::string& name : table) EXPECT_TRUE(door.contains(name)) << name << " is not in vorq-door(8)";
  for (const auto& [name, text] : door) EXPECT_TRUE(table.contains(name)) << name << " is no setting";
  for (const std::string& name : webTable) EXPECT_TRUE(web.contains(name)) << name << " is not in vorq-web(8)";
  for (const auto& [name, text] : web) EXPECT_TRUE(webTable.contains(name)) << name << " is not vorq-web's";
  // Each default is the one a page says, in the paragraph of that setting.
  for (const DoorSetting& setting : doorSettings()) {
    if (setting.fallback.empty()) continue;
    // The closing parenthesis is part of the match, so a default of 5 is not found in "(default
    // 50)". The phrase must stand on one line of the page.
    std::string said = "(default " + std::string(setting.fallback) + ")";
    std::size_t found = 0;
    for (const auto* page : {&door, &web})
      if (page->contains(std::string(setting.name))) {
        const std::string& text = page->at(std::string(setting.name));
        // An empty text means the page names the setting only together with others. That page is
        // passed over, but at least one page must have a paragraph for the setting alone.
        if (text.empty()) continue;
        EXPECT_NE(text.find(said), std::string::npos) << setting.name << ": " << text;
        ++found;
      }
    EXPECT_GT(found, 0u) << setting.name << "'s default is in no paragraph of its own";
  }
}

}  // namespace
