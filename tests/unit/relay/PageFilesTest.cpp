// The page's names: only plain names in the page folder itself.
#include "relay/PageFiles.h"

#include <string>

#include <gtest/gtest.h>

namespace {

// A query or fragment is cut off before the name is judged, so "/?call=1" still gives index.html.
// A name without a known ending is served as plain bytes. Names with a leading dot or a further
// slash give no file.
TEST(PageFile, NamesOnlyPlainFilesOfTheFolderWithTheirTypes) {
  struct Case {
    const char* target;
    const char* name;  // nullptr: none
    const char* type;
  };
  const Case cases[] = {
      {"/", "index.html", "text/html; charset=utf-8"},
      {"/?call=1", "index.html", "text/html; charset=utf-8"},
      {"/vorq-page.js", "vorq-page.js", "text/javascript; charset=utf-8"},
      {"/xterm.css#x", "xterm.css", "text/css; charset=utf-8"},
      {"/Px_IBM_VGA8.ttf", "Px_IBM_VGA8.ttf", "font/ttf"},
      {"/xterm-LICENSE.txt", "xterm-LICENSE.txt", "text/plain; charset=utf-8"},
      {"/README", "README", "application/octet-stream"},
      {"/../etc/passwd", nullptr, nullptr},
      {"/..", nullptr, nullptr},
      {"/.hidden", nullptr, nullptr},
      {"/sub/index.html", nullptr, nullptr},
      {"//index.html", nullptr, nullptr},
      {"/%2e%2e/passwd", nullptr, nullptr},
      {"index.html", nullptr, nullptr},
      {"", nullptr, nullptr},
      {"http://host/index.html", nullptr, nullptr},
  };
  for (const auto& [target, name, type] : cases) {
    auto file = PageFile::forTarget(target);
    // Cases without a name must leave the loop here, since the checks below would compare with a
    // null pointer.
    if (!name) {
      EXPECT_FALSE(file) << target;
      continue;
    }
    ASSERT_TRUE(file) << target;
    EXPECT_EQ(file->name, name) << target;
    EXPECT_EQ(file->contentType, type) << target;
  }
  // Each letter is harmless by itself; the name is refused for its length of 101.
  EXPECT_FALSE(PageFile::forTarget("/" + std::string(101, 'a')));
}

}  // namespace
