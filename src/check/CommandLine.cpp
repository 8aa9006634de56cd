// vorq-check's command line.
#include "check/CommandLine.h"

#include <charconv>

#include "check/CheckError.h"

// Written by hand beside the option names that parse compares, so a renamed or added option must
// be changed in both places. The option --cells stands only in the help text below.
const char* const usageText =
    "usage: vorq-check [--strict] FILE...\n"
    "       vorq-check --fix [--count] IN OUT\n"
    "       vorq-check --preview [--page N | --all] [--plain] [--png OUT.png | --png-dir DIR] [--font PSF] FILE\n"
    "       vorq-check --menu [--plain] [--png OUT.png] [--font PSF]\n"
    "       vorq-check -h | --help | -V | --version\n";

const char* const helpText =
    "Checks, converts and previews the newsletters and screen art of a VoRQ issue\n"
    "with the program's own reading, page viewer and screen.\n"
    "\n"
    "  FILE...         check each file: a newsletter (DATA5, DATA6, DATA7) as the\n"
    "                  page viewer reads it, screen art (DATA0, DATA3, or a file\n"
    "                  of escape sequences) as the interpreter types it\n"
    "  --strict        with FILE...: warnings fail too (exit status 1)\n"
    "  --fix IN OUT    write newsletter IN as OUT in code page 437 with CR LF\n"
    "  --count         with --fix: set the page count from the lines\n"
    "  --preview FILE  show a page of newsletter FILE in its frame (DATA3)\n"
    "  --page N        with --preview: the page to show (1 unless told)\n"
    "  --all           with --preview: every page\n"
    "  --menu          show the menu over the title screen (DATA0)\n"
    "  --plain         with --preview or --menu: glyphs only, no colours\n"
    "  --cells         with --preview or --menu: each cell's byte and attribute\n"
    "                  in hex, for tests\n"
    "  --png OUT.png   with --preview or --menu: write a 640x400 picture\n"
    "  --png-dir DIR   with --preview --all: one picture per page in DIR\n"
    "  --font PSF      with --png or --png-dir: the 8x16 PSF font to draw with\n"
    "  -h, --help      show this help and exit\n"
    "  -V, --version   show the version and exit\n"
    "\n"
    "The preview and the menu type DATA3 and DATA0 from the current folder.\n"
    "Exit status: 0 nothing found, 1 an error found (with --strict a warning),\n"
    "2 vorq-check could not do its work.\n"
    "See vorq-check(1), and vorq-newsletter(5) for the files of an issue.\n";

// Works in two steps: the loop records what was given, then the switch tests the combination
// against the final mode. Options may therefore stand before or after the mode they belong to:
// "--page 2 --preview DATA6" reads the same as "--preview --page 2 DATA6".
CommandLine CommandLine::parse(const std::vector<std::string>& arguments) {
  CommandLine line;
  bool modeGiven = false;
  // Mode::check is the default and has no option of its own, so a flag has to tell a chosen mode
  // from the initial one. Repeating the same mode passes; "--fix --menu" throws.
  auto setMode = [&](Mode mode) {
    if (modeGiven && line.mode != mode) throw CheckError("choose one of --fix, --preview and --menu");
    line.mode = mode;
    modeGiven = true;
  };
  // The page is 1 by default, so its value cannot show whether --page was given. Without this flag
  // "--page 1 --all" would pass.
  bool pageGiven = false;
  for (std::size_t i = 0; i < arguments.size(); ++i) {
    const std::string& a = arguments[i];
    // Moves the loop on past the value, so it is not read again as an option or file. The next
    // argument is taken whatever it looks like: "--png --plain" stores "--plain" as the picture's
    // path.
    auto value = [&]() -> const std::string& {
      if (i + 1 >= arguments.size()) throw CheckError(a + " needs a value");
      return arguments[++i];
    };
    // Returns before the combination checks, so "--fix --help" gives help though no files are
    // named. An argument refused earlier in the loop still throws first.
    if (a == "--help" || a == "-h") {
      line.mode = Mode::help;
      return line;
    } else if (a == "--version" || a == "-V") {
      line.mode = Mode::version;
      return line;
    } else if (a == "--strict") {
      line.strict = true;
    } else if (a == "--fix") {
      setMode(Mode::fix);
    } else if (a == "--count") {
      line.count = true;
    } else if (a == "--preview") {
      setMode(Mode::preview);
    } else if (a == "--menu") {
      setMode(Mode::menu);
    } else if (a == "--page") {
      const std::string& n = value();
      auto [end, ec] = std::from_chars(n.data(), n.data() + n.size(), line.page);
      // from_chars stops at the first character that is no digit, so "3x" reads as 3 and only the
      // end test refuses it. A number too large for int sets ec, and 0 or -2 fails the range test.
      if (ec != std::errc{} || end != n.data() + n.size() || line.page < 1)
        throw CheckError("--page needs a page number from 1");
      pageGiven = true;
    } else if (a == "--all") {
      line.all = true;
    } else if (a == "--plain") {
      line.plain = true;
    } else if (a == "--cells") {
      line.cells = true;
    } else if (a == "--png") {
      line.png = value();
    } else if (a == "--png-dir") {
      line.pngDir = value();
    } else if (a == "--font") {
      line.font = value();
    } else if (a == "--") {
      // Takes the rest as files unread, which lets a name start with a dash. With nothing after
      // "--" the range is empty.
      line.files.insert(line.files.end(), arguments.begin() + static_cast<long>(i) + 1, arguments.end());
      // The size test lets a lone "-" through as a file name.
      break;
    } else if (a.size() > 1 && a[0] == '-') {
      throw CheckError("unknown option " + a);
    } else {
      line.files.push_back(a);
    }
  }

  // An empty path means no picture was asked for.
  const bool picture = !line.png.empty() || !line.pngDir.empty();
  switch (line.mode) {
    case Mode::check:
      if (line.files.empty()) throw CheckError("name at least one newsletter");
      if (line.count || line.all || pageGiven || line.plain || line.cells || picture)
        throw CheckError("that option belongs to --fix or --preview");
      break;
    case Mode::fix:
      if (line.files.size() != 2) throw CheckError("--fix takes IN and OUT");
      if (line.strict || line.all || pageGiven || line.plain || line.cells || picture)
        throw CheckError("--fix takes only --count");
      break;
    case Mode::preview:
      if (line.files.size() != 1) throw CheckError("--preview takes one newsletter");
      if (line.all && pageGiven) throw CheckError("choose --page or --all");
      // With the next test, this leaves at most one of png and pngDir set, matching one page or
      // all of them.
      if (!line.pngDir.empty() && !line.all) throw CheckError("--png-dir goes with --all");
      if (!line.png.empty() && line.all) throw CheckError("--all writes its pictures with --png-dir");
      if (line.strict || line.count) throw CheckError("that option belongs to the check or --fix");
      break;
    case Mode::menu:
      if (!line.files.empty()) throw CheckError("--menu takes no file: it types DATA0 from the current folder");
      if (line.strict || line.count || line.all || pageGiven || !line.pngDir.empty())
        throw CheckError("--menu takes only --plain, --png and --font");
      break;
    case Mode::help:
    case Mode::version: break;
  }
  // Only preview and menu can fail here, since the other modes that reach this point have refused
  // both options already.
  if (line.plain && line.cells) throw CheckError("choose --plain or --cells");
  return line;
}
