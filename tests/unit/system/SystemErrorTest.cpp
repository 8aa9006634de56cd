// How the system's errno values map onto the error numbers of the report:
// for a file read, a file created, and the interpreter started.
#include "system/SystemError.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <string>
#include <string_view>

#include "support/TempFolder.h"

namespace {

using Mapping = ErrorNumber (*)(int, std::string_view);

// Each row hands a mapping an errno value directly, so no system call has to fail and names such
// as LOCKED or FOLDER need not exist on disk.
TEST(SystemError, MapsSystemFailuresOntoErrorNumbers) {
  // Declared first because it changes the working directory: relative paths in the table then
  // resolve in a fresh, empty folder, where NO-FOLDER is sure to be absent.
  TempFolder folder;
  // This folder exists, so "/missing" below lacks only its last part (53), while "/no-folder/cmd"
  // lacks the folder as well (76).
  const std::string interpreterFolder = folder.path().string();
  struct Case {
    const char* what;
    // One signature lets the three mappings share the table.
    Mapping mapping;
    int systemError;
    // Owns its text, since the interpreter paths are joined at run time and the mapping receives
    // only a view.
    std::string path;
    ErrorNumber number;
  };
  // The same errno can differ by mapping: EIO gives 72 for an open but 51 for a start.
  const Case cases[] = {
      {"open", errorNumberFor, ENOENT, "MISSING", 53},
      {"open", errorNumberFor, ENOENT, "NO-FOLDER/FILE", 76},
      {"open", errorNumberFor, ENOTDIR, "DATA5/FILE", 76},
      {"open", errorNumberFor, EACCES, "LOCKED", 75},
      {"open", errorNumberFor, EISDIR, "FOLDER", 75},
      {"open", errorNumberFor, EROFS, "FILE", 70},
      {"open", errorNumberFor, ENOSPC, "FILE", 61},
      {"open", errorNumberFor, EMFILE, "FILE", 67},
      {"open", errorNumberFor, EIO, "FILE", 72},
      {"open", errorNumberFor, ENXIO, "FILE", 57},
      {"open", errorNumberFor, EINVAL, "FILE", 51},
      // A missing entry while creating is a missing path, whatever the folder.
      {"create", createErrorNumber, ENOENT, "NEW", 76},
      {"create", createErrorNumber, ENOENT, "NO-FOLDER/NEW", 76},
      {"create", createErrorNumber, ENOTDIR, "FILE/NEW", 76},
      {"create", createErrorNumber, EACCES, "LOCKED", 75},
      {"create", createErrorNumber, EISDIR, "FOLDER", 75},
      {"create", createErrorNumber, EROFS, "NEW", 70},
      {"create", createErrorNumber, ENOSPC, "NEW", 61},
      {"create", createErrorNumber, EMFILE, "NEW", 67},
      {"start", startErrorNumber, ENOENT, interpreterFolder + "/missing", 53},
      {"start", startErrorNumber, ENOENT, interpreterFolder + "/no-folder/cmd", 76},
      {"start", startErrorNumber, ENOTDIR, "/etc/passwd/cmd", 76},
      {"start", startErrorNumber, EACCES, "/bin", 75},
      {"start", startErrorNumber, ENOMEM, "/bin/sh", 7},
      {"start", startErrorNumber, E2BIG, "/bin/sh", 7},
      {"start", startErrorNumber, ENOEXEC, "/bin/sh", 51},
      {"start", startErrorNumber, EIO, "/bin/sh", 51},
  };
  // EXPECT_EQ lets the remaining rows run after a mismatch.
  for (const Case& c : cases)
    EXPECT_EQ(c.mapping(c.systemError, c.path), c.number) << c.what << " " << c.path << ": errno " << c.systemError;
}

}  // namespace
