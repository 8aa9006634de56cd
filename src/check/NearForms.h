// Near forms in code page 437 for the Unicode characters people's editors put
// into text and the code page lacks: typographic dashes, quotes, ellipses, the
// bullet, odd spaces, a few signs and the accented capitals of Latin-1.
#pragma once

#include <optional>
#include <string_view>

namespace NearForms {

/// The code page 437 bytes that stand in for `codePoint` (possibly none, for
/// an invisible character), or nothing when there is no common near form.
/// Every byte is one the text screen shows as a glyph.
std::optional<std::string_view> of(char32_t codePoint);

}  // namespace NearForms
