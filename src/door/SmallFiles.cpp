// Reading and writing whole small files, retrying what a signal cut short.
#include "door/SmallFiles.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "system/FileDescriptor.h"

// A write may take only part of the bytes, so the loop goes on with the rest. A result of 0 counts
// as failure, or it could repeat forever; after a failure, part may already be written.
bool writeAll(int fd, std::string_view bytes) {
  while (!bytes.empty()) {
    ssize_t wrote = ::write(fd, bytes.data(), bytes.size());
    if (wrote < 0 && errno == EINTR) continue;
    if (wrote <= 0) return false;
    bytes.remove_prefix(static_cast<std::size_t>(wrote));
  }
  return true;
}

bool readAll(int fd, std::string& bytes, std::size_t limit) {
  char buffer[8192];
  for (;;) {
    ssize_t got = ::read(fd, buffer, sizeof buffer);
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) return false;
    if (got == 0) return true;
    bytes.append(buffer, static_cast<std::size_t>(got));
    // Bytes the caller already had count too, and the check follows the append: on false, `bytes`
    // may hold more than `limit`.
    if (bytes.size() > limit) return false;
  }
}

bool readSmallFile(const std::string& path, std::string& bytes, std::size_t limit, bool followLink) {
  FileDescriptor file(::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | (followLink ? 0 : O_NOFOLLOW)));
  // Checked on the open descriptor, so the file examined is the one read.
  struct stat info {};
  if (!file || ::fstat(file.get(), &info) != 0 || !S_ISREG(info.st_mode)) return false;
  return readAll(file.get(), bytes, limit);
}
