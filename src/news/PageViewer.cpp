// Shows a newsletter page by page: frame, title, author, fifteen lines, prompt.
#include "news/PageViewer.h"

#include "files/FileTable.h"
#include "files/Shell.h"

PageViewer::PageViewer(Services& services) : services_(services) {}

void PageViewer::show(unsigned char key) {
  std::string name = key == '1' ? "DATA5" : key == '2' ? "DATA6" : "DATA7";
  services_.files.openFile(newsletterFile, name, FileMode::input);
  showOpenNewsletter();
}

void PageViewer::showOpenNewsletter() {
  NewsletterHeader header = NewsletterHeader::read(services_.files, newsletterFile);
  // The page number is a single-precision number like the count it is compared with.
  for (float page = 1; page <= header.pageCount; page = page + 1.0f) showPage(header);
}

void PageViewer::showPage(const NewsletterHeader& header) {
  TextScreen& screen = services_.screen;
  page_ = PageRecord{};
  screen.clearScreen();
  services_.shell.runShell("Type DATA3");

  screen.locate(2, 52);
  screen.setColour(8);
  page_.title.placed = screen.cursor();
  screen.printText(header.title);
  page_.title.span = screen.lastText();
  screen.endLine();
  screen.locate(4, 52);
  screen.printText("Written by ");
  page_.author.placed = screen.cursor();
  screen.printText(header.author);
  page_.author.span = screen.lastText();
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
  for (PageRecord::Line& line : page_.lines) {
    line.offset = services_.files.position(newsletterFile);
    line.text = services_.files.readLine(newsletterFile);
    ++page_.linesRead;
  }

  screen.setColour(11);
  screen.locate(5, 2);
  const long scrollsBefore = screen.scrolls();
  for (PageRecord::Line& line : page_.lines) {
    const int row = screen.cursor().row;
    const long scrolled = screen.scrolls();
    screen.printText(line.text);
    line.span = screen.lastText();
    screen.endLine();
    line.scrolls = screen.scrolls() - scrolled;
    line.rows = screen.cursor().row - row + line.scrolls;
  }
  page_.scrolls = screen.scrolls() - scrollsBefore;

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
