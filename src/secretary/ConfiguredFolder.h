// The one setting of door.conf the secretary's tool needs: where the door
// collects the applications.
#pragma once

#include <string>
#include <string_view>

/// Reads the `applications = PATH` line of the door configuration `text`
/// (the last one counts), as vorq-door reads its "name = value" lines; the
/// other settings are the door's and are passed over. `where` names the file
/// in a failure. Throws ToolError when there is no such line.
std::string applicationsFolderIn(std::string_view text, const std::string& where);

/// The same for the file at `path`. Throws ToolError when it cannot be read.
std::string applicationsFolderOf(const std::string& path);
