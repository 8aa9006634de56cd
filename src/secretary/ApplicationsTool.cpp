// Every byte that comes from a file reaches the output through ShownText, so
// nothing of an application can act on the secretary's terminal.
#include "secretary/ApplicationsTool.h"

#include <algorithm>

#include "secretary/ApplicationsFolder.h"
#include "secretary/AtomicFile.h"
#include "secretary/ConfiguredFolder.h"
#include "secretary/Exports.h"
#include "secretary/RecordFields.h"
#include "secretary/ShownText.h"
#include "secretary/ToolError.h"

#ifndef VORQ_VERSION
// Carries out a parsed command and gathers what is to be printed, as text, errors and an exit
// status, in one Outcome. run finds the folder, hands the work to ApplicationsFolder, and has the
// applications it gets back laid out by list or shown, or turned into an export by Exports.
// Listing and exporting share chosen, so --since and --all pick the same applications for both. A
// ToolError from the folder work ends as a line in err and status 1.
#define VORQ_VERSION "unknown"
#endif

namespace {

std::string fieldText(const RecordField& field, const std::string& value) {
  return field.keys() ? ShownText::visibleKeys(value) : ShownText::visible(value);
}

// Without a collected name there is no origin to tell, and the dash keeps the column filled.
std::string fromOf(const Application& a) { return a.collected ? a.collected->from() : "-"; }

// The order scan gave, newest first, is kept. Stamps are compared as text, which is also their
// order in time because the digits run from year to second in fixed places: a limit of
// 20261225-000000 keeps that very second and drops 20261224-235959.
std::vector<Application> chosen(const ApplicationsFolder& folder, const ApplicationsCommand& command) {
  std::vector<Application> all = folder.scan(command.all);
  std::vector<Application> kept;
  for (Application& a : all)
    if (command.since.empty() || a.stamp >= command.since) kept.push_back(std::move(a));
  return kept;
}

// The colon counts towards the width, and a longer label is neither cut nor followed by a blank.
// With a width of 13, "Application:" has 12 characters and gets one blank.
std::string padded(std::string_view label, std::size_t width) {
  std::string text = std::string(label) + ":";
  if (text.size() < width) text.resize(width, ' ');
  return text;
}

/// `line` (UTF-8, without its line end) cut to `width` characters, the last
/// of them an ellipsis where something was cut.
std::string cutToWidth(const std::string& line, std::size_t width) {
  // cut remembers where the last character that fits begins, as the ellipsis takes its place if
  // more follows. With a width of 5, "abcde" stays whole and "abcdef" becomes "abcd…". The width
  // must be at least 1; list does not call this for 0.
  std::size_t characters = 0, cut = std::string::npos;
  for (std::size_t at = 0; at < line.size(); ++at) {
    // UTF-8 continuation bytes are not counted, so a cut never falls in the middle of a character.
    // What is counted is code points, not terminal columns.
    if ((static_cast<unsigned char>(line[at]) & 0xC0) == 0x80) continue;  // inside a character
    if (characters == width - 1) cut = at;
    if (++characters > width) return line.substr(0, cut) + "\u2026";
  }
  return line;
}

std::string plural(std::size_t n, std::string_view one, std::string_view many) {
  return std::to_string(n) + " " + std::string(n == 1 ? one : many);
}

}  // namespace

// The applications come already chosen: all and since only word the heading and the count here,
// and filter nothing. A width of 0 leaves the lines uncut.
std::string ApplicationsTool::list(const std::vector<Application>& applications, bool all, const std::string& since,
                                   std::size_t width) {
  std::string sinceText = since.empty() ? "" : " since " + readableStamp(since) + " UTC";
  std::size_t waiting = 0, handled = 0, problems = 0;
  for (const Application& a : applications) {
    ++(a.handled ? handled : waiting);
    if (!a.whole()) ++problems;
  }
  if (applications.empty())
    return "No applications waiting" + std::string(all ? " or handled" : "") + sinceText + ".\n";
  std::vector<std::string> lines = {
      "Collected (UTC)      From  Handle | Name | Phone | Age | Hacker Phreaker Pirate Anarchist  ID"};
  for (const Application& a : applications) {
    std::string line = listLine(a);
    // The line end comes off so that cutting sees only the text; the last loop puts one back after
    // each line.
    line.pop_back();
    lines.push_back(std::move(line));
  }
  std::string count = std::to_string(waiting) + " waiting";
  if (all) count += ", " + std::to_string(handled) + " handled";
  count += sinceText;
  if (problems != 0) count += "; " + plural(problems, "with a problem", "with problems");
  lines.push_back(count);
  std::string text;
  for (const std::string& line : lines) text += (width == 0 ? line : cutToWidth(line, width)) + "\n";
  return text;
}

std::string ApplicationsTool::listLine(const Application& a) {
  std::string line = readableStamp(a.stamp) + "  " + fromOf(a) + "  ";
  // The record's fields are listed only for a whole application; otherwise the problem takes their
  // place, and the ID still follows so that the file can be named to show.
  if (a.whole()) {
    const ApplicationRecord& r = a.reading.record;
    line += ShownText::visible(r.handle) + " | " + ShownText::visible(r.name) + " | " + ShownText::visible(r.phone) +
            " | " + ShownText::visibleKeys(r.age) + " | " + ShownText::visibleKeys(r.hackerKey) + " " +
            ShownText::visibleKeys(r.phreakerKey) + " " + ShownText::visibleKeys(r.pirateKey) + " " +
            ShownText::visibleKeys(r.anarchistKey);
  } else {
    line += "PROBLEM: " + a.problem;
  }
  line += "  " + ShownText::visibleName(a.id());
  if (a.handled) line += " (handled)";
  return line + "\n";
}

