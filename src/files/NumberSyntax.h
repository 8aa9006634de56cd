// The syntax of numeric fields, and the store into single precision.
#pragma once

#include <source_location>
#include <string_view>

/// The value of a numeric field's text; text that is not a number gives 0.
long double parseNumber(std::string_view text);

/// `value` rounded to single precision, to nearest with ties to even.
/// Error 6 for a magnitude above the largest single-precision value.
float toSingle(long double value, std::source_location where = std::source_location::current());
