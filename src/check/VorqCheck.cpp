// vorq-check's modes: check, fix, preview and menu.
#include "check/VorqCheck.h"

#include <filesystem>
#include <optional>
#include <vector>

#include "check/ArtCheck.h"
#include "check/BitmapFont.h"
#include "check/CheckError.h"
#include "check/FileBytes.h"
#include "check/NewsletterCheck.h"
#include "check/NewsletterFix.h"
#include "check/OffScreenProgram.h"
#include "check/PagePicture.h"
#include "check/PagePreview.h"
#include "check/PngWriter.h"
#include "console/TerminalRenderer.h"
#include "console/VgaPalette.h"

#ifndef VORQ_VERSION
// Used when the build defines no VORQ_VERSION; --version then prints "vorq-check unknown".
#define VORQ_VERSION "unknown"
#endif

namespace {

// Appends to a string instead of a stream, so findings stay in the Outcome until the whole run is
// over and main writes them out.
void print(std::string& out, std::string_view file, const std::vector<Diagnostic>& diagnostics) {
  for (const Diagnostic& d : diagnostics) out += formatDiagnostic(file, d) + "\n";
}

/// The menu key of a newsletter's file name, so the menu's echo is the program's.
unsigned char keyFor(const std::string& path) {
  std::string name = std::filesystem::path(path).filename().string();
  // The folder is stripped first and the match is exact: "issue/DATA6" gives '2', while "data6"
  // gives '1' like every other name.
  return name == "DATA6" ? '2' : name == "DATA7" ? '3' : '1';
}

/// Refuses screen art where a newsletter is needed, saying where the art is seen.
void refuseArt(const std::string& file, const char* why) {
  // With an error_code the test returns false where it would otherwise throw, so an unreadable
  // path also falls through to the mode's own reading.
  std::error_code error;
  if (!std::filesystem::is_regular_file(file, error)) return;  // the mode's own reading says what is wrong
  std::optional<ArtRole> role = ArtCheck::recognise(file, FileBytes::read(file));
  if (!role) return;
  const char* where = *role == ArtRole::titleScreen ? "the title screen: vorq-check --menu shows it under the menu"
                      : *role == ArtRole::pageFrame
                          ? "the page frame: vorq-check --preview NEWSLETTER shows it under a page"
                          : "screen art: vorq-check FILE checks it, and as DATA0 vorq-check --menu shows it";
  throw CheckError(file + ": is " + where + "; " + why);
}

// Looks `name` up relative to the current folder, which is also the folder preview() and menu()
// hand to OffScreenProgram, so the check and the run look in the same place.
void needArt(const char* name, const char* what) {
  if (!std::filesystem::is_regular_file(name))
    throw CheckError(std::string(name) + ": not in the current folder; " + what +
                     " is typed from there, so run vorq-check in the issue's folder");
}

}  // namespace

VorqCheck::VorqCheck(std::string term, std::string colorTerm)
    : term_(std::move(term)), colorTerm_(std::move(colorTerm)) {}

VorqCheck::Outcome VorqCheck::run(const CommandLine& line) const {
  // There is no default case, so a compiler can warn when a new mode lacks one; a value outside
  // the enumerators ends in the empty Outcome below, with status 0.
  switch (line.mode) {
    case CommandLine::Mode::help: return {0, std::string(usageText) + "\n" + helpText, ""};
    case CommandLine::Mode::version: return {0, std::string("vorq-check ") + VORQ_VERSION + "\n", ""};
    case CommandLine::Mode::check: return check(line);
    case CommandLine::Mode::fix: return fix(line);
    case CommandLine::Mode::preview: return preview(line);
    case CommandLine::Mode::menu: return menu(line);
  }
  return {};
}

VorqCheck::Outcome VorqCheck::check(const CommandLine& line) const {
  Outcome outcome;
  const NewsletterCheck checker;
  const ArtCheck artChecker;
  for (const std::string& file : line.files) {
    // The try sits inside the loop so that one file that fails is reported on err and the files
    // after it are still checked.
    try {
      const std::string bytes = FileBytes::read(file);
      CheckResult result;
      if (std::optional<ArtRole> role = ArtCheck::recognise(file, bytes)) {
        result = artChecker.check(file, *role);
      } else {
        result = checker.check(file);
        if (ArtCheck::looksLikeArt(bytes)) {
          // Under a newsletter's name the program reads it as a newsletter,
          // whatever it holds: the findings below are what it would do.
          result.diagnostics.insert(result.diagnostics.begin(),
                                    {{1, 1},
                                     false,
                                     Severity::warning,
                                     "this looks like screen art (escape sequences, or a SAUCE record), but the "
                                     "program reads " +
                                         std::filesystem::path(file).filename().string() +
                                         " as a newsletter; the title screen is DATA0 and the page frame DATA3"});
          // The checker set its flags before this finding was added, so the flag is raised by
          // hand; without it --strict would not count the finding.
          result.warnings = true;
        }
      }
      print(outcome.out, file, result.diagnostics);
      // The maximum keeps the worst status of all files: after an unreadable file (2), a file with
      // errors gives max(2, 1) = 2.
      if (result.errors || (line.strict && result.warnings)) outcome.status = std::max(outcome.status, 1);
    } catch (const CheckError& error) {
      outcome.err += std::string("vorq-check: ") + error.what() + "\n";
      outcome.status = 2;
    }
  }
  return outcome;
}

