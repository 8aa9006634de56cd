// An application as the folder would list it, made from a name and bytes
// without a folder: what the tool's and the exports' tests show.
#pragma once

#include <string>

#include "secretary/Application.h"
#include "secretary/CollectedName.h"
#include "secretary/RecordReading.h"

/// The application of a file `fileName` holding `bytes`; a name that is not
/// a collected one stands for a file modified at 2026-12-25 10:15:00 UTC.
inline Application applicationOf(const std::string& fileName, const std::string& bytes, bool handled = false) {
  Application a;
  a.fileName = fileName;
  a.handled = handled;
  a.collected = CollectedName::parse(fileName);
  a.kind = a.collected                          ? Application::Kind::collected
           : fileName.starts_with(".incoming-") ? Application::Kind::unfinished
                                                : Application::Kind::stray;
  a.stamp = a.collected ? a.collected->stamp : "20261225-101500";
  a.bytes = bytes;
  a.bytesWhole = true;
  a.size = static_cast<long long>(bytes.size());
  a.reading = RecordReading::read(bytes);
  a.problem = a.reading.problem;
  return a;
}