std::string ApplicationsTool::shown(const Application& a) {
  constexpr std::size_t width = 13;
  std::string text = padded("Application", width) + ShownText::visibleName(a.id()) + "\n";
  text += padded("File", width) + (a.handled ? std::string(ApplicationsFolder::handledFolder) + "/" : "") +
          ShownText::visibleName(a.fileName) + "\n";
  if (a.collected) {
    const CollectedName& n = *a.collected;
    text += padded("Collected", width) + readableStamp(n.stamp) + " UTC\n";
    text += padded("From", width) + n.from() + "\n";
    if (!n.host.empty()) text += padded("Door host", width) + n.host + "\n";
    text += padded("Door pid", width) + n.pid + "\n";
    text += padded("Sequence", width) + n.sequence + "\n";
  } else {
    text += padded("Modified", width) + readableStamp(a.stamp) + " UTC\n";
  }
  for (std::size_t i = 0; i < recordFields.size(); ++i) {
    const RecordField& field = recordFields[i];
    // Fields the reading did not get to are left out rather than shown as empty; the problem
    // further down tells why.
    if (static_cast<int>(i) >= a.reading.fieldsRead) break;
    const std::string& value = a.reading.record.*field.member;
    text += padded(field.label, width) + fieldText(field, value);
    // Blanks at the end of a line are invisible on the terminal: they are told.
    std::size_t blanks = field.keys() ? 0 : value.size() - std::min(value.size(), value.find_last_not_of(' ') + 1);
    // A value of nothing but blanks counts in full: find_last_not_of gives npos, and adding 1
    // wraps it to 0. "ab" with two blanks after it gives 4 - 2 = 2.
    if (blanks != 0) text += "   (" + plural(blanks, "blank", "blanks") + " at the end)";
    if (!field.keys() && ShownText::needsBytes(value)) text += "   (bytes " + ShownText::hex(value) + ")";
    text += "\n";
  }
  if (!a.whole()) {
    text += padded("Problem", width) + a.problem + "\n";
    // Here only the beginning of the file was kept, so its full size is told beside the number of
    // bytes shown. A file of which nothing was read, such as a symbolic link, gets neither form.
    if (!a.bytesWhole && !a.bytes.empty()) {
      text += padded("Size", width) + std::to_string(a.size) + " bytes\n";
      text += padded("First bytes", width) + std::to_string(a.bytes.size()) + ": " + ShownText::visible(a.bytes) + "\n";
    } else if (!a.bytes.empty()) {
      text += padded("Bytes", width) + std::to_string(a.bytes.size()) + ": " + ShownText::visible(a.bytes) + "\n";
    }
  }
  return text;
}

ApplicationsTool::Outcome ApplicationsTool::run(const ApplicationsCommand& command) const {
  Outcome outcome;
  // Help and version are answered before any folder is looked up, so they work without a
  // configuration.
  if (command.action == ApplicationsCommand::Action::help) {
    outcome.out = applicationsHelp();
    return outcome;
  }
  if (command.action == ApplicationsCommand::Action::version) {
    outcome.out = std::string("vorq-applications ") + VORQ_VERSION + "\n";
    return outcome;
  }
  try {
    std::string path = command.folder.empty() ? applicationsFolderOf(command.config) : command.folder;
    ApplicationsFolder folder(path, now_);
    switch (command.action) {
      case ApplicationsCommand::Action::list:
        outcome.out = list(chosen(folder, command), command.all, command.since, width_);
        break;
      case ApplicationsCommand::Action::show:
        // Looks in both places, the waiting one first where a name is in both, and is the one
        // action that finds an unfinished collection by its ID. parse has made sure there is
        // exactly one ID.
        outcome.out = shown(folder.find(command.ids.front(), ApplicationsFolder::Where::both));
        break;
      case ApplicationsCommand::Action::exportCsv:
      case ApplicationsCommand::Action::exportJson: {
        std::vector<Application> applications = chosen(folder, command);
        // The export is built in full before anything is written to the output file.
        std::string bytes = command.action == ApplicationsCommand::Action::exportCsv
                                ? Exports::csv(applications, command.bom)
                                : Exports::json(applications);
        if (command.output.empty())
          outcome.out = std::move(bytes);
        else
          writeAtomically(command.output, bytes);
        break;
      }
      case ApplicationsCommand::Action::done:
        for (const std::string& id : command.ids) {
          // Each ID has its own try, so one that fails adds its line to err and the rest are still
          // moved; the status stays 1 even if later ones succeed.
          try {
            // The folder is scanned anew for each ID, so the moves already made count: an
            // application moved by an earlier ID is no longer among those looked through.
            Application a =
                folder.find(id, command.undo ? ApplicationsFolder::Where::handled : ApplicationsFolder::Where::waiting);
            folder.move(a);
            outcome.out += (command.undo ? "back: " : "handled: ") + ShownText::visibleName(a.id()) + "\n";
          } catch (const ToolError& error) {
            outcome.err += failureLine(error);
            outcome.status = 1;
          }
        }
        break;
      default: break;
    }
  } catch (const ToolError& error) {
    outcome.err += failureLine(error);
    outcome.status = 1;
  }
  return outcome;
}
