// Fuzzes the line and field readers of the file table on any file content and
// any mix of reads, against a second, deliberately plain reading of the same
// rules below that works on the whole data at once instead of in blocks.
//
// Input: the number of reads (1-32), one byte per four reads (two bits each:
// 0 and 3 readLine, 1 readField, 2 readNumber), then the file's content.
#include <fcntl.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "FuzzInput.h"
#include "files/FileTable.h"
#include "files/NumberSyntax.h"
#include "system/ServiceError.h"

namespace {

enum class Read { line, field, number };

/// What one read gives: a text, a number, or an error number.
using Result = std::variant<std::string, long double, ErrorNumber>;

// --- Adapter: the file table reading a file that holds the content. ---

/// A folder in memory (tmpfs where there is one) that holds the input file.
/// The table upper-cases names, so the file is opened by a short name from
/// inside the folder rather than by its whole path.
class ScratchFolder {
 public:
  ScratchFolder() {
    std::string pattern =
        (std::filesystem::is_directory("/dev/shm") ? std::string("/dev/shm")
                                                   : std::filesystem::temp_directory_path().string()) +
        "/vorq-fuzz-XXXXXX";
    require(::mkdtemp(pattern.data()) != nullptr, "a scratch folder can be made");
    path_ = pattern;
    home_ = ::open(".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    require(home_ >= 0, "the working folder can be opened");
  }
  ~ScratchFolder() {
    ::close(home_);
    std::error_code ignored;
    std::filesystem::remove_all(path_, ignored);
  }
  /// Writes `content` as the file "IN" and opens it as file 5 of `files`.
  void open(FileTable& files, std::string_view content) const {
    std::string name = (path_ / "IN").string();
    int fd = ::open(name.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    require(fd >= 0, "the input file can be written");
    require(::write(fd, content.data(), content.size()) == static_cast<ssize_t>(content.size()),
            "the input is written whole");
    ::close(fd);
    require(::chdir(path_.c_str()) == 0, "the scratch folder can be entered");
    files.openFile(5, "IN", FileMode::input);
    require(::fchdir(home_) == 0, "the working folder can be entered again");
  }

 private:
  std::filesystem::path path_;
  int home_ = -1;
};

Result perform(FileTable& files, Read read) {
  try {
    switch (read) {
      case Read::line: return files.readLine(5);
      case Read::field: return files.readField(5);
      case Read::number: return files.readNumber(5);
    }
  } catch (const ServiceError& error) {
    return error.number;
  }
  return ErrorNumber{0};
}

// --- Oracle: the same reads on the data as one string. ---

constexpr ErrorNumber endOfData = 62;
constexpr char CR = '\r';
constexpr char LF = '\n';

class PlainReader {
 public:
  /// The data ends at the first byte 26.
  explicit PlainReader(std::string_view content) : data_(content.substr(0, content.find('\x1a'))) {}

  Result read(Read what) {
    switch (what) {
      case Read::line: return line();
      case Read::field: return field();
      case Read::number: return number();
    }
    return ErrorNumber{0};
  }

 private:
  bool atEnd() const { return at_ >= data_.size(); }
  char peek() const { return data_[at_]; }

  Result line() {
    if (atEnd()) return endOfData;
    std::string text;
    while (text.size() < 255 && !atEnd()) {
      char c = data_[at_++];
      if (c == CR && (text.empty() || text.back() != LF)) {
        while (!atEnd() && peek() == LF) ++at_;
        return text;
      }
      text += c;
    }
    return text;
  }

  /// Blanks only; the end of data here is an error for both field reads.
  bool skipBlanks() {
    while (!atEnd() && peek() == ' ') ++at_;
    return !atEnd();
  }

  /// What is consumed after a field that `ended` ended (already consumed).
  void skipAfter(char ended) {
    char t = ended;
    for (;;) {
      if (t == ' ' || t == '\t') {
        if (atEnd()) return;
        t = data_[at_++];
      } else if (t == ',') {
        return;
      } else if (t == CR) {
        while (!atEnd() && peek() == LF) ++at_;
        return;
      } else if (t == LF) {
        if (!atEnd() && (peek() == CR || peek() == LF)) {
          ++at_;
          while (!atEnd() && peek() == LF) ++at_;
        }
        return;
      } else {
        --at_;  // read one too far: it begins what comes next
        return;
      }
    }
  }

  Result field() {
    if (!skipBlanks()) return endOfData;
    std::string text;
    if (peek() == '"') {
      ++at_;
      while (text.size() < 255) {
        if (atEnd()) return endOfData;
        char c = data_[at_++];
        if (c == '"') {
          skipAfter(' ');
          return text;
        }
        text += c;
      }
      return text;
    }
    while (text.size() < 255) {
      if (atEnd()) return endOfData;
      char c = data_[at_++];
      if (c == ',' || c == CR || c == LF) {
        skipAfter(c);
        return text;
      }
      text += c;
    }
    return text;
  }

  Result number() {
    if (!skipBlanks()) return endOfData;
    std::string text;
    while (text.size() < 255 && !atEnd()) {
      char c = data_[at_++];
      if (c == ',') break;
      if (c == ' ' || c == CR || c == LF) {
        skipAfter(c);
        break;
      }
      text += c;
    }
    return parseNumber(text);
  }

  std::string_view data_;
  std::size_t at_ = 0;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static const ScratchFolder folder;
  FuzzInput input(data, size);
  std::vector<Read> reads;
  int count = input.number(1, 32);
  for (int i = 0; i < count; i += 4) {
    std::uint8_t codes = input.byte();
    for (int k = 0; k < 4 && i + k < count; ++k) {
      int code = (codes >> (2 * k)) & 3;
      reads.push_back(code == 1 ? Read::field : code == 2 ? Read::number : Read::line);
    }
  }
  std::string_view content = input.rest();

  FileTable files;
  folder.open(files, content);
  PlainReader plain(content);
  for (Read read : reads)
    require(perform(files, read) == plain.read(read), "the file table reads what the plain reading reads");
  return 0;
}
