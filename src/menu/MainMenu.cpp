// The main menu: the title screen, the menu texts over it, the key loop and
// the farewell banner.
#include "menu/MainMenu.h"

#include <string>

#include "console/TextScreen.h"
#include "files/FileTable.h"
#include "files/Shell.h"

namespace {

/// The farewell banner: 25 rules, the name, 36 rules; 80 bytes.
std::string farewellBanner() { return std::string(25, '\xC4') + "[ VoRQ NewsLetter ]" + std::string(36, '\xC4'); }

}  // namespace

MainMenu::MainMenu(Services& services) : services_(services) {}

unsigned char MainMenu::enter() {
  TextScreen& screen = services_.screen;
  services_.files.closeAll();
  // The texts are the menu's own constants, written at every entry because
  // every feature leaves the screen drawn over.
  std::string release = "Release No. 1";
  std::string date = "10/10/91";
  const std::string items[] = {"Words of the President", "WareZ Update", "Local R0d3nt Update",
                               "[VoRQ] Application Forms"};
  std::string prompt = "Your Choice [ ]";

  // The title is typed wherever the cursor stands: the menu does not clear first.
  services_.shell.runShell("Type DATA0");

  auto write = [&](int row, int column, const std::string& text) {
    screen.locate(row, column);
    screen.printText(text);
    screen.endLine();
  };
  screen.setColour(8);
  write(2, 59, release);
  write(4, 66, date);
  screen.setColour(9);
  for (int i = 0; i < 4; ++i) write(12 + i, 56, items[i]);
  screen.setColour(12);
  write(10, 52, prompt);
  screen.setColour(30);
  write(10, 65, "_");

  for (;;) {
    screen.locate(10, 65);
    std::string key = screen.readKeys(1);
    if (static_cast<unsigned char>(key[0]) > '7') continue;
    screen.locate(10, 65);
    screen.setColour(4);
    screen.printText(key);
    screen.endLine();
    // The echo shows at once: whatever the key starts next (the title typed
    // again, a page's frame) may take a while before it paints.
    screen.paint();
    return static_cast<unsigned char>(key[0]);
  }
}

void MainMenu::farewell() {
  TextScreen& screen = services_.screen;
  screen.clearScreen();
  const std::string banner = farewellBanner();
  for (int i = 0; i < 15; ++i) {
    screen.locate(14, 1);
    screen.printText(banner);
    screen.endLine();
  }
  // The program ends next: nothing waits that would paint.
  screen.paint();
}
