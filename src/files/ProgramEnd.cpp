// The program's end, the one error report, and the version check at start.
#include "files/ProgramEnd.h"

#include <charconv>

std::string numberText(long long value) {
  std::string text = value < 0 ? "-" : " ";
  unsigned long long magnitude = value < 0 ? 0ULL - static_cast<unsigned long long>(value)
                                           : static_cast<unsigned long long>(value);
  text += std::to_string(magnitude);
  text += ' ';
  return text;
}

void reportError(TextScreen& screen, const ServiceError& error) {
  // Foreground 7 without blink; the background is 0 already, since the
  // program only ever sets foregrounds.
  screen.setColour(7);
  screen.endLine();
  std::string report = "Error" + numberText(error.number) + " at pgm-ctr:" + numberText(error.location);
  for (unsigned char byte : report) screen.putChar(byte);
}

void endProgram(FileTable& files) {
  try {
    files.closeAll();
  } catch (const ServiceError&) {
    // Nothing can be reported any more; every handle is gone either way.
  }
}

std::optional<std::string_view> versionFailure(std::string_view kernelRelease) {
  int major = 0;
  auto [end, error] = std::from_chars(kernelRelease.data(), kernelRelease.data() + kernelRelease.size(), major);
  (void)end;
  if (error != std::errc{} || major < 2) return "Requires DOS #2.XX/3.XX";
  return std::nullopt;
}
