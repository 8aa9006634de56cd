// Shows a newsletter page by page in its frame.
#pragma once

#include <array>
#include <cstddef>
#include <string>

#include "Services.h"
#include "console/Grid.h"
#include "console/TextScreen.h"
#include "news/NewsletterHeader.h"

/// What the page being drawn (or drawn last) put where, as the screen and the
/// file told while it was drawn. vorq-check reads it to say what a title or a
/// line does, so that the fit and wrap rules are worked out in one place.
struct PageRecord {
  /// A text of the page: where the cursor was put for it, and where its bytes went.
  struct Text {
    Position placed;
    TextSpan span;
  };
  /// A page line: its bytes, where it began in the file, where its bytes went,
  /// how many rows down it and its line end moved the cursor (1 when it fits)
  /// and how many of those the screen scrolled.
  struct Line {
    std::string text;
    std::size_t offset = 0;
    TextSpan span;
    long rows = 0;
    long scrolls = 0;
  };

  Text title;
  Text author;  ///< the author's own bytes, after "Written by "
  std::array<Line, 15> lines{};
  int linesRead = 0;  ///< fewer than 15 when the data ran out on this page
  long scrolls = 0;   ///< rows the screen scrolled while the lines were drawn
};

/// The page viewer of menu keys 1, 2 and 3.
class PageViewer {
 public:
  /// The file number the newsletter is read as.
  static constexpr int newsletterFile = 5;
  /// Lines to a page.
  static constexpr int linesPerPage = 15;

  explicit PageViewer(Services& services);
  /// Shows the newsletter of `key` ("1" DATA5, "2" DATA6, "3" DATA7) as file
  /// number 5, which stays open for the menu to close.
  void show(unsigned char key);
  /// Shows the newsletter already open for input as `newsletterFile`, from its header on.
  void showOpenNewsletter();
  /// The page being drawn, or the last one drawn.
  const PageRecord& lastPage() const { return page_; }

 private:
  void showPage(const NewsletterHeader& header);
  Services& services_;
  PageRecord page_;
};
