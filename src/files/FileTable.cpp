// Numbered sequential files: input through a 128-byte block buffer whose data
// ends at the first byte 26, output as unbuffered writes of whole lines.
#include "files/FileTable.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <utility>

#include "files/NumberSyntax.h"
#include "system/ServiceError.h"
#include "system/SystemError.h"

namespace {

constexpr std::size_t longestText = 255;
constexpr unsigned char endOfData = 0x1A;
constexpr int blank = ' ';
constexpr int tab = '\t';
constexpr int lineFeed = '\n';
constexpr int carriageReturn = '\r';
constexpr int quote = '"';
constexpr int comma = ',';

// Names are cut to 255 bytes and only a-z change, so that no locale can
// fold bytes above 127.
std::string preparedName(std::string_view name) {
  std::string prepared(name.substr(0, std::min(name.size(), longestText)));
  for (char& c : prepared) {
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  }
  return prepared;
}

constexpr ErrorNumber notARegularFile = 75;

// Opens `name` so that nothing waits: a FIFO blocks its opening until its
// other end is opened, and a device like /dev/zero never ends, so anything
// but a regular file is refused. It is looked at before the opening, so that
// no device or FIFO peer ever sees us open it, and again after it, for one
// put in its place meanwhile; the opening itself never waits, whatever
// stands there by then.
FileDescriptor openRegular(const std::string& name, FileMode mode, const std::source_location& where) {
  struct stat info {};
  if (::stat(name.c_str(), &info) == 0 && !S_ISREG(info.st_mode)) throw ServiceError(notARegularFile, where, name);
  // "Ordinary attributes": read and write for everyone the umask allows.
  int flags = O_CLOEXEC | O_NOCTTY | O_NONBLOCK | (mode == FileMode::input ? O_RDONLY : O_WRONLY | O_CREAT | O_TRUNC);
  int fd;
  do {
    fd = ::open(name.c_str(), flags, 0666);
  } while (fd < 0 && errno == EINTR);
  if (fd < 0) {
    int error = errno;
    throw ServiceError(mode == FileMode::input ? errorNumberFor(error, name) : createErrorNumber(error, name), where,
                       name);
  }
  FileDescriptor file(fd);
  if (::fstat(file.get(), &info) != 0) throw ServiceError(errorNumberFor(errno, name), where, name);
  if (!S_ISREG(info.st_mode)) throw ServiceError(notARegularFile, where, name);
  // A regular file's reads and writes are the usual ones again.
  ::fcntl(file.get(), F_SETFL, ::fcntl(file.get(), F_GETFL) & ~O_NONBLOCK);
  return file;
}

}  // namespace

FileTable::FileTable() = default;

FileTable::~FileTable() = default;

void FileTable::openFile(int number, std::string_view name, FileMode mode, std::source_location where) {
  openPrepared(number, preparedName(name), mode, where);
}

void FileTable::openPath(int number, std::string_view path, FileMode mode, std::source_location where) {
  openPrepared(number, std::string(path), mode, where);
}

void FileTable::openPrepared(int number, std::string name, FileMode mode, const std::source_location& where) {
  Entry entry{number, FileDescriptor(), mode, std::move(name)};
  if (entry.name.empty()) throw ServiceError(64, where);
  if (std::any_of(entries_.begin(), entries_.end(), [number](const Entry& e) { return e.number == number; })) {
    throw ServiceError(55, where, entry.name);
  }
  entry.fd = openRegular(entry.name, mode, where);
  // A failing first read leaves with the entry, which closes its file.
  if (mode == FileMode::input) readBlock(entry, where);
  entries_.push_back(std::move(entry));
}

void FileTable::closeAll(std::source_location where) {
  while (!entries_.empty()) {
    // The entry goes first and its descriptor is closed here, so that the
    // failure of this close can be told.
    int fd = entries_.front().fd.release();
    std::string name = std::move(entries_.front().name);
    entries_.erase(entries_.begin());
    // On Linux the handle is gone even when close reports EINTR, so that is
    // no failure and is never retried.
    if (::close(fd) != 0 && errno != EINTR) throw ServiceError(errorNumberFor(errno, name), where, name);
  }
}

std::string FileTable::readLine(int number, std::source_location where) {
  Entry& entry = entryFor(number, FileMode::input, where);
  std::string line;
  bool endedByReturn = false;
  while (line.size() < longestText) {
    int byte = peekByte(entry, where);
    if (byte < 0) {
      if (line.empty()) throw ServiceError(62, where, entry.name);
      break;
    }
    ++entry.index;
    // A CR right after a stored LF is text: only a CR that follows other
    // text, or nothing, ends the line.
    if (byte == carriageReturn && (line.empty() || line.back() != lineFeed)) {
      endedByReturn = true;
      break;
    }
    line.push_back(static_cast<char>(byte));
  }
  if (endedByReturn) dropLineFeeds(entry, where);
  return line;
}

void FileTable::writeLine(int number, std::string_view text, std::source_location where) {
  const Entry& entry = entryFor(number, FileMode::output, where);
  if (!text.empty()) writeOnce(entry, text, where);
  writeOnce(entry, "\r\n", where);
}