VorqCheck::Outcome VorqCheck::fix(const CommandLine& line) const {
  // Comes before the conversion, so refused art leaves the output file untouched. The command line
  // must hold two names here: input first, then output.
  refuseArt(line.files[0], "--fix converts newsletters, and art is typed byte for byte as it is");
  Outcome outcome;
  FixResult result = NewsletterFix().run(line.files[0], line.files[1], line.count);
  print(outcome.out, line.files[0], result.input);
  print(outcome.out, line.files[1], result.output);
  outcome.status = result.failed ? 1 : 0;
  return outcome;
}

namespace {

/// Writes `grids` as the mode asks: pictures, or text on standard output.
void show(const CommandLine& line, const std::vector<Grid>& grids, const std::vector<std::string>& pictureNames,
          ColourMode mode, std::string& out) {
  // Pictures replace the text: this branch returns with `out` unchanged. The font is loaded only
  // here, so text output needs no font file.
  if (!line.png.empty() || !line.pngDir.empty()) {
    const BitmapFont font = BitmapFont::load(line.font.empty() ? BitmapFont::defaultPath() : line.font);
    if (!line.pngDir.empty()) std::filesystem::create_directories(line.pngDir);
    for (std::size_t i = 0; i < grids.size(); ++i) {
      // A single picture path wins over the folder. With the folder "out" and the name
      // "DATA1-2.png" the picture goes to out/DATA1-2.png.
      std::string path = line.png.empty() ? (std::filesystem::path(line.pngDir) / pictureNames[i]).string() : line.png;
      PngWriter::write(path, PagePicture::width, PagePicture::height, PagePicture::render(grids[i], font), vgaPalette);
    }
    return;
  }
  for (std::size_t i = 0; i < grids.size(); ++i) {
    // The cell listing wins over plain text and gets no separator; the other two forms get a
    // newline between grids, none before the first.
    if (line.cells) {
      out += PagePreview::cellsText(grids[i]);
      continue;
    }
    if (i > 0) out += '\n';
    out += line.plain ? PagePreview::plainText(grids[i]) : PagePreview::colourText(grids[i], mode);
  }
}

}  // namespace

VorqCheck::Outcome VorqCheck::preview(const CommandLine& line) const {
  const std::string& file = line.files[0];
  refuseArt(file, "--preview shows a newsletter's page in the frame DATA3");
  needArt("DATA3", "the page frame");
  // Reading the bytes first gives a plain message for a file that is not there.
  OffScreenProgram program(std::filesystem::current_path());
  NewsletterRun run = program.showNewsletter(file, keyFor(file));

  Outcome outcome;
  std::vector<Grid> pages;
  // Copies the finished pages in order, so index i holds page i + 1; the numbering below relies on
  // that.
  for (const NewsletterRun::Page& page : run.pages) pages.push_back(page.grid);
  if (run.error) {
    // The page that fails shows as the program leaves the screen, report and all.
    pages.push_back(run.finalScreen);
    // Counted after the final screen is added, so it is that screen's own page number: two
    // finished pages and then an error make it 3. The run goes on to show the pages, with status
    // 1.
    const int failing = static_cast<int>(pages.size());
    outcome.err += file + ": error " + std::to_string(run.error->number) +
                   (run.pagesBegun == 0 ? " before the first page" : " on page " + std::to_string(failing)) +
                   "; page " + std::to_string(failing) + " is the screen the program leaves\n";
    outcome.status = 1;
  }
  // Reached only without an error, since an error has already added the final screen.
  if (pages.empty()) {
    outcome.err += file + ": no page shows (the page count is below 1)\n";
    outcome.status = 1;
    return outcome;
  }

  std::vector<Grid> shown;
  std::vector<std::string> names;
  const std::string stem = std::filesystem::path(file).filename().string();
  for (std::size_t i = 0; i < pages.size(); ++i) {
    // line.page counts from 1. The name keeps the number from the whole run, so page 3 shown alone
    // is still DATA1-3.png.
    if (!line.all && static_cast<int>(i) + 1 != line.page) continue;
    shown.push_back(pages[i]);
    names.push_back(stem + "-" + std::to_string(i + 1) + ".png");
  }
  // Cannot happen when all pages are asked for. Page 5 of a three-page file gives "has 3 pages,
  // not 5", and the exception makes main end with status 2.
  if (shown.empty())
    throw CheckError(file + ": has " + std::to_string(pages.size()) + (pages.size() == 1 ? " page" : " pages") +
                     ", not " + std::to_string(line.page));
  show(line, shown, names, TerminalRenderer::modeFor(term_, colorTerm_), outcome.out);
  return outcome;
}

VorqCheck::Outcome VorqCheck::menu(const CommandLine& line) const {
  needArt("DATA0", "the title screen");
  OffScreenProgram program(std::filesystem::current_path());
  Outcome outcome;
  // The menu is a single grid, so no separator is written, and its colours follow the same
  // terminal settings as a page preview.
  show(line, {program.menu()}, {}, TerminalRenderer::modeFor(term_, colorTerm_), outcome.out);
  return outcome;
}
