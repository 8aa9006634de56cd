// How the operating system's failures map onto the program's error numbers.
#include "system/SystemError.h"

#include <sys/stat.h>

#include <cerrno>
#include <string>

namespace {

bool folderExists(std::string_view path) {
  auto slash = path.find_last_of('/');
  std::string folder = slash == std::string_view::npos ? std::string(".")
                       : slash == 0                    ? std::string("/")
                                                       : std::string(path.substr(0, slash));
  struct stat info {};
  return ::stat(folder.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

}  // namespace

ErrorNumber errorNumberFor(int systemError, std::string_view path) {
  switch (systemError) {
    case ENOENT: return folderExists(path) ? 53 : 76;
    case ENOTDIR: return 76;
    case EACCES:
    case EPERM:
    case EISDIR: return 75;
    case EROFS: return 70;
    case ENOSPC:
    case EDQUOT: return 61;
    case EMFILE:
    case ENFILE: return 67;
    case EIO: return 72;
    case ENXIO:
    case ENODEV: return 57;
    default: return 51;
  }
}

ErrorNumber createErrorNumber(int systemError, std::string_view path) {
  // Looking for the folder would not do: a removed working folder still
  // stats as a folder while it is entered.
  return systemError == ENOENT ? 76 : errorNumberFor(systemError, path);
}

ErrorNumber startErrorNumber(int systemError, std::string_view path) {
  switch (systemError) {
    case ENOENT:
    case ENOTDIR:
    case EACCES:
    case EPERM:
    case EISDIR: return errorNumberFor(systemError, path);
    case ENOMEM:
    case E2BIG: return 7;
    default: return 51;
  }
}
