// Where the door collects the applications, as door.conf says: read by the
// launcher's own reader of that file, so both take each line alike.
#pragma once

#include <string>
#include <string_view>

/// The `applications = PATH` setting of the door configuration `text` (the
/// last such line counts), every line read and checked as vorq-door reads
/// it; the settings the door must have but this tool does not need may be
/// left out. `where` names the file in a failure. Throws ToolError for a
/// line the door refuses and when there is no such setting.
std::string applicationsFolderIn(std::string_view text, const std::string& where);

/// The same for the file at `path`. Throws ToolError when it cannot be read.
std::string applicationsFolderOf(const std::string& path);
