// FileTable: line reading through the block buffer, line writing, opening,
// closing and the error numbers of each failure.
#include "files/FileTable.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "support/InTempFolder.h"
#include "system/FileDescriptor.h"

namespace {

// Drives FileTable against real files in a fresh working folder and compares the lines it returns,
// the bytes it leaves on disk and the number of each error it throws. A test usually writes a
// file, opens it under a number, reads or writes through that number, and uses errorOf to turn a
// thrown error into a number it can compare. File names are in upper case because openFile
// upper-cases the name it is given. Numbers stay taken until closeAll, so a test that reopens a
// number calls it first. Tests that change the working folder or the file size limit restore them
// before comparing results.
class FileTableTest : public InTempFolder {};

std::string repeated(char c, std::size_t count) { return std::string(count, c); }

/// Leaves a socket file named `name` in the working folder.
void makeSocketFile(const char* name) {
  // The socket file stays after the descriptor is gone, since only unlinking removes it; that lets
  // the caller try to open it by name later.
  FileDescriptor socket(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0));
  // A failed ASSERT returns from this helper only, so the caller wraps the call in
  // ASSERT_NO_FATAL_FAILURE to stop as well.
  ASSERT_TRUE(socket);
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  // The structure was zeroed and the copy stops one byte short, so the path is terminated even
  // when the name is cut. A name relative to the working folder keeps it well within the small
  // sun_path array.
  std::strncpy(address.sun_path, name, sizeof address.sun_path - 1);
  ASSERT_EQ(::bind(socket.get(), reinterpret_cast<const sockaddr*>(&address), sizeof address), 0);
}

// Counts the entries of /proc/self/fd, which include the descriptor the iteration itself holds on
// that folder. The count is thus one too high, but by the same amount in each call, so callers may
// compare two counts but not rely on one alone.
std::size_t openDescriptors() {
  auto entries = std::filesystem::directory_iterator("/proc/self/fd");
  return static_cast<std::size_t>(std::distance(entries, std::filesystem::directory_iterator()));
}

struct LineCase {
  const char* what;
  std::string bytes;
  std::vector<std::string> lines;  // every line before the end of data
};

TEST_F(FileTableTest, ReadsLinesByTheLineEndRules) {
  // The lengths are chosen around the 128-byte block and the 255-byte line limit. With 127 bytes
  // of text the CR is byte 128 and its LF opens the next block, so dropping LFs must carry over a
  // refill. With 255 bytes before CR LF the line is returned full before the CR is looked at, so
  // the next read meets the CR at once and gives an empty line. Literals holding \x1A are split
  // because a following letter such as "a" or "d" would be taken as another hex digit.
  const LineCase cases[] = {
      {"CR LF after each line", "abc\r\ndef\r\n", {"abc", "def"}},
      {"last line without a line end", "abc\r\ndef", {"abc", "def"}},
      {"LFs after a CR are dropped", "abc\r\n\n\ndef\r\n", {"abc", "def"}},
      {"two empty lines", "\r\n\r\n", {"", ""}},
      {"a CR alone ends a line", "\rabc\r", {"", "abc"}},
      {"an LF alone stays in the text", "abc\ndef\r\n", {"abc\ndef"}},
      {"a CR after an LF is text", "abc\n\rdef\r\n", {"abc\n\rdef"}},
      {"0x1A ends the data", std::string("abc\x1A") + "def\r\n", {"abc"}},
      {"0x1A first",
       "\x1A"
       "abc\r\n",
       {}},
      {"empty file", "", {}},
      {"300 bytes split after 255", repeated('a', 300), {repeated('a', 255), repeated('a', 45)}},
      {"255 bytes then CR LF", repeated('b', 255) + "\r\n", {repeated('b', 255), ""}},
      {"127 bytes", repeated('c', 125) + "\r\n", {repeated('c', 125)}},
      {"exactly 128 bytes", repeated('c', 126) + "\r\n", {repeated('c', 126)}},
      {"exactly 256 bytes",
       repeated('x', 126) + "\r\n" + repeated('y', 126) + "\r\n",
       {repeated('x', 126), repeated('y', 126)}},
      {"a line across the block boundary",
       repeated('p', 100) + "\r\n" + repeated('q', 100) + "\r\n",
       {repeated('p', 100), repeated('q', 100)}},
      {"CR and LF in two blocks", repeated('a', 127) + "\r\nz\r\n", {repeated('a', 127), "z"}},
      {"LF run across blocks", repeated('a', 126) + "\r\n\n\n\nz", {repeated('a', 126), "z"}},
  };
  for (const LineCase& c : cases) {
    SCOPED_TRACE(c.what);
    writeFile("DATA5", c.bytes);
    // A new table for each case leaves number 5 free and no buffered bytes from the case before.
    FileTable files;
    files.openFile(5, "DATA5", FileMode::input);
    for (const std::string& line : c.lines) EXPECT_EQ(files.readLine(5), line);
    // The end of data is met again by every later read.
    EXPECT_EQ(errorOf([&] { files.readLine(5); }), 62);
    EXPECT_EQ(errorOf([&] { files.readLine(5); }), 62);
  }
}

