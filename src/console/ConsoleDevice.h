// The console as other programs see it: their output bytes written into the
// screen's cells as a console with an ANSI escape driver writes them.
#pragma once

#include <string_view>

#include "console/TextScreen.h"
#include "console/ToneQueue.h"

/// Writes another program's output onto the screen, with a cursor and an
/// attribute of its own. It never moves TextScreen's cursor.
class ConsoleDevice {
 public:
  ConsoleDevice(TextScreen& screen, ToneQueue& tones);
  /// Starts a run of output at `start` (TextScreen's cursor).
  void begin(Position start);
  /// Writes bytes as they arrive; a sequence split across calls works the
  /// same as one written whole. Presents the screen with the device's cursor shown.
  void write(std::string_view bytes);
  Position cursor() const;
  unsigned char attribute() const;
};