std::string FileTable::readField(int number, std::source_location where) {
  Entry& entry = entryFor(number, FileMode::input, where);
  skipLeadingBlanks(entry, where);
  std::string field;
  bool quoted = peekByte(entry, where) == quote;
  if (quoted) ++entry.index;
  while (field.size() < longestText) {
    int byte = peekByte(entry, where);
    if (byte < 0) throw ServiceError(62, where, entry.name);
    ++entry.index;
    if (quoted && byte == quote) {
      // The closing quote is followed by the same skip as a blank.
      skipAfterField(entry, blank, where);
      return field;
    }
    if (!quoted && (byte == comma || byte == carriageReturn || byte == lineFeed)) {
      skipAfterField(entry, byte, where);
      return field;
    }
    field.push_back(static_cast<char>(byte));
  }
  // Cut at 255: the rest of the stretch is the next read's.
  return field;
}

long double FileTable::readNumber(int number, std::source_location where) {
  Entry& entry = entryFor(number, FileMode::input, where);
  skipLeadingBlanks(entry, where);
  std::string text;
  while (text.size() < longestText) {
    int byte = peekByte(entry, where);
    if (byte < 0) break;  // a number may be the last thing in the data
    ++entry.index;
    if (byte == comma) break;
    if (byte == blank || byte == carriageReturn || byte == lineFeed) {
      skipAfterField(entry, byte, where);
      break;
    }
    text.push_back(static_cast<char>(byte));
  }
  return parseNumber(text);
}

std::size_t FileTable::position(int number, std::source_location where) {
  const Entry& entry = entryFor(number, FileMode::input, where);
  // Every block before the last was full: reading goes on only past a full block.
  return (entry.blocks - 1) * blockSize + entry.index;
}

FileTable::Entry& FileTable::entryFor(int number, FileMode mode, const std::source_location& where) {
  auto found = std::find_if(entries_.begin(), entries_.end(), [number](const Entry& e) { return e.number == number; });
  if (found == entries_.end()) throw ServiceError(52, where);
  if (found->mode != mode) throw ServiceError(54, where);
  return *found;
}

int FileTable::peekByte(Entry& entry, const std::source_location& where) {
  if (entry.index == blockSize) readBlock(entry, where);
  // The index never moves past the marker, so the end of data is met again
  // by every later read and nothing after it is ever read from the file.
  unsigned char byte = entry.block[entry.index];
  return byte == endOfData ? -1 : byte;
}

void FileTable::readBlock(Entry& entry, const std::source_location& where) {
  // A short count from read() only means the end of the file once read()
  // returns nothing, so keep reading until the block is full or the file ends.
  std::size_t filled = 0;
  while (filled < blockSize) {
    ssize_t got = ::read(entry.fd.get(), entry.block.data() + filled, blockSize - filled);
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) throw ServiceError(errorNumberFor(errno, entry.name), where, entry.name);
    if (got == 0) break;
    filled += static_cast<std::size_t>(got);
  }
  if (filled < blockSize) entry.block[filled] = endOfData;
  entry.index = 0;
  ++entry.blocks;
}

void FileTable::writeOnce(const Entry& entry, std::string_view bytes, const std::source_location& where) {
  ssize_t written;
  do {
    written = ::write(entry.fd.get(), bytes.data(), bytes.size());
  } while (written < 0 && errno == EINTR);
  // A file that may not grow (EFBIG) took fewer bytes than asked, as a full disk does.
  if (written < 0 && errno == EFBIG) throw ServiceError(61, where, entry.name);
  if (written < 0) throw ServiceError(errorNumberFor(errno, entry.name), where, entry.name);
  if (static_cast<std::size_t>(written) < bytes.size()) throw ServiceError(61, where, entry.name);
}

void FileTable::skipLeadingBlanks(Entry& entry, const std::source_location& where) {
  int byte;
  while ((byte = peekByte(entry, where)) == blank) ++entry.index;
  if (byte < 0) throw ServiceError(62, where, entry.name);
}

void FileTable::skipAfterField(Entry& entry, int ended, const std::source_location& where) {
  int byte = ended;
  // A run of blanks and TABs is taken; whatever ends it decides the rest.
  while (byte == blank || byte == tab) {
    int next = peekByte(entry, where);
    if (next != blank && next != tab && next != comma && next != carriageReturn && next != lineFeed) return;
    ++entry.index;
    byte = next;
  }
  if (byte == carriageReturn) {
    dropLineFeeds(entry, where);
  } else if (byte == lineFeed) {
    // An LF ending a field takes one CR or LF after it, and the LFs after that.
    int next = peekByte(entry, where);
    if (next == carriageReturn || next == lineFeed) {
      ++entry.index;
      dropLineFeeds(entry, where);
    }
  }
  // A comma ends the skip by itself.
}

void FileTable::dropLineFeeds(Entry& entry, const std::source_location& where) {
  while (peekByte(entry, where) == lineFeed) ++entry.index;
}
