// What a link knows of the far end beyond moving bytes: the tty's size, its
// stops and resizes, its settings to hand back; a stdio link knows none of it.
#pragma once

#include <string_view>

/// The far end's rows and columns; 0 where it does not say.
struct LinkSize {
  int rows = 0;
  int columns = 0;
};

/// The size a link reports where the far end's own is not asked (pipes, a
/// socket, a tty held fixed): the 80×25 of a DOS screen, which the console's
/// grid is too.
inline constexpr LinkSize heldSize{25, 80};

/// The part of a link that is not the byte channel.
class Link {
 public:
  virtual ~Link() = default;
  /// A descriptor that polls readable when the whole screen is due again (a
  /// resize, a take-over after a stop); -1 when that never happens.
  virtual int wakeFd() const { return -1; }
  /// Whether the whole screen is due again since the last call; takes the mark.
  virtual bool takeRepaint() { return false; }
  /// Whether the far end may be drawn on now (not while stopped or in the background).
  virtual bool drawable() const { return true; }
  /// The far end's size.
  virtual LinkSize size() const = 0;
  /// Whether the far end answers a question such as the cursor position.
  virtual bool answers() const { return false; }
  /// Keeps `bytes` ready as what the far end is sent when the program ends
  /// by a signal or a hang-up; at most 64 bytes.
  virtual void keepRestore(std::string_view bytes) { (void)bytes; }
  /// Hands the far end back at the normal end: `bytes` are its last (the
  /// restore), then whatever else the link set is put back. Called once.
  virtual void handBack(std::string_view bytes) = 0;
};
