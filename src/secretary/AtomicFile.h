// A file replaced whole or not at all: written to a temporary file in the
// same folder, flushed to the disk, then renamed over the old one.
#pragma once

#include <string>
#include <string_view>

/// Writes `bytes` to `path` atomically, the new file readable and writable
/// by its owner alone (it holds callers' answers). Throws ToolError; on a
/// failure `path` is as it was and the temporary file is gone.
void writeAtomically(const std::string& path, std::string_view bytes);
