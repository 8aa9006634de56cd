// Shows a newsletter page by page: frame, title, author, fifteen lines, prompt.
#include "news/PageViewer.h"

#include "console/TextScreen.h"
#include "files/CommandShell.h"
#include "files/FileTable.h"

namespace {
constexpr int newsletterFile = 5;
constexpr int linesPerPage = 15;
}  // namespace

PageViewer::PageViewer(Services& services) : services_(services) {}

void PageViewer::show(unsigned char key) {
  std::string name = key == '1' ? "DATA5" : key == '2' ? "DATA6" : "DATA7";
  services_.files.openFile(newsletterFile, name, FileMode::input);
  NewsletterHeader header = NewsletterHeader::read(services_.files, newsletterFile);
  // The page number is a single-precision number like the count it is compared with.
  for (float page = 1; page <= header.pageCount; page = page + 1.0f) showPage(header);
}

void PageViewer::showPage(const NewsletterHeader& header) {
  TextScreen& screen = services_.screen;
  screen.clearScreen();
  services_.shell.runShell("Type DATA3");

  screen.locate(2, 52);
  screen.setColour(8);
  screen.printText(header.title);
  screen.endLine();
  screen.locate(4, 52);
  screen.printText("Written by ");
  screen.printText(header.author);
  screen.endLine();

  // Black cells over the frame: 26 blanks do not fit from column 56, so the
  // fit rule puts them at columns 1 to 26 of the next row.
  screen.setColour(0);
  const std::string blanks26(26, ' ');
  screen.locate(16, 56);
  screen.printText(blanks26);
  screen.endLine();
  screen.locate(17, 56);
  screen.printText(blanks26);
  screen.endLine();
  screen.locate(18, 56);
  screen.printText(std::string(18, ' '));
  screen.endLine();

  // Every line is read before any is drawn, so a page that runs out of data
  // shows none of its lines.
  std::array<std::string, linesPerPage> lines;
  for (std::string& line : lines) line = services_.files.readLine(newsletterFile);

  screen.setColour(11);
  screen.locate(5, 2);
  for (const std::string& line : lines) {
    screen.printText(line);
    screen.endLine();
  }

  screen.locate(23, 10);
  screen.setColour(9);
  screen.printText("Press [ENTER] When Ready");
  screen.endLine();
  screen.setColour(14);
  screen.locate(23, 17);
  screen.printText("ENTER");
  screen.endLine();
  screen.readKeys(1);
}
