// The console as other programs see it: their output bytes written into the
// screen's cells as a console with an ANSI escape driver writes them.
#pragma once

#include <array>
#include <string_view>

#include "console/TextScreen.h"
#include "console/ToneQueue.h"

/// Writes another program's output onto the screen, with a cursor and an
/// attribute of its own. It never moves TextScreen's cursor.
class ConsoleDevice {
 public:
  ConsoleDevice(TextScreen& screen, ToneQueue& tones);
  /// Starts a run of output at `start` (TextScreen's cursor). A sequence the
  /// previous run left unfinished is dropped; the attribute, the wrap mode and
  /// the saved position stay, as they are the console's, not the program's.
  void begin(Position start);
  /// The same at TextScreen's cursor, learnt only once a byte's place
  /// depends on it: output that clears the screen or places the cursor
  /// first never needs it.
  void beginAtScreenCursor();
  /// Writes bytes as they arrive; a sequence split across calls works the
  /// same as one written whole. The caller paints (with `cursor()` shown) before
  /// it waits; only a tone paints first by itself.
  void write(std::string_view bytes);
  /// Where the next byte lands; learns TextScreen's start position if that is still to learn.
  Position cursor();
  /// Whether the cursor's place is known without asking.
  bool cursorKnown() const { return !startUnknown_; }
  /// Brings the display up to date with the device's cursor shown, or
  /// hidden while its place is not known yet.
  void show();
  /// The attribute the next glyph takes.
  unsigned char attribute() const;

 private:
  /// Where the escape parser stands between two bytes.
  enum class Parse { text, escape, sequence };
  /// Parameters kept per sequence; later ones are read and ignored.
  static constexpr int maxParameters = 16;

  /// Takes TextScreen's cursor when this run started at it and it was not known then.
  void settle();
  void take(unsigned char byte);
  void control(unsigned char byte);
  void parameterByte(unsigned char byte);
  void finish(unsigned char final);
  void storeGlyph(unsigned char byte);
  void nextRow();
  void scroll();
  void clearScreen();
  void clearToRowEnd();
  void selectGraphics();
  /// Parameter i, or `fallback` when it is missing or 0.
  int parameter(int i, int fallback) const;
  /// The screen's cells, which the device writes by its own rules.
  Grid& grid() { return screen_.grid_; }

  TextScreen& screen_;
  ToneQueue& tones_;
  int row_ = 1;
  int column_ = 1;
  unsigned char attr_ = 7;
  bool wrap_ = true;
  Position saved_{};
  bool startUnknown_ = false;  ///< the run started at TextScreen's cursor, not learnt yet

  Parse parse_ = Parse::text;
  std::array<int, maxParameters> parameters_{};
  int parameterCount_ = 0;  // parameters started so far, at most maxParameters
  bool sawParameterByte_ = false;
  bool unknown_ = false;  // an intermediate or private byte: swallow the sequence whole
};
