// Facts about the text screen learnt by writing on one that nobody sees.
#pragma once

#include <vector>

namespace ScreenProbe {

/// For each byte 0-255 whether the text screen acts on it (moves the cursor,
/// clears, sounds a tone) instead of storing it as a glyph; found by writing
/// each byte on a screen of its own.
std::vector<bool> bytesThatAct();

}  // namespace ScreenProbe
