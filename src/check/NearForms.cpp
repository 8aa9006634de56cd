// The near forms: a short table of what word processors and web pages put into
// text, each with the code page 437 bytes that look most like it.
#include "check/NearForms.h"

#include <algorithm>
#include <iterator>
#include <utility>

namespace NearForms {

namespace {

// Sorted by code point, for a binary search.
constexpr std::pair<char32_t, std::string_view> table[] = {
    {0x00A9, "(C)"},  // copyright sign
    {0x00AD, ""},     // soft hyphen: shown by nobody
    {0x00AE, "(R)"},  // registered sign
    {0x00C0, "A"},    {0x00C1, "A"},    {0x00C2, "A"},    {0x00C3, "A"},  {0x00C8, "E"},  {0x00CA, "E"},
    {0x00CB, "E"},    {0x00CC, "I"},    {0x00CD, "I"},    {0x00CE, "I"},  {0x00CF, "I"},  {0x00D2, "O"},
    {0x00D3, "O"},    {0x00D4, "O"},    {0x00D5, "O"},    {0x00D7, "x"},  // multiplication sign
    {0x00D8, "O"},    {0x00D9, "U"},    {0x00DA, "U"},    {0x00DB, "U"},  {0x00DD, "Y"},  {0x00E3, "a"},
    {0x00F5, "o"},    {0x00F8, "o"},    {0x00FD, "y"},    {0x0152, "OE"}, {0x0153, "oe"}, {0x0160, "S"},
    {0x0161, "s"},    {0x0178, "Y"},    {0x017D, "Z"},    {0x017E, "z"},  {0x2002, " "},  {0x2003, " "},
    {0x2004, " "},    {0x2005, " "},    {0x2006, " "},    {0x2007, " "},  {0x2008, " "},  {0x2009, " "},
    {0x200A, " "},    {0x200B, ""},     {0x200C, ""},     {0x200D, ""},  // zero-width space and joiners
    {0x2010, "-"},    {0x2011, "-"},    {0x2012, "-"},    {0x2013, "-"},  {0x2014, "-"},  {0x2015, "-"},
    {0x2018, "'"},    {0x2019, "'"},    {0x201A, "'"},    {0x201B, "'"},  {0x201C, "\""}, {0x201D, "\""},
    {0x201E, "\""},   {0x201F, "\""},   {0x2022, "\xF9"},  // bullet: its own byte 7 rings, the bullet operator shows
    {0x2026, "..."},                                       // horizontal ellipsis
    {0x202F, " "},                                         // narrow no-break space
    {0x2032, "'"},    {0x2033, "\""},                      // prime, double prime
    {0x2039, "<"},    {0x203A, ">"},    {0x2060, ""},      // word joiner
    {0x20AC, "EUR"},                                       // euro sign
    {0x2122, "TM"},                                        // trade mark sign
    {0x2192, "->"},                                        // its own byte 26 ends the data
    {0x2194, "<->"},                                       // its own byte 29 moves the cursor
    {0x2212, "-"},                                         // minus sign
    {0x25B2, "^"},                                         // its own byte 30 moves the cursor
    {0x25BC, "v"},                                         // its own byte 31 moves the cursor
    {0x25CB, "o"},                                         // white circle: its own byte 9 is a tab
    {0x266A, "\x0E"},                                      // one note: its own byte 13 ends a line; two notes show
    {0x2713, "\xFB"}, {0x2714, "\xFB"},                    // check marks as the square root sign
    {0x2717, "x"},    {0x2718, "x"},
};

static_assert(std::is_sorted(std::begin(table), std::end(table),
                             [](const auto& a, const auto& b) { return a.first < b.first; }));

}  // namespace

std::optional<std::string_view> of(char32_t codePoint) {
  auto it = std::lower_bound(std::begin(table), std::end(table), codePoint,
                             [](const auto& entry, char32_t cp) { return entry.first < cp; });
  if (it == std::end(table) || it->first != codePoint) return std::nullopt;
  return it->second;
}

}  // namespace NearForms
