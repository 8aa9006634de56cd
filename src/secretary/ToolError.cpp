// The errno text added to a failure's message.
#include "secretary/ToolError.h"

#include <cerrno>
#include <cstring>

std::string withErrno(const std::string& what) { return what + ": " + std::strerror(errno); }
