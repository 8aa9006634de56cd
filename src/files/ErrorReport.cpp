// The one error report and the program's end.
#include "files/ErrorReport.h"

#include <string>

std::string numberText(long long value) {
  std::string text = value < 0 ? "-" : " ";
  unsigned long long magnitude =
      value < 0 ? 0ULL - static_cast<unsigned long long>(value) : static_cast<unsigned long long>(value);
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
  // The program ends next: nothing waits that would paint.
  screen.paint();
}

void endProgram(FileTable& files) {
  try {
    files.closeAll();
  } catch (const ServiceError&) {
    // Nothing can be reported any more; every handle is gone either way.
  }
}
