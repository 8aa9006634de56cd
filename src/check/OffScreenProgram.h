// The program's own menu and page viewer run on a screen that no terminal
// shows: what vorq-check checks and previews is what they draw.
#pragma once

#include <cstddef>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "Services.h"
#include "check/TypingShell.h"
#include "console/ConsoleDevice.h"
#include "console/Delay.h"
#include "console/Display.h"
#include "console/KeySource.h"
#include "console/LineInput.h"
#include "console/TextScreen.h"
#include "console/ToneQueue.h"
#include "files/FileTable.h"
#include "menu/MainMenu.h"
#include "news/PageViewer.h"
#include "system/ServiceError.h"

/// What a newsletter did in the page viewer.
struct NewsletterRun {
  /// One page as it waited for its key.
  struct Page {
    Grid grid;  ///< blank when the screens are not kept
    PageRecord record;
  };
  std::vector<Page> pages;
  /// The failure that ended the showing, if one did.
  std::optional<ServiceError> error;
  /// Where the file stood when it failed, or after the last page.
  std::size_t endOffset = 0;
  /// Pages begun (the frame typed); one more than `pages` when a page failed.
  int pagesBegun = 0;
  /// The page being drawn when it failed: what its lines had come to.
  PageRecord failedPage;
  /// The screen at the end: after a failure, with the program's error report.
  Grid finalScreen;
};

/// The program's services and features on an off-screen screen, with keys
/// that answer every wait at once.
class OffScreenProgram {
 public:
  /// Art files are typed from `artFolder`; without one nothing is typed.
  explicit OffScreenProgram(std::optional<std::filesystem::path> artFolder);
  OffScreenProgram(const OffScreenProgram&) = delete;
  OffScreenProgram& operator=(const OffScreenProgram&) = delete;

  /// The menu as it waits for its key, typed from (1, 1) on a blank screen as
  /// after a cleared terminal.
  Grid menu();
  /// Shows the newsletter at `path` as the page viewer does. With a
  /// `menuKey` the menu is drawn first and left with that key, as in the
  /// program, so that the console's state and the current colour are the
  /// program's. Without `keepScreens` the pages' cells are not kept.
  NewsletterRun showNewsletter(const std::string& path, std::optional<unsigned char> menuKey, bool keepScreens = true);
  /// The names the typing did not find.
  const std::set<std::string>& missingArt() const { return shell_.missing(); }

 private:
  /// A display nobody sees.
  struct NoDisplay : Display {
    void present(const Grid&, Position, bool, RowMask) override {}
    void bell() override {}
  };
  /// Keys that hand each wait to the program run's own handler.
  struct Answers : KeySource {
    Key nextKey() override { return Key{answer(), false}; }
    std::function<unsigned char()> answer;
  };
  /// Delays that pass at once.
  struct NoDelay : Delay {
    void wait(long) override {}
  };

  NoDisplay display_;
  Answers keys_;
  ToneQueue tones_;
  TextScreen screen_;
  ConsoleDevice console_;
  LineInput lineInput_;
  FileTable files_;
  TypingShell shell_;
  NoDelay delay_;
  Services services_;
  MainMenu menu_;
  PageViewer viewer_;
};
