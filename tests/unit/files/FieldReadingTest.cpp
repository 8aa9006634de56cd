// readField and readNumber: what each takes from the file, and where the next
// read (field, number or line) starts.
#include <string>
#include <utility>
#include <variant>
#include <vector>

#include <gtest/gtest.h>

#include "files/FileTable.h"
#include "support/InTempFolder.h"

namespace {

// Writes raw bytes to a file, opens it as number 5 and plays a scripted series of field, number
// and line reads against it. Each step's outcome is held in one variant, whether it is a text, a
// number or an error number, so a single comparison covers success and failure. The reads share
// one file position, so a later step, often a whole-line read, reveals exactly where the one
// before it stopped. Error 62, the end of the data, closes a script.
class FieldReadingTest : public InTempFolder {};

enum class Read { field, number, line };

/// What a read gives: a text, a number or an error number.
using Result = std::variant<std::string, long double, ErrorNumber>;

/// One read and its result.
struct Step {
  Read read;
  Result result;
};

Step field(std::string text) { return {Read::field, std::move(text)}; }
// Compared exactly, without a tolerance, so 1.2 read from the file must round to the same long
// double as the literal 1.2L.
Step number(long double value) { return {Read::number, value}; }
Step line(std::string text) { return {Read::line, std::move(text)}; }
// The end of the data gives 62 whichever kind of read meets it.
Step endOfData(Read read) { return {read, ErrorNumber{62}}; }

struct FieldCase {
  const char* what;
  std::string bytes;
  std::vector<Step> steps;  // after the last step the data has ended
};

std::string repeated(char c, std::size_t count) { return std::string(count, c); }

// Turns a thrown ServiceError into an ordinary result, so an expected error can stand in the step
// list like a value. Other exceptions pass through and fail the test.
Result perform(FileTable& files, Read read) {
  try {
    switch (read) {
      case Read::field: return files.readField(5);
      case Read::number: return files.readNumber(5);
      case Read::line: return files.readLine(5);
    }
  } catch (const ServiceError& error) {
    return error.number;
  }
  // Reached only if read matches none of the cases; no step expects error 0, so it would show as a
  // mismatch.
  return ErrorNumber{0};
}

void runSteps(FileTable& files, const std::vector<Step>& steps) {
  for (std::size_t i = 0; i < steps.size(); ++i) {
    SCOPED_TRACE("step " + std::to_string(i + 1));
    // Variants are equal only if they hold the same alternative, so the number 62 does not pass
    // for error 62. After a mismatch the remaining steps still run, perhaps from a shifted
    // position, so look at the first failed step first.
    EXPECT_EQ(perform(files, steps[i].read), steps[i].result);
  }
}

TEST_F(FieldReadingTest, ReadsEachExampleAndLeavesThePositionAfterIt) {
  // In "12 apples" the blank ends the number, and the line read then gets "apples". Radix values
  // wrap at 16 bits: &HFFFF is -1 and &H10000 is 0, while &777 is octal, 7*64 + 7*8 + 7 = 511.
  // Text that is no number gives 0 rather than an error. At 255 characters a field stops without
  // taking an ending character, so 255 letters and ",b" give the letters, then an empty field up
  // to the comma, then "b".
  const FieldCase cases[] = {
      // Text fields.
      {"leading blanks dropped, trailing kept", "  abc  ,x\r\n", {field("abc  "), line("x")}},
      {"a leading TAB belongs to the field", "\tabc\r\nx\r\n", {field("\tabc"), line("x")}},
      {"quoted field with a comma", "\"a,b\" , c\r\n", {field("a,b"), line(" c")}},
      {"after a quoted field", "\"a,b\" , c\r\n", {field("a,b"), field("c")}},
      {"text after the closing quote", "\"a\"b\r\n", {field("a"), line("b")}},
      {"quoted CR LF and blanks", "\"a\r\n b\"  \r\nx\r\n", {field("a\r\n b"), line("x")}},
      {"empty line gives an empty field", "\r\nx\r\n", {field(""), line("x")}},
      {"the empty line after a field stays", "abc\r\n\r\nx\r\n", {field("abc"), line(""), line("x")}},
      {"two empty fields from empty lines", "abc\r\n\r\nx\r\n", {field("abc"), field(""), field("x")}},
      {"LF LF after a field is swallowed", "abc\n\nx\r\n", {field("abc"), line("x")}},
      {"LF CR LF after a field is swallowed", "abc\n\r\nx\r\n", {field("abc"), line("x")}},
      {"one LF ends a field", "abc\nx\r\n", {field("abc"), line("x")}},
      {"CR LF LF after a field", "abc\r\n\n\nx\r\n", {field("abc"), line("x")}},
      {"a quote inside is ordinary", "ab\"c,d\r\n", {field("ab\"c"), field("d")}},
      {"comma at once gives an empty field", ",d\r\n", {field(""), field("d")}},
      {"blanks and TAB after a quote, then text", "\"a\" \t b\r\n", {field("a"), line("b")}},
      {"end of data in a text field", "abc", {endOfData(Read::field)}},
      {"end of data in a quoted field", "\"abc\r\n", {endOfData(Read::field)}},
      {"only blanks left", "   ", {endOfData(Read::field)}},
      {"nothing left", "", {endOfData(Read::field), endOfData(Read::number)}},
      {"0x1A ends the data", "abc\x1A,\r\n", {endOfData(Read::field)}},
      // Numeric fields.
      {"a blank ends a number", "12 apples\r\n", {number(12), line("apples")}},
      {"a comma ends a number", "12,5", {number(12), number(5)}},
      {"a number at the end of data", "7", {number(7)}},
      {"empty line gives 0", "\r\n5", {number(0), number(5)}},
      {"a comma at once gives 0", ",5", {number(0), number(5)}},
      {"a TAB is collected", "\t5", {number(0)}},
      {"blanks, TABs, then comma", "5 \t ,x\r\n", {number(5), line("x")}},
      {"blanks, TAB, then the line end", "5 \t\r\n\r\nx", {number(5), line(""), line("x")}},
      {"a TAB inside a number", "5\t,x\r\n", {number(5), line("x")}},
      {"a quoted text after a number", "5 \"x\"\r\n", {number(5), field("x")}},
      {"radix forms", "&HFF,&hff,&HFFFF,&H10000\r\n", {number(255), number(255), number(-1), number(0)}},
      {"octal and binary", "&777,&Q17,&B101,&8\r\n", {number(511), number(15), number(5), number(0)}},
      {"decimals", "1E3,2.5e-1,-.5,5.E2\r\n", {number(1000), number(0.25L), number(-0.5L), number(500)}},
      {"not numbers", "1E,1E+,abc,\"5\"\r\n", {number(0), number(0), number(0), number(0)}},
      {"trailing text ignored", "12abc,1.2.3\r\n", {number(12), number(1.2L)}},
      {"19 mantissa digits", "1234567890123456789\r\n", {number(0)}},
      {"a power above 306", "1E307\r\n", {number(0)}},
      // Headers: fields, then a count, then lines.
      {"a header on four lines",
       "Ann Author\r\nThe Title\r\nextra\r\n2\r\nline 1\r\nline 2\r\n",
       {field("Ann Author"), field("The Title"), field("extra"), number(2), line("line 1"), line("line 2")}},
      {"a header on one line",
       "Ann, The Title, extra, 2 pages\r\nline 1\r\n",
       {field("Ann"), field("The Title"), field("extra"), number(2), line("pages"), line("line 1")}},
      {"a quoted author with a comma",
       "\"Smith, Ann\"\r\nTitle\r\nx\r\n1\r\nl1\r\n",
       {field("Smith, Ann"), field("Title"), field("x"), number(1), line("l1")}},
      {"an unquoted comma shifts the fields",
       "Smith, Ann\r\nTitle\r\nx\r\n1\r\n",
       {field("Smith"), field("Ann"), field("Title"), number(0), line("1")}},
      {"a header past the first block",
       repeated('a', 126) + "\r\n" + repeated('b', 10) + "\r\n3\r\nz",
       {field(repeated('a', 126)), field(repeated('b', 10)), number(3), line("z")}},
      // The 255-character cut.
      {"unquoted field cut at 255", repeated('a', 300) + "\r\n", {field(repeated('a', 255)), field(repeated('a', 45))}},
      {"no ending character taken at 255",
       repeated('a', 255) + ",b\r\n",
       {field(repeated('a', 255)), field(""), field("b")}},
      {"quoted field cut at 255",
       "\"" + repeated('q', 255) + "rest\" end\r\n",
       {field(repeated('q', 255)), field("rest\" end")}},
      {"number cut at 255", repeated('9', 255) + "12\r\n", {number(0), number(12)}},
  };
  for (const FieldCase& c : cases) {
    SCOPED_TRACE(c.what);
    writeFile("DATA5", c.bytes);
    FileTable files;
    // A new table for each case means that number 5 is free and reading starts at the first byte.
    files.openFile(5, "DATA5", FileMode::input);
    runSteps(files, c.steps);
    // A script that ends in an error has already met the end of the data. For the rest, one more
    // line read must give 62, which catches bytes the steps left behind. The test for an empty
    // list comes first because back() needs an element.
    if (c.steps.empty() || !std::holds_alternative<ErrorNumber>(c.steps.back().result)) {
      EXPECT_EQ(errorOf([&] { files.readLine(5); }), 62) << "data left over";
    }
  }
}

}  // namespace
