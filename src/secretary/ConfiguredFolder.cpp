// door.conf's applications folder through the door's DoorConfig; the file is
// opened here, as the officer who runs the tool, with this tool's messages.
#include "secretary/ConfiguredFolder.h"

#include <cerrno>
#include <fstream>
#include <iterator>

#include "door/DoorConfig.h"
#include "door/DoorRefusal.h"
#include "secretary/ToolError.h"

std::string applicationsFolderIn(std::string_view text, const std::string& where) {
  std::string folder;
  try {
    folder = DoorConfig::parseGiven(where, text).applications;
  } catch (const DoorRefusal& refusal) {
    throw ToolError(refusal.what());
  }
  if (folder.empty()) throw ToolError(where + " has no 'applications = FOLDER' line");
  return folder;
}

std::string applicationsFolderOf(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) throw ToolError(withErrno("cannot read " + path));
  std::string text{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
  return applicationsFolderIn(text, path);
}
