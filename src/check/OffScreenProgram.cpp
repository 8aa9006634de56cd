// The program's menu and page viewer on an off-screen screen.
#include "check/OffScreenProgram.h"

#include "files/ErrorReport.h"

// Runs the menu and the viewer without waiting for anyone: each key wait calls keys_.answer, so
// both methods set that handler before they start, and the handler is also where a waiting screen
// is copied. The two share one screen, file table and shell.
OffScreenProgram::OffScreenProgram(std::optional<std::filesystem::path> artFolder)
    : tones_([] {}, std::chrono::milliseconds(0)),
      screen_(display_, keys_, tones_),
      console_(screen_, tones_),
      lineInput_(screen_),
      shell_(screen_, console_, std::move(artFolder)),
      services_{screen_, lineInput_, files_, shell_, delay_},
      menu_(services_),
      viewer_(services_) {}

Grid OffScreenProgram::menu() {
  Grid shown;
  keys_.answer = [&] {
    shown = screen_.grid();
    return static_cast<unsigned char>('1');
  };
  menu_.enter();
  return shown;
}

NewsletterRun OffScreenProgram::showNewsletter(const std::string& path, std::optional<unsigned char> menuKey,
                                               bool keepScreens) {
  NewsletterRun run;
  if (menuKey) {
    keys_.answer = [key = *menuKey] { return key; };
    menu_.enter();
  }
  keys_.answer = [&] {
    run.pages.push_back({keepScreens ? screen_.grid() : Grid{}, viewer_.lastPage()});
    return static_cast<unsigned char>('\r');
  };
  // Taken after the menu, so that anything it ran through the shell is left out; the difference
  // below counts this newsletter's pages alone.
  const int runsBefore = shell_.runs();
  try {
    files_.openPath(PageViewer::newsletterFile, path, FileMode::input);
    viewer_.showOpenNewsletter();
    run.endOffset = files_.position(PageViewer::newsletterFile);
  } catch (const ServiceError& error) {
    run.error = error;
    try {
      // When the open itself failed this throws as well, and endOffset keeps its 0.
      run.endOffset = files_.position(PageViewer::newsletterFile);
    } catch (const ServiceError&) {
      // The file did not open: there is no place in it.
    }
    run.failedPage = viewer_.lastPage();
    // As main does: the report, then the end.
    reportError(screen_, error);
  }
  run.pagesBegun = shell_.runs() - runsBefore;
  endProgram(files_);
  // Copied last, so that after a failure the error report is in it.
  run.finalScreen = screen_.grid();
  return run;
}
