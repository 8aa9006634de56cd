// The syntax of numeric fields (radix forms and decimals with an exponent),
// computed in extended precision, and the store into single precision.
#include "files/NumberSyntax.h"

#include <array>
#include <cmath>
#include <cstdint>
#include <optional>

#include "system/ServiceError.h"

namespace {

constexpr int mostMantissaDigits = 18;
constexpr int largestExponent = 324;
constexpr int largestPower = 306;

// Ten to the powers 0..27 are exact in a 64-bit mantissa (5^27 < 2^64), so a
// product or quotient with one of them is rounded once.
constexpr std::array<long double, 28> exactTens = [] {
  std::array<long double, 28> tens{};
  long double ten = 1.0L;
  for (long double& t : tens) {
    t = ten;
    ten *= 10.0L;
  }
  return tens;
}();

long double tenTo(int power) {
  if (power < static_cast<int>(exactTens.size())) return exactTens[static_cast<std::size_t>(power)];
  return std::pow(10.0L, static_cast<long double>(power));
}

// The value of a digit 0-9, A-Z or a-z, if it is one in `radix`.
std::optional<unsigned> digitValue(char c, unsigned radix) {
  unsigned value;
  if (c >= '0' && c <= '9')
    value = static_cast<unsigned>(c - '0');
  else if (c >= 'A' && c <= 'Z')
    value = static_cast<unsigned>(c - 'A') + 10;
  else if (c >= 'a' && c <= 'z')
    value = static_cast<unsigned>(c - 'a') + 10;
  else
    return std::nullopt;
  if (value >= radix) return std::nullopt;
  return value;
}

// "&H", "&O", "&Q", "&B", or "&" followed by the first octal digit.
long double parseRadix(std::string_view text) {
  std::size_t at = 1;
  unsigned radix = 8;
  if (at < text.size()) {
    switch (text[at]) {
      case 'H':
      case 'h':
        radix = 16;
        ++at;
        break;
      case 'O':
      case 'o':
      case 'Q':
      case 'q':
        radix = 8;
        ++at;
        break;
      case 'B':
      case 'b':
        radix = 2;
        ++at;
        break;
      default: break;
    }
  }
  std::uint32_t value = 0;
  for (; at < text.size(); ++at) {
    std::optional<unsigned> digit = digitValue(text[at], radix);
    if (!digit) break;
    value = value * radix + *digit;
    if (value > 0xFFFF) return 0.0L;
  }
  // The 16 bits read as a signed integer.
  return value >= 0x8000 ? static_cast<long double>(value) - 65536.0L : static_cast<long double>(value);
}

bool isDigit(char c) { return c >= '0' && c <= '9'; }

long double parseDecimal(std::string_view text) {
  std::size_t at = 0;
  bool negative = false;
  if (at < text.size() && (text[at] == '+' || text[at] == '-')) {
    negative = text[at] == '-';
    ++at;
  }
  std::uint64_t mantissa = 0;
  int digits = 0;
  int fractionDigits = 0;
  bool seenPoint = false;
  for (; at < text.size(); ++at) {
    char c = text[at];
    if (c == '.' && !seenPoint) {
      seenPoint = true;
      continue;
    }
    if (!isDigit(c)) break;
    // Every digit counts toward the limit, leading zeros too.
    if (++digits > mostMantissaDigits) return 0.0L;
    mantissa = mantissa * 10 + static_cast<std::uint64_t>(c - '0');
    if (seenPoint) ++fractionDigits;
  }
  if (digits == 0) return 0.0L;

  int exponent = 0;
  if (at < text.size() && (text[at] == 'E' || text[at] == 'e' || text[at] == 'D' || text[at] == 'd')) {
    ++at;
    bool negativeExponent = false;
    if (at < text.size() && (text[at] == '+' || text[at] == '-')) {
      negativeExponent = text[at] == '-';
      ++at;
    }
    if (at == text.size() || !isDigit(text[at])) return 0.0L;
    for (; at < text.size() && isDigit(text[at]); ++at) {
      exponent = exponent * 10 + (text[at] - '0');
      if (exponent > largestExponent) return 0.0L;
    }
    if (negativeExponent) exponent = -exponent;
  }

  int power = exponent - fractionDigits;
  if (power < -largestPower || power > largestPower) return 0.0L;
  if (mantissa == 0) return 0.0L;  // no negative zero
  // The mantissa (below 10^18 < 2^63) is exact; dividing for a negative power
  // keeps exact quotients such as 0.25 exact.
  long double magnitude = static_cast<long double>(mantissa);
  magnitude = power >= 0 ? magnitude * tenTo(power) : magnitude / tenTo(-power);
  return negative ? -magnitude : magnitude;
}

}  // namespace

long double parseNumber(std::string_view text) {
  if (!text.empty() && text.front() == '&') return parseRadix(text);
  return parseDecimal(text);
}

float toSingle(long double value, std::source_location where) {
  // A value overflows when rounding it to nearest, ties to even, gives
  // infinity: from the midpoint between the largest float (2^128 - 2^104,
  // whose last mantissa bit is odd) and 2^128 upward. Anything below that
  // midpoint, though above the largest float, rounds down to it. The midpoint
  // 2^128 - 2^103 is exact in extended precision.
  constexpr long double overflowsFrom = 0x1.ffffffp+127L;
  if (!(std::fabs(value) < overflowsFrom)) throw ServiceError(6, where);
  return static_cast<float>(value);  // the current rounding: to nearest, ties to even
}