// The five bytes fit in one block, so the opening already takes in all of them. The replacement is
// longer on purpose: a table that went back to the file at offset 5 would find "more" there and
// return it instead of error 62.
TEST_F(FileTableTest, ReadsTheFirstBlockWhenOpeningAndNothingAfterTheEnd) {
  writeFile("DATA6", "abc\r\n");
  FileTable files;
  files.openFile(6, "DATA6", FileMode::input);
  // What the file holds after the opening, or after the end was met, is never seen.
  writeFile("DATA6", "xyz\r\nmore\r\n");
  EXPECT_EQ(files.readLine(6), "abc");
  EXPECT_EQ(errorOf([&] { files.readLine(6); }), 62);
}

TEST_F(FileTableTest, WritesEachLineAtOnceWithCrLf) {
  // The texts cover an empty line, one longer than the 255 bytes a read returns at once, and an
  // embedded 0x1A, which is written like any other byte although a read would take it as the end
  // of data.
  const std::vector<std::string> texts = {"abc", "", repeated('w', 300),
                                          "a\x1A"
                                          "b",
                                          "last"};
  FileTable files;
  files.openFile(1, "VORQAPP!.TXT", FileMode::output);
  std::string expected;
  for (const std::string& text : texts) {
    files.writeLine(1, text);
    expected += text + "\r\n";
    // Nothing is held back: the bytes are on disk when writeLine returns.
    EXPECT_EQ(fileBytes("VORQAPP!.TXT"), expected);
  }
  files.closeAll();
  std::string written = fileBytes("VORQAPP!.TXT");
  // The terms are the text lengths in order, plus two bytes of CR LF for each: 310 + 2 * 5 = 320.
  EXPECT_EQ(written.size(), 3u + 0u + 300u + 3u + 4u + 2u * texts.size());
  EXPECT_EQ(written.back(), '\n');  // no 0x1A appended at closing
}

TEST_F(FileTableTest, WrittenLinesReadBack) {
  FileTable files;
  files.openFile(1, "ROUND", FileMode::output);
  for (const char* text : {"one", "", "three"}) files.writeLine(1, text);
  // Closing is what allows number 1 to be opened again, this time in the other mode; without it
  // the next opening would fail with 55.
  files.closeAll();
  files.openFile(1, "ROUND", FileMode::input);
  EXPECT_EQ(files.readLine(1), "one");
  EXPECT_EQ(files.readLine(1), "");
  EXPECT_EQ(files.readLine(1), "three");
  EXPECT_EQ(errorOf([&] { files.readLine(1); }), 62);
}

