// Options may stand before or after the command word; "--" ends them.
#include "secretary/ApplicationsCommand.h"

#include <algorithm>

#include "secretary/CollectedName.h"
#include "secretary/ToolError.h"

// Turns the program's arguments into one ApplicationsCommand and holds the usage and help texts.
// parse goes through the arguments once, filling the command and a few local flags, and only then
// checks which options and IDs fit the command word, since an option may come before the word it
// belongs to. A date passes through sinceStamp, whose empty answer means it was refused. Bad
// arguments leave parse as a ToolError, so a command it returns keeps the rules checked here.
const char* const applicationsUsage =
    "usage: vorq-applications [-f CONF | -d DIR] [list] [--since DATE] [--all]\n"
    "       vorq-applications [-f CONF | -d DIR] show ID\n"
    "       vorq-applications [-f CONF | -d DIR] export --csv [--bom] | --json [-o FILE] [--since DATE] [--all]\n"
    "       vorq-applications [-f CONF | -d DIR] done [--undo] ID...\n"
    "       vorq-applications -h | --help | -V | --version\n";

std::string applicationsHelp() {
  return std::string(applicationsUsage) +
         "\n"
         "Commands:\n"
         "  list          the applications waiting, newest first (the default)\n"
         "  show ID       one application, every field labelled\n"
         "  export        the applications as CSV or JSON\n"
         "  done ID...    moves applications into handled/\n"
         "\n"
         "Options:\n"
         "  -f CONF       the door's configuration naming the folder (/etc/vorq/door.conf)\n"
         "  -d DIR        the applications folder itself\n"
         "  --since DATE  only those collected at or after DATE, in UTC (2026-12-25, 2026-12-25T14:05)\n"
         "  --all         the handled applications too\n"
         "  --csv         export as CSV for a spreadsheet\n"
         "  --bom         begin the CSV with a byte order mark, for spreadsheets that need one to read UTF-8\n"
         "  --json        export as JSON, every byte kept\n"
         "  -o FILE       write the export to FILE, atomically, readable by its owner alone\n"
         "  --undo        with done: moves handled applications back\n"
         "  -h, --help    this text\n"
         "  -V, --version the version\n"
         "\n"
         "Manual pages: vorq-applications(1), vorq-door(8), vorq(1).\n";
}

// Only the digits count: the separators are dropped wherever they stand, and any other character
// refuses the text. "2026-12-25T14:05" becomes 202612251405, is filled to 20261225140500 and
// returned as "20261225-140500".
std::string sinceStamp(const std::string& text) {
  std::string digits;
  for (char c : text) {
    if (c >= '0' && c <= '9')
      digits += c;
    else if (c != '-' && c != ':' && c != 'T' && c != ' ')
      return "";
  }
  if (digits.size() != 8 && digits.size() != 12 && digits.size() != 14) return "";
  // A date alone or one without seconds is filled with zeros, so it means the start of that day or
  // minute.
  digits.resize(14, '0');
  auto two = [&](std::size_t at) { return (digits[at] - '0') * 10 + (digits[at + 1] - '0'); };
  if (!isCalendarDate(two(0) * 100 + two(2), two(4), two(6)) || two(8) > 23 || two(10) > 59 || two(12) > 59) return "";
  return digits.substr(0, 8) + "-" + digits.substr(8);
}

ApplicationsCommand ApplicationsCommand::parse(const std::vector<std::string>& arguments) {
  ApplicationsCommand command;
  std::string word;
  // These flags are needed because the command's own fields cannot tell an option left out from
  // one given; config, for one, starts with a default path.
  bool csv = false, json = false, options = true, sinceGiven = false, outputGiven = false, configGiven = false;
  for (std::size_t i = 0; i < arguments.size(); ++i) {
    const std::string& a = arguments[i];
    // Moves i on to the value, so the loop does not read it again as an argument; the value is
    // taken even when it begins with '-'. The reference a still names the option afterwards, not
    // its value.
    auto value = [&]() -> const std::string& {
      if (i + 1 >= arguments.size()) throw ToolError(a + " needs a value");
      return arguments[++i];
    };
    if (options && a == "--") {
      // From here on every argument is the command word or an ID, which lets an ID begin with '-'.
      options = false;
    } else if (options && (a == "--help" || a == "-h")) {
      // Returns before the checks after the loop, so help is given even beside options that do not
      // fit together; an argument before it that is wrong by itself still throws first.
      command.action = Action::help;
      return command;
    } else if (options && (a == "--version" || a == "-V")) {
      command.action = Action::version;
      return command;
    } else if (options && a == "-f") {
      command.config = value();
      configGiven = true;
    } else if (options && a == "-d") {
      command.folder = value();
      // An empty folder stands for "take the configuration's", so an empty value must not pass as
      // if -d had not been given.
      if (command.folder.empty()) throw ToolError("-d needs a folder");
    } else if (options && (a == "--since" || a.starts_with("--since="))) {
      std::string date = a == "--since" ? value() : a.substr(8);
      command.since = sinceStamp(date);
      if (command.since.empty())
        throw ToolError("--since takes a date such as 2026-12-25 or 2026-12-25T14:05, not '" + date + "'");
      sinceGiven = true;
    } else if (options && a == "--all") {
      command.all = true;
    } else if (options && a == "--csv") {
      csv = true;
    } else if (options && a == "--bom") {
      command.bom = true;
    } else if (options && a == "--json") {
      json = true;
    } else if (options && a == "-o") {
      command.output = value();
      if (command.output.empty()) throw ToolError("-o needs a file");
      outputGiven = true;
    } else if (options && a == "--undo") {
      command.undo = true;
    } else if (options && a.size() > 1 && a.front() == '-') {
      // A lone "-" is too short to count as an option and goes on as a command word or an ID.
      throw ToolError("unknown option " + a);
    } else if (word.empty()) {
      word = a;
      if (word != "list" && word != "show" && word != "export" && word != "done")
        throw ToolError("unknown command '" + word + "'");
    } else {
      command.ids.push_back(a);
    }
  }
  if (configGiven && !command.folder.empty()) throw ToolError("-f and -d both name the folder: give one");
  if (word.empty()) word = "list";

  bool listing = word == "list" || word == "export";
  if ((sinceGiven || command.all) && !listing) throw ToolError("--since and --all go with list and export");
  if ((csv || json || outputGiven) && word != "export") throw ToolError("--csv, --json and -o go with export");
  if (command.undo && word != "done") throw ToolError("--undo goes with done");
  // csv alone is enough to test, as the check on export above has already refused --csv with any
  // other word.
  if (command.bom && !csv) throw ToolError("--bom goes with export --csv");
  if (word == "list") {
    if (!command.ids.empty()) throw ToolError("list takes no IDs");
    command.action = Action::list;
  } else if (word == "show") {
    if (command.ids.size() != 1) throw ToolError("show takes one ID");
    command.action = Action::show;
  } else if (word == "export") {
    if (!command.ids.empty()) throw ToolError("export takes no IDs");
    // Equal flags mean neither format was asked for or both were.
    if (csv == json) throw ToolError("export needs one of --csv and --json");
    command.action = csv ? Action::exportCsv : Action::exportJson;
  } else {
    if (command.ids.empty()) throw ToolError("done takes one or more IDs");
    command.action = Action::done;
  }
  return command;
}
