// Shows a newsletter page by page in its frame.
#pragma once

#include <array>
#include <string>

#include "Services.h"
#include "news/NewsletterHeader.h"

/// The page viewer of menu keys 1, 2 and 3.
class PageViewer {
 public:
  explicit PageViewer(Services& services);
  /// Shows the newsletter of `key` ("1" DATA5, "2" DATA6, "3" DATA7) as file
  /// number 5, which stays open for the menu to close.
  void show(unsigned char key);

 private:
  void showPage(const NewsletterHeader& header);
  Services& services_;
};