/// The descriptor number the next opening gets: the lowest one free.
int nextDescriptor() {
  // POSIX gives each opening the lowest free number, so the one seen here comes up again once the
  // probe is closed. The forecast holds only while nothing else opens or closes a descriptor in
  // between.
  FileDescriptor probe(::open("/dev/null", O_RDONLY | O_CLOEXEC));
  return probe.get();
}

TEST_F(FileTableTest, ReportsAFullDiskAsError61) {
  // /dev/full is a device, which is never opened as a file; so the file's
  // own descriptor is turned into one on /dev/full after the opening, and
  // its writes fail as on a disk that has filled up meanwhile.
  FileTable files;
  // Must stay directly before openFile: any other opening between the two would take the forecast
  // number, and dup2 below would then redirect the wrong descriptor.
  int fileDescriptor = nextDescriptor();
  files.openFile(1, "FULL", FileMode::output);
  FileDescriptor full(::open("/dev/full", O_WRONLY | O_CLOEXEC));
  ASSERT_TRUE(full);
  // Closes the file behind that number and puts /dev/full in its place in one step. The table
  // still holds the same number and so writes to the device without noticing.
  ASSERT_GE(::dup2(full.get(), fileDescriptor), 0);
  EXPECT_EQ(errorOf([&] { files.writeLine(1, "abc"); }), 61);  // ENOSPC
  // An empty text still has its CR LF to write, so it meets the full disk too.
  EXPECT_EQ(errorOf([&] { files.writeLine(1, ""); }), 61);
}

// Lowers the process's file size limit after the opening, so that a write stops partway or fails.
// Bytes that did fit stay on disk, and error 61 is reported whether the text or the line end was
// cut.
TEST_F(FileTableTest, ReportsAShortWriteAsError61) {
  struct {
    rlim_t sizeLimit;
    const char* text;
    const char* onDisk;
  } const cases[] = {
      {5, "abcdefgh", "abcde"},  // the text write takes 5 of 8 bytes
      {4, "abcd", "abcd"},       // the text fits, CR LF finds no room (EFBIG)
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    FileTable files;
    // Opening for output empties the file, so the second case does not start with the five bytes
    // left by the first.
    files.openFile(1, "SHORT", FileMode::output);
    rlimit saved{};
    ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &saved), 0);
    rlimit small = saved;
    // Only the soft limit is lowered; the hard one stays, because a process without privileges
    // could not raise it again afterwards.
    small.rlim_cur = c.sizeLimit;
    // Writing past the limit raises SIGXFSZ, which ends the process by default. When it is
    // ignored, the write fails with EFBIG instead.
    auto previousHandler = ::signal(SIGXFSZ, SIG_IGN);
    ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &small), 0);
    // The error is kept rather than checked here, so that the limit and the handler are restored
    // before any check runs or reads the file.
    ErrorNumber error = errorOf([&] { files.writeLine(1, c.text); });
    ::setrlimit(RLIMIT_FSIZE, &saved);
    ::signal(SIGXFSZ, previousHandler);
    EXPECT_EQ(error, 61);
    EXPECT_EQ(fileBytes("SHORT"), c.onDisk);
  }
}

