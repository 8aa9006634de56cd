// The DOOR32.SYS reader: good files in both line ends, every bad line named,
// and the file reading that refuses what is no small regular file.
#include "link/DropFile.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <string>
#include <vector>

#include "support/InTempFolder.h"

namespace {

/// A drop file of `lines` joined by `end`.
std::string dropFile(const std::vector<std::string>& lines, const std::string& end = "\r\n") {
  // The line end is added after the last line too, so a file built here closes with `end`. Tests
  // that need an unfinished last line cut it off themselves.
  std::string text;
  for (const std::string& line : lines) text += line + end;
  return text;
}

/// The eleven lines of a good file for a telnet caller on descriptor 5.
std::vector<std::string> goodLines() {
  // In file order: comm type, handle, baud rate, BBS name, user record, real name, alias, security
  // level, minutes left, emulation, node. The tests below expect these values field by field, so a
  // change here must be carried into them.
  return {"2", "5", "38400", "Club BBS", "17", "Jo Doe", "jo", "20", "60", "1", "3"};
}

/// `goodLines` with line `n` (from 1) replaced by `text`.
std::vector<std::string> withLine(int n, const std::string& text) {
  std::vector<std::string> lines = goodLines();
  // `n` must lie between 1 and 11, because the index is not checked. `withLine(9, "0")` sets index
  // 8, the minutes.
  lines[static_cast<std::size_t>(n - 1)] = text;
  return lines;
}

TEST(DropFile, ReadsEveryLineWithEitherLineEnd) {
  struct Case {
    const char* name;
    std::string text;
  };
  // Both texts end in a full line end, which the last three cases shorten. Cutting two bytes from
  // the CR LF text leaves "3", and cutting one leaves "3" and a lone CR, which must still read as
  // node 3.
  const std::string crLf = dropFile(goodLines()), lf = dropFile(goodLines(), "\n");
  const Case cases[] = {
      {"CR LF", crLf},
      {"LF", lf},
      {"the last line without its CR LF", crLf.substr(0, crLf.size() - 2)},
      {"the last line without its LF", lf.substr(0, lf.size() - 1)},
      {"the last line ended by CR alone", crLf.substr(0, crLf.size() - 1)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto result = parseDropFile(c.text);
    // The ASSERT leaves the whole test on failure, so the `std::get` below cannot throw on the
    // wrong alternative. The streamed message is evaluated only on failure, when the result does
    // hold an error.
    ASSERT_TRUE(std::holds_alternative<DropFile>(result)) << std::get<DropFileError>(result).message;
    const DropFile& file = std::get<DropFile>(result);
    EXPECT_EQ(file.comm, DropFile::Comm::telnet);
    EXPECT_EQ(file.handle, 5);
    EXPECT_TRUE(file.onSocket());
    EXPECT_EQ(file.baud, 38400);
    EXPECT_EQ(file.bbsName, "Club BBS");
    EXPECT_EQ(file.userRecord, 17);
    EXPECT_EQ(file.realName, "Jo Doe");
    EXPECT_EQ(file.alias, "jo");
    EXPECT_EQ(file.securityLevel, 20);
    EXPECT_EQ(file.minutesLeft, 60);
    EXPECT_EQ(file.emulation, DropFile::Emulation::ansi);
    EXPECT_EQ(file.node, 3);
  }
}

TEST(DropFile, TakesTheCallersPlaceTimeAndTerminalAsTheBbsWritesThem) {
  struct Case {
    const char* name;
    std::vector<std::string> lines;
    bool onSocket;
    std::optional<long> minutes;
    DropFile::Emulation emulation;
  };
  // A telnet caller counts as on a socket only with a handle above 0, so 0 and -1 fall back like a
  // local one. Minutes up to 1440 (24 times 60) are kept, and 1441 becomes no limit. The
  // twenty-digit value exceeds 64 bits yet must also mean no limit and not an error. Zero and
  // negative minutes become 1.
  const Case cases[] = {
      {"local: standard input and output", withLine(1, "0"), false, 60, DropFile::Emulation::ansi},
      {"telnet with handle 0", withLine(2, "0"), false, 60, DropFile::Emulation::ansi},
      {"telnet with a negative handle", withLine(2, "-1"), false, 60, DropFile::Emulation::ansi},
      {"a placeholder of a day and more", withLine(9, "9999"), true, std::nullopt, DropFile::Emulation::ansi},
      {"a huge placeholder", withLine(9, "99999999999999999999"), true, std::nullopt, DropFile::Emulation::ansi},
      {"546, a placeholder within a day", withLine(9, "546"), true, 546, DropFile::Emulation::ansi},
      {"1440, a whole day, is still a limit", withLine(9, "1440"), true, 1440, DropFile::Emulation::ansi},
      {"1441 is no limit", withLine(9, "1441"), true, std::nullopt, DropFile::Emulation::ansi},
      {"no minutes counted", withLine(9, "0"), true, 1, DropFile::Emulation::ansi},
      {"negative minutes", withLine(9, "-5"), true, 1, DropFile::Emulation::ansi},
      {"blanks around numbers", withLine(9, "  45 "), true, 45, DropFile::Emulation::ansi},
      {"ASCII is read; refusing it is the caller's", withLine(10, "0"), true, 60, DropFile::Emulation::ascii},
      {"Avatar", withLine(10, "2"), true, 60, DropFile::Emulation::avatar},
      {"Max Graphics", withLine(10, "4"), true, 60, DropFile::Emulation::maxGraphics},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto result = parseDropFile(dropFile(c.lines));
    ASSERT_TRUE(std::holds_alternative<DropFile>(result)) << std::get<DropFileError>(result).message;
    const DropFile& file = std::get<DropFile>(result);
    EXPECT_EQ(file.onSocket(), c.onSocket);
    // An empty optional means no limit, so it differs from any number of minutes, 0 included.
    EXPECT_EQ(file.minutesLeft, c.minutes);
    EXPECT_EQ(file.emulation, c.emulation);
  }
}

TEST(DropFile, NamesTheLineThatIsWrong) {
  struct Case {
    const char* name;
    std::string text;
    int line;
    std::string message;
  };
  std::vector<std::string> tenLines = goodLines();
  tenLines.pop_back();
  // A negative baud rate is reported as no number, while a negative handle is accepted in the test
  // above. Values with too many digits or above the field's limit give the range instead. In the
  // last case the ESC byte is shown as '?' and the printable bytes after it stay as they are.
  const Case cases[] = {
      {"empty", "", 1, "the file is empty: a drop file has 11 lines"},
      {"ten lines", dropFile(tenLines), 11, "node number is missing: the file ends after line 10 of 11"},
      {"one line", "2\r\n", 2, "comm handle is missing: the file ends after line 1 of 11"},
      {"unknown comm type", dropFile(withLine(1, "3")), 1, "comm type '3' is unknown (0 local, 1 serial, 2 telnet)"},
      {"comm type no number", dropFile(withLine(1, "telnet")), 1, "comm type 'telnet' is not a number"},
      {"handle no number", dropFile(withLine(2, "5x")), 2, "comm handle '5x' is not a number"},
      {"baud negative", dropFile(withLine(3, "-1")), 3, "baud rate '-1' is not a number"},
      {"user record too large", dropFile(withLine(5, "99999999999")), 5,
       "user record '99999999999' is out of range (0 to 2147483647)"},
      {"security level out of range", dropFile(withLine(8, "70000")), 8,
       "security level '70000' is out of range (0 to 65535)"},
      {"minutes no number", dropFile(withLine(9, "lots")), 9, "minutes left 'lots' is not a number"},
      {"unknown emulation", dropFile(withLine(10, "7")), 10,
       "emulation '7' is unknown (0 ASCII, 1 ANSI, 2 Avatar, 3 RIP, 4 MaxGfx)"},
      {"emulation empty", dropFile(withLine(10, "")), 10, "emulation '' is not a number"},
      {"node out of range", dropFile(withLine(11, "65536")), 11, "node number '65536' is out of range (0 to 65535)"},
      {"control bytes quoted", dropFile(withLine(11, "1\x1b[2J")), 11, "node number '1?[2J' is not a number"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto result = parseDropFile(c.text);
    ASSERT_TRUE(std::holds_alternative<DropFileError>(result));
    EXPECT_EQ(std::get<DropFileError>(result).line, c.line);
    EXPECT_EQ(std::get<DropFileError>(result).message, c.message);
  }
}

// Adds nothing to the fixture but gives these tests their own suite name. The relative names below
// resolve in a folder that starts empty for each test.
class DropFileLoad : public InTempFolder {};

TEST_F(DropFileLoad, ReadsARegularFileInEitherCaseOfItsName) {
  for (const char* written : {"DOOR32.SYS", "door32.sys"}) {
    SCOPED_TRACE(written);
    writeFile(written, dropFile(goodLines()));
    // Both spellings are asked for against a single file on disk, so one lookup matches exactly
    // and the other has to find the file by its other case.
    for (const char* asked : {"DOOR32.SYS", "door32.sys"}) {
      auto result = loadDropFile(asked);
      ASSERT_TRUE(std::holds_alternative<DropFile>(result)) << asked;
      EXPECT_EQ(std::get<DropFile>(result).node, 3);
    }
    // The folder lasts for the whole test, so the upper-case file must go before the lower-case
    // one is written. Otherwise the second pass would find an exact match for both names and prove
    // nothing.
    std::remove(written);
  }
}

// A plain blocking open of a FIFO for reading waits for a writer, and there is none here. A loader
// that opened it that way would hang this test instead of failing it.
TEST_F(DropFileLoad, RefusesWhatIsNoSmallRegularFile) {
  ::mkdir("folder", 0700);
  ::mkfifo("fifo", 0600);
  // 1 << 20 is 1048576 bytes, the size quoted in the expected message and far above the limit of
  // 16384.
  writeFile("big", std::string(1 << 20, '1'));
  struct Case {
    const char* path;
    std::string message;
  };
  const Case cases[] = {
      {"missing", "there is no such file"},
      {"DOOR32.SYS", "there is no such file"},
      {"folder", "is a folder, not a drop file"},
      {"fifo", "is not a regular file (a FIFO or a device?)"},
      {"big", "is 1048576 bytes long, more than a drop file's 16384"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path);
    auto result = loadDropFile(c.path);
    ASSERT_TRUE(std::holds_alternative<DropFileError>(result));
    EXPECT_EQ(std::get<DropFileError>(result).line, 0);
    EXPECT_EQ(std::get<DropFileError>(result).message, c.message);
  }
}

}  // namespace
