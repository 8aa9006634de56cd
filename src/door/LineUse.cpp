// Reading the spool for --who: a line is in use when its lock is held; the
// lock file's words say by whom, and are trusted no further than that.
#include "door/LineUse.h"

#include <dirent.h>
#include <sys/stat.h>

#include <algorithm>
#include <cstdio>
#include <ctime>
#include <set>

#include "door/DoorRefusal.h"
#include "door/LineLock.h"
#include "door/SpoolSweep.h"

namespace {

// Holder's words are printed in the sysop's table and name folders to sweep, so a word with a
// blank, a slash, a control byte or anything else outside this set is refused; the colon lets IPv6
// addresses through.
bool plainWord(const std::string& word) {
  if (word.empty() || word.size() > 64) return false;
  for (char c : word)
    if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '.' || c == ':' ||
          c == '-' || c == '_'))
      return false;
  return true;
}

std::string padded(std::string text, std::size_t width) {
  if (text.size() < width) text.append(width - text.size(), ' ');
  return text;
}

}  // namespace

LineUse LineUse::fromWords(int line, const std::string& words) {
  LineUse use;
  use.line = line;
  // Cutting at the newline drops the blanks LineLock::describe pads with. A run of blanks starts
  // only one new field, and a trailing blank leaves an empty last one, popped below, so empty text
  // ends with no fields.
  std::vector<std::string> fields(1);
  for (char c : words.substr(0, words.find('\n'))) {
    if (c != ' ')
      fields.back() += c;
    else if (!fields.back().empty())
      fields.emplace_back();
  }
  if (fields.back().empty()) fields.pop_back();
  if (fields.size() < 4 || !std::all_of(fields.begin(), fields.end(), plainWord)) return use;
  // At most 12 digits, so std::stoll below can neither throw nor overflow.
  if (fields[0].size() > 12 || fields[0].find_first_not_of("0123456789") != std::string::npos) return use;
  for (std::size_t at = 3; at < fields.size(); ++at)
    if (lineOfFolder(fields[at]) != line) return use;
  use.since = std::stoll(fields[0]);
  use.way = fields[1];
  use.address = fields[2];
  use.folder = fields[3];
  use.waiting.assign(fields.begin() + 4, fields.end());
  return use;
}

// fromWords reads this back by position: an empty folder leaves three fields, which come back as
// all unknown.
std::string LineUse::words() const {
  std::string text = std::to_string(since) + " " + way + " " + address + " " + folder;
  for (const std::string& name : waiting) text += " " + name;
  return text + "\n";
}

SpoolView SpoolView::of(const DoorConfig& config) {
  // Folders are listed before the locks are looked at, so a session starting in between is not
  // shown with its new folder as waiting.
  std::vector<std::string> folders;
  std::set<int> lines;
  for (int number = 1; number <= config.lines; ++number) lines.insert(number);
  DIR* listing = ::opendir(config.spool.c_str());
  if (!listing) throw DoorRefusal("cannot read the folder " + config.spool);
  while (dirent* entry = ::readdir(listing)) {
    std::string name = entry->d_name;
    struct stat info {};
    if (int number = lineOfFolder(name);
        number > 0 && ::lstat((config.spool + "/" + name).c_str(), &info) == 0 && S_ISDIR(info.st_mode)) {
      folders.push_back(name);
      lines.insert(number);  // a line of before `lines` was lowered
    }
  }
  ::closedir(listing);
  std::sort(folders.begin(), folders.end());

  SpoolView view;
  // The set gives rows in ascending order; a held line with an empty lock file still gets one.
  for (int number : lines)
    if (auto words = LineLock::heldBy(config.spool, number)) view.inUse.push_back(LineUse::fromWords(number, *words));
  for (const std::string& folder : folders) {
    int number = lineOfFolder(folder);
    auto holder =
        std::find_if(view.inUse.begin(), view.inUse.end(), [&](const LineUse& use) { return use.line == number; });
    if (holder == view.inUse.end() || holder->folder != folder) view.waiting.push_back(folder);
  }
  return view;
}

std::string SpoolView::text() const {
  std::string text;
  if (inUse.empty()) {
    text += "no line in use\n";
  } else {
    text += "line  way    address                                        since\n";
    for (const LineUse& use : inUse) {
      char since[40] = "unknown";
      std::time_t when = static_cast<std::time_t>(use.since);
      std::tm local{};
      if (use.since > 0 && ::localtime_r(&when, &local))
        std::strftime(since, sizeof since, "%Y-%m-%d %H:%M:%S %Z", &local);
      text += padded(lineLabel(use.line), 6) + padded(use.way, 7) + padded(use.address, 47) + since + "\n";
    }
  }
  if (!waiting.empty()) {
    text += "waiting for collection:\n";
    for (const std::string& folder : waiting) text += "  " + folder + "\n";
  }
  return text;
}