TEST_F(FileTableTest, OpeningFailsWithTheErrorOfItsCause) {
  writeFile("PRESENT", "x\r\n");
  std::filesystem::create_directory("FOLDER");
  // Nothing but a regular file may be opened: each of these would block the
  // opening or its reads, or never end.
  ASSERT_EQ(::mkfifo("FIFO", 0600), 0);
  ASSERT_EQ(::mkfifo("READ-FIFO", 0600), 0);
  // Without O_NONBLOCK this opening would wait for a writer that never comes.
  FileDescriptor reader(::open("READ-FIFO", O_RDONLY | O_NONBLOCK | O_CLOEXEC));  // so a writer's opening succeeds
  ASSERT_TRUE(reader);
  std::filesystem::create_symlink("/dev/zero", "ZERO");
  std::filesystem::create_symlink("/dev/null", "NULL");
  ASSERT_NO_FATAL_FAILURE(makeSocketFile("SOCKET"));
  // The link itself exists but its target's folder does not, so opening for output fails as for
  // the missing folder and gives 76.
  std::filesystem::create_symlink("NOWHERE/NEW", "DANGLING");
  // The first rows also fix the order of the checks: an empty name gives 64 even when the number
  // is taken, and a taken number gives 55 even when the file is missing.
  struct {
    const char* what;
    int number;  // file 5 is open
    std::string name;
    FileMode mode;
    ErrorNumber error;
  } const cases[] = {
      {"empty name", 1, "", FileMode::input, 64},
      {"empty name before number open", 5, "", FileMode::output, 64},
      {"number open already", 5, "PRESENT", FileMode::output, 55},
      {"number open before missing file", 5, "MISSING", FileMode::input, 55},
      {"missing file", 1, "MISSING", FileMode::input, 53},
      {"missing file in a folder", 1, "FOLDER/MISSING", FileMode::input, 53},
      {"missing folder", 1, "NOWHERE/MISSING", FileMode::input, 76},
      {"missing folder for output", 1, "NOWHERE/NEW", FileMode::output, 76},
      {"a file as a folder", 1, "PRESENT/X", FileMode::input, 76},
      {"a folder for output", 1, "FOLDER", FileMode::output, 75},
      {"a folder for input", 1, "FOLDER", FileMode::input, 75},
      {"a FIFO for input", 1, "FIFO", FileMode::input, 75},
      {"a FIFO without a reader for output", 1, "FIFO", FileMode::output, 75},
      {"a FIFO with a reader for output", 1, "READ-FIFO", FileMode::output, 75},
      {"a device that never ends for input", 1, "ZERO", FileMode::input, 75},
      {"a device for input", 1, "NULL", FileMode::input, 75},
      {"a device for output", 1, "NULL", FileMode::output, 75},
      {"a socket for input", 1, "SOCKET", FileMode::input, 75},
      {"a socket for output", 1, "SOCKET", FileMode::output, 75},
      {"a link into a missing folder for output", 1, "DANGLING", FileMode::output, 76},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    FileTable files;
    files.openFile(5, "PRESENT", FileMode::input);
    // Counted after file 5 is open, so that any difference after the failed opening is a
    // descriptor that opening left behind.
    std::size_t descriptors = openDescriptors();
    EXPECT_EQ(errorOf([&] { files.openFile(c.number, c.name, c.mode); }), c.error);
    EXPECT_EQ(openDescriptors(), descriptors);
    // A failed opening leaves the table as it was: file 5 still reads, number 1 is free.
    EXPECT_EQ(files.readLine(5), "x");
    EXPECT_NO_THROW(files.openFile(1, "PRESENT", FileMode::input));
  }
}

TEST_F(FileTableTest, ALinkToARegularFileIsThatFile) {
  writeFile("TARGET", "through the link\r\n");
  std::filesystem::create_symlink("TARGET", "IN-LINK");
  std::filesystem::create_symlink("WRITTEN", "OUT-LINK");
  FileTable files;
  files.openFile(5, "IN-LINK", FileMode::input);
  EXPECT_EQ(files.readLine(5), "through the link");
  files.openFile(1, "OUT-LINK", FileMode::output);  // creates the file the link names
  files.writeLine(1, "written");
  files.closeAll();
  EXPECT_EQ(fileBytes("WRITTEN"), "written\r\n");
  // Shows that the output went through the link to its target and did not replace the link with a
  // new file.
  EXPECT_TRUE(std::filesystem::is_symlink("OUT-LINK"));
}

