// How the system's errno values map onto the error numbers of the report.
#include "system/SystemError.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <string>

#include "support/TempFolder.h"

namespace {

TEST(SystemError, MapsFileFailuresOntoErrorNumbers) {
  TempFolder folder;
  struct Case {
    int systemError;
    std::string path;
    ErrorNumber number;
  };
  const Case cases[] = {
      {ENOENT, "MISSING", 53}, {ENOENT, "NO-FOLDER/FILE", 76}, {ENOTDIR, "DATA5/FILE", 76},
      {EACCES, "LOCKED", 75},  {EISDIR, "FOLDER", 75},         {EROFS, "FILE", 70},
      {ENOSPC, "FILE", 61},    {EMFILE, "FILE", 67},           {EIO, "FILE", 72},
      {ENXIO, "FILE", 57},     {EINVAL, "FILE", 51},
  };
  for (const Case& c : cases) EXPECT_EQ(errorNumberFor(c.systemError, c.path), c.number) << c.systemError;
}

TEST(SystemError, MapsCreationFailuresOntoErrorNumbersWithAMissingEntryAsAMissingPath) {
  TempFolder folder;
  struct Case {
    int systemError;
    std::string path;
    ErrorNumber number;
  };
  const Case cases[] = {
      {ENOENT, "NEW", 76},    {ENOENT, "NO-FOLDER/NEW", 76}, {ENOTDIR, "FILE/NEW", 76},
      {EACCES, "LOCKED", 75}, {EISDIR, "FOLDER", 75},        {EROFS, "NEW", 70},
      {ENOSPC, "NEW", 61},    {EMFILE, "NEW", 67},
  };
  for (const Case& c : cases) EXPECT_EQ(createErrorNumber(c.systemError, c.path), c.number) << c.systemError;
}

TEST(SystemError, MapsInterpreterStartFailuresOntoErrorNumbers) {
  TempFolder folder;
  struct Case {
    int systemError;
    std::string path;
    int number;
  };
  const Case cases[] = {
      {ENOENT, (folder.path() / "missing").string(), 53},
      {ENOENT, (folder.path() / "no-folder/cmd").string(), 76},
      {ENOTDIR, "/etc/passwd/cmd", 76},
      {EACCES, "/bin", 75},
      {ENOMEM, "/bin/sh", 7},
      {E2BIG, "/bin/sh", 7},
      {ENOEXEC, "/bin/sh", 51},
      {EIO, "/bin/sh", 51},
  };
  for (const Case& c : cases) EXPECT_EQ(startErrorNumber(c.systemError, c.path), c.number) << c.path;
}

}  // namespace
