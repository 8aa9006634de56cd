// mkstemp in the target's folder, write, fsync, rename, fsync the folder.
#include "secretary/AtomicFile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>

#include "secretary/ToolError.h"
#include "system/FileDescriptor.h"

// Puts the new content in a hidden neighbour of the target, so the rename stays within one file
// system and readers see either the old file or the complete new one. For out/a.csv the temporary
// name starts with out/.a.csv and ends in six characters chosen by mkstemp.
void writeAtomically(const std::string& path, std::string_view bytes) {
  std::size_t slash = path.rfind('/');
  std::string folder = slash == std::string::npos ? "." : slash == 0 ? "/" : path.substr(0, slash);
  std::string base = slash == std::string::npos ? path : path.substr(slash + 1);
  if (base.empty()) throw ToolError("'" + path + "' names a folder, not a file");
  std::string temporary = folder + "/." + base + ".XXXXXX";
  FileDescriptor fd(::mkstemp(temporary.data()));
  if (!fd) throw ToolError(withErrno("cannot write in " + folder));

  auto fail = [&](const std::string& what) {
    // The error is built before the unlink, which could change errno.
    ToolError error(withErrno(what));
    ::unlink(temporary.c_str());
    throw error;
  };
  for (std::size_t done = 0; done < bytes.size();) {
    ssize_t n = ::write(fd.get(), bytes.data() + done, bytes.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) fail("cannot write " + temporary);
    done += static_cast<std::size_t>(n);
  }
  if (::fsync(fd.get()) != 0) fail("cannot write " + temporary);
  // Released first so that the destructor does not close it again; a late write error can still
  // surface here, before the old file is replaced.
  if (::close(fd.release()) != 0) fail("cannot write " + temporary);
  if (::rename(temporary.c_str(), path.c_str()) != 0) fail("cannot replace " + path);
  FileDescriptor dir(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (dir) ::fsync(dir.get());
}