TEST_F(FileTableTest, CreatingInARemovedWorkingFolderIsError76) {
  std::filesystem::create_directory("GONE");
  // The absolute path is kept because a relative one could not lead back out of a folder that has
  // been removed.
  std::filesystem::path outside = std::filesystem::current_path();
  std::filesystem::current_path("GONE");
  std::filesystem::remove(outside / "GONE");
  FileTable files;
  ErrorNumber error = errorOf([&] { files.openFile(1, "VORQAPP!.TXT", FileMode::output); });
  // Goes back before the check, so the rest of the test and the fixture's clean-up run in a folder
  // that exists.
  std::filesystem::current_path(outside);
  EXPECT_EQ(error, 76);
}

TEST_F(FileTableTest, CreatingOverAReadOnlyFileIsError75) {
  if (::geteuid() == 0) GTEST_SKIP() << "permissions do not bind root";
  writeFile("LOCKED", "keep\r\n");
  std::filesystem::permissions("LOCKED", std::filesystem::perms::owner_read);
  FileTable files;
  EXPECT_EQ(errorOf([&] { files.openFile(1, "LOCKED", FileMode::output); }), 75);
  // The refused opening must not have emptied the file.
  EXPECT_EQ(fileBytes("LOCKED"), "keep\r\n");
}

TEST_F(FileTableTest, ReadsAndWritesNeedTheirNumberOpenInTheirMode) {
  writeFile("IN", "x\r\n");
  FileTable files;
  files.openFile(5, "IN", FileMode::input);
  files.openFile(1, "OUT", FileMode::output);
  // Number 2 is never opened, 1 is open for output and 5 for input, so each call fails either for
  // a closed number (52) or for the wrong mode (54). The actions refer to `files` and run only in
  // the loop below.
  struct {
    const char* what;
    std::function<void()> action;
    ErrorNumber error;
  } const cases[] = {
      {"readLine, not open", [&] { files.readLine(2); }, 52},
      {"readField, not open", [&] { files.readField(2); }, 52},
      {"readNumber, not open", [&] { files.readNumber(2); }, 52},
      {"writeLine, not open", [&] { files.writeLine(2, "x"); }, 52},
      {"readLine from output", [&] { files.readLine(1); }, 54},
      {"readField from output", [&] { files.readField(1); }, 54},
      {"readNumber from output", [&] { files.readNumber(1); }, 54},
      {"writeLine to input", [&] { files.writeLine(5, "x"); }, 54},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(errorOf(c.action), c.error);
  }
  EXPECT_EQ(fileBytes("IN"), "x\r\n");
  EXPECT_EQ(fileBytes("OUT"), "");
}

TEST_F(FileTableTest, UpperCasesOnlyAToZAndCutsNamesAt255Bytes) {
  FileTable files;
  files.openFile(1, "vorqapp!.txt", FileMode::output);
  // Bytes above 0x7F must pass unchanged, whatever letters a code page or locale would make of
  // them.
  files.openFile(2, "\x84\xE4mix.\x82", FileMode::output);
  // 255 bytes is also the longest file name common Linux file systems accept, so the uncut name
  // could not be created.
  files.openFile(3, repeated('n', 300), FileMode::output);
  files.closeAll();
  EXPECT_TRUE(std::filesystem::exists("VORQAPP!.TXT"));
  EXPECT_TRUE(std::filesystem::exists("\x84\xE4MIX.\x82"));
  EXPECT_TRUE(std::filesystem::exists(repeated('N', 255)));
  EXPECT_FALSE(std::filesystem::exists("vorqapp!.txt"));
}

TEST_F(FileTableTest, CloseAllClosesEveryFileAndFreesItsNumber) {
  writeFile("DATA5", "x\r\n");
  std::size_t before = openDescriptors();
  FileTable files;
  files.closeAll();  // nothing open: nothing happens
  files.openFile(5, "DATA5", FileMode::input);
  files.openFile(1, "OUT", FileMode::output);
  // One descriptor for each open file; the difference cancels whatever the process already had
  // open.
  EXPECT_EQ(openDescriptors(), before + 2);
  files.closeAll();
  EXPECT_EQ(openDescriptors(), before);
  EXPECT_EQ(errorOf([&] { files.readLine(5); }), 52);
  EXPECT_EQ(errorOf([&] { files.writeLine(1, "x"); }), 52);
  files.openFile(5, "DATA5", FileMode::input);  // the number is free again, the file read anew
  EXPECT_EQ(files.readLine(5), "x");
}

