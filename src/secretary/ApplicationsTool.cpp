// Every byte that comes from a file reaches the output through ShownText, so
// nothing of an application can act on the secretary's terminal.
#include "secretary/ApplicationsTool.h"

#include "secretary/ApplicationsFolder.h"
#include "secretary/AtomicFile.h"
#include "secretary/DoorConfig.h"
#include "secretary/Exports.h"
#include "secretary/RecordFields.h"
#include "secretary/ShownText.h"
#include "secretary/ToolError.h"

#ifndef VORQ_VERSION
// Carries out one parsed command and gathers its text and status in an Outcome instead of
// printing. Help and version are answered before any folder is looked up, so they work without a
// configuration. List and export take their files through chosen, while show and done look up IDs
// with find. A ToolError from the steps below ends up as text in err with status 1.
#define VORQ_VERSION "unknown"
#endif

namespace {

// Key fields and free text have different visible forms; the field's own description decides which
// applies.
std::string fieldText(const RecordField& field, const std::string& value) {
  return field.keys() ? ShownText::visibleKeys(value) : ShownText::visible(value);
}

std::string fromOf(const Application& a) { return a.collected ? a.collected->from() : "-"; }

// The limit is inclusive, so a file stamped exactly at --since is kept. Files without a collected
// name are judged by their modification time, and the newest-first order of the scan is preserved.
std::vector<Application> chosen(const ApplicationsFolder& folder, const ApplicationsCommand& command) {
  std::vector<Application> all = folder.scan(command.all);
  std::vector<Application> kept;
  for (Application& a : all)
    if (command.since.empty() || a.stamp >= command.since) kept.push_back(std::move(a));
  return kept;
}

// The width includes the colon: From at width 13 becomes "From:" and eight spaces. A longer label
// is left uncut.
std::string padded(std::string_view label, std::size_t width) {
  std::string text = std::string(label) + ":";
  if (text.size() < width) text.resize(width, ' ');
  return text;
}

}  // namespace

// Record fields are printed only for a whole application; otherwise the problem takes their place,
// while stamp, sender and ID stay in the same order.
std::string ApplicationsTool::listLine(const Application& a) {
  std::string line = readableStamp(a.stamp) + "  " + fromOf(a) + "  ";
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

// Builds the text from what is known: details of the collection when the name could be parsed,
// else the modification time, then the fields that were read, then any problem.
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
    // Fields that were not reached are left out rather than shown as blank answers: with
    // fieldsRead at 3, the fields at 0, 1 and 2 appear.
    if (static_cast<int>(i) >= a.reading.fieldsRead) break;
    const std::string& value = a.reading.record.*field.member;
    text += padded(field.label, width) + fieldText(field, value);
    if (!field.keys() && ShownText::needsBytes(value)) text += "   (bytes " + ShownText::hex(value) + ")";
    text += "\n";
  }
  if (!a.whole()) {
    text += padded("Problem", width) + a.problem + "\n";
    // Nothing is printed here for an empty file or one that was not read; otherwise a broken
    // record can be inspected in full beside the fields.
    if (!a.bytes.empty())
      text += padded("Bytes", width) + std::to_string(a.bytes.size()) + ": " + ShownText::visible(a.bytes) + "\n";
  }
  return text;
}

ApplicationsTool::Outcome ApplicationsTool::run(const ApplicationsCommand& command) const {
  Outcome outcome;
  if (command.action == ApplicationsCommand::Action::help) {
    outcome.out = applicationsUsage;
    return outcome;
  }
  if (command.action == ApplicationsCommand::Action::version) {
    outcome.out = std::string("vorq-applications ") + VORQ_VERSION + "\n";
    return outcome;
  }
  try {
    // A folder given with -d wins, and the configuration is then not consulted at all.
    std::string path = command.folder.empty() ? applicationsFolderOf(command.config) : command.folder;
    ApplicationsFolder folder(path, now_);
    switch (command.action) {
      case ApplicationsCommand::Action::list:
        for (const Application& a : chosen(folder, command)) outcome.out += listLine(a);
        break;
      case ApplicationsCommand::Action::show:
        outcome.out = shown(folder.find(command.ids.front(), ApplicationsFolder::Where::both));
        break;
      case ApplicationsCommand::Action::exportCsv:
      case ApplicationsCommand::Action::exportJson: {
        std::vector<Application> applications = chosen(folder, command);
        // The whole export is built in memory before the output file is touched, so a failure
        // while scanning leaves an existing file alone. With -o nothing goes to out.
        std::string bytes = command.action == ApplicationsCommand::Action::exportCsv ? Exports::csv(applications)
                                                                                     : Exports::json(applications);
        if (command.output.empty())
          outcome.out = std::move(bytes);
        else
          writeAtomically(command.output, bytes);
        break;
      }
      case ApplicationsCommand::Action::done:
        for (const std::string& id : command.ids) {
          // Each ID has its own catch, so one failure does not stop the rest: for A B C with B
          // unknown, A and C are moved, err gets one line and the status is 1. Every find scans
          // again and so sees the moves made before it.
          try {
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
    // Reached by failures that concern the whole command, such as an unreadable folder, an ID that
    // show cannot find or an export that cannot be written.
    outcome.err += failureLine(error);
    outcome.status = 1;
  }
  return outcome;
}
