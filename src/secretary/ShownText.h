// Code page 437 bytes of an application as UTF-8 for people and other
// programs: exact text for the exports, a visible form for the terminal in
// which no byte of a file can act as a control.
#pragma once

#include <string>
#include <string_view>

namespace ShownText {

/// `bytes` converted by the code page 437 character table: control bytes stay
/// the control characters of the same number, 0xFF is the no-break space.
std::string utf8(std::string_view bytes);

/// A typed answer for the terminal: printable bytes as their code page 437
/// characters, control bytes in caret form (^J for byte 10, ^@ for 0, ^? for
/// 127) and 0xFF, the no-break space, as <255>.
std::string visible(std::string_view bytes);

/// Keys for the terminal, one after the other: printable keys as their
/// characters, a blank, a control key or 0xFF as its number (<13> for Enter).
std::string visibleKeys(std::string_view bytes);

/// A file's name for the terminal: printable ASCII as it is, every other
/// byte as its number in angle brackets.
std::string visibleName(std::string_view name);

/// The bytes as two-digit hexadecimal numbers, one blank between them.
std::string hex(std::string_view bytes);

/// Whether `visible` shows `bytes` other than as their plain characters, so
/// that the exact bytes are worth printing too.
bool needsBytes(std::string_view bytes);

}  // namespace ShownText