TEST_F(FileTableTest, ReopeningForOutputKeepsOnlyTheSecondWriting) {
  FileTable files;
  files.openFile(1, "VORQAPP!.TXT", FileMode::output);
  files.writeLine(1, "first and longer");
  files.closeAll();
  files.openFile(1, "VORQAPP!.TXT", FileMode::output);
  // The file is emptied by the opening itself, before anything is written.
  EXPECT_EQ(fileBytes("VORQAPP!.TXT"), "");
  // Shorter than the first text, so leftovers of the 18 bytes written before would show after
  // these 8.
  files.writeLine(1, "second");
  files.closeAll();
  EXPECT_EQ(fileBytes("VORQAPP!.TXT"), "second\r\n");
}

TEST_F(FileTableTest, AnErrorCarriesTheCallersLocation) {
  FileTable files;
  const std::source_location here = std::source_location::current();
  try {
    // The location is passed explicitly so that the expected value is known; number 9 was never
    // opened, which gives 52.
    files.readLine(9, here);
    FAIL() << "no error";
  } catch (const ServiceError& error) {
    EXPECT_EQ(error.number, 52);
    EXPECT_EQ(error.location, locationOf(here));
  }
}

// Position counts the bytes handed out, not those read from disk into the buffer. The last line,
// "c, d" with CR LF, starts at 256: the first field takes "c" and the comma, to 258, and the
// second takes the other four bytes, to 262.
TEST_F(FileTableTest, TellsTheOffsetOfTheNextByteAcrossBlocks) {
  // Lines of 126 bytes and CR LF: each line begins on a block boundary.
  writeFile("DATA5", repeated('a', 126) + "\r\n" + repeated('b', 126) + "\r\n" + "c, d\r\n");
  FileTable files;
  files.openFile(5, "DATA5", FileMode::input);
  EXPECT_EQ(files.position(5), 0u);
  files.readLine(5);
  EXPECT_EQ(files.position(5), 128u) << "the whole first block handed out, none of the second read";
  files.readLine(5);
  EXPECT_EQ(files.position(5), 256u);
  files.readField(5);
  EXPECT_EQ(files.position(5), 258u) << "after the comma";
  files.readField(5);
  EXPECT_EQ(files.position(5), 262u) << "at the end of data";
  EXPECT_EQ(errorOf([&] { files.readLine(5); }), 62);
  // A read that fails at the end of data leaves the position where it was.
  EXPECT_EQ(files.position(5), 262u);

  files.openFile(1, "OUT", FileMode::output);
  EXPECT_EQ(errorOf([&] { files.position(1); }), 54);
  EXPECT_EQ(errorOf([&] { files.position(2); }), 52);
}

TEST_F(FileTableTest, OpensAPathAsItIsWritten) {
  std::filesystem::create_directory("sub");
  writeFile("sub/news.txt", "line\r\n");
  FileTable files;
  files.openPath(5, "sub/news.txt", FileMode::input);
  EXPECT_EQ(files.readLine(5), "line");
  EXPECT_EQ(errorOf([&] { files.openPath(5, "sub/news.txt", FileMode::input); }), 55);
  // The folder "sub" exists and only the file name differs in case, so this is a missing file
  // (53). In the openFile call below the folder is upper-cased too and is not found, which gives
  // 76.
  EXPECT_EQ(errorOf([&] { files.openPath(6, "sub/NEWS.TXT", FileMode::input); }), 53);
  EXPECT_EQ(errorOf([&] { files.openFile(7, "sub/news.txt", FileMode::input); }), 76) << "openFile upper-cases";
  EXPECT_EQ(errorOf([&] { files.openPath(8, "", FileMode::input); }), 64);
}

}  // namespace
