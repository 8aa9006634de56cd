// Which bytes mean which glyph at the far end: Unicode in UTF-8, or code
// page 437 as its own bytes (the BBS terminals).
#pragma once

#include <optional>
#include <string_view>

/// The far end's character set; UTF-8 unless it is a code page 437 ANSI terminal.
enum class Charset { utf8, cp437 };

/// The charset that a terminal of this TERM speaks: code page 437 for the
/// types that mean a PC ANSI terminal or a BBS terminal, UTF-8 for every other.
Charset charsetFor(std::string_view term);

/// The charset of a terminal type that a caller's telnet named (any case):
/// code page 437 for the PC ANSI and BBS terminals' types, UTF-8 for the
/// xterm-like terminals of a desktop; nothing for a type not known here.
std::optional<Charset> charsetOfNamedType(std::string_view type);

/// The charset a --charset value names ("cp437" or "utf-8", upper case too);
/// nothing for any other text.
std::optional<Charset> charsetNamed(std::string_view name);
