// Fuzzes the number syntax with any text against a second, deliberately plain
// reading of the same rules below, and the store into single precision
// against the definition of rounding to nearest.
//
// Input: the text of a numeric field.
#include <bit>
#include <cerrno>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <optional>
#include <string>
#include <string_view>

#include "FuzzInput.h"
#include "files/NumberSyntax.h"
#include "system/ServiceError.h"

namespace {

// --- Adapter ---

long double parsed(std::string_view text) { return parseNumber(text); }

/// The single-precision store, or nothing for an overflow (error 6).
std::optional<float> stored(long double value) {
  try {
    return toSingle(value);
  } catch (const ServiceError& error) {
    require(error.number == 6, "the store fails only with overflow, error 6");
    return std::nullopt;
  }
}

// --- Oracle: the syntax read again, step by step as it is described. ---

bool digit(char c) { return c >= '0' && c <= '9'; }

/// "&" forms: H hexadecimal, O or Q octal, B binary, else octal from the first digit.
long double radixModel(std::string_view text) {
  std::string_view rest = text.substr(1);
  int radix = 8;
  if (!rest.empty()) {
    char letter = rest[0];
    if (letter == 'H' || letter == 'h') radix = 16;
    if (letter == 'B' || letter == 'b') radix = 2;
    if (letter == 'H' || letter == 'h' || letter == 'B' || letter == 'b' || letter == 'O' || letter == 'o' ||
        letter == 'Q' || letter == 'q')
      rest.remove_prefix(1);
  }
  const std::string_view symbols = "0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZ";
  long value = 0;
  for (char c : rest) {
    char upper = c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c;
    std::size_t at = symbols.find(upper);
    if (at == std::string_view::npos || static_cast<int>(at) >= radix) break;
    value = value * radix + static_cast<long>(at);
    if (value > 65535) return 0;
  }
  return static_cast<long double>(value >= 32768 ? value - 65536 : value);
}

/// A decimal number: its digits without the point, and the power of ten they are scaled by.
struct Decimal {
  bool negative = false;
  std::string digits;
  long power = 0;
};

/// The decimal form, or nothing for text that gives 0.
std::optional<Decimal> decimalModel(std::string_view text) {
  Decimal d;
  std::size_t i = 0;
  if (i < text.size() && (text[i] == '+' || text[i] == '-')) d.negative = text[i++] == '-';
  long afterPoint = 0;
  bool point = false;
  for (; i < text.size(); ++i) {
    if (text[i] == '.' && !point) {
      point = true;
    } else if (digit(text[i])) {
      d.digits += text[i];
      if (point) ++afterPoint;
    } else {
      break;
    }
  }
  if (d.digits.empty() || d.digits.size() > 18) return std::nullopt;
  long exponent = 0;
  if (i < text.size() && std::string_view("EeDd").find(text[i]) != std::string_view::npos) {
    ++i;
    bool minus = false;
    if (i < text.size() && (text[i] == '+' || text[i] == '-')) minus = text[i++] == '-';
    if (i == text.size() || !digit(text[i])) return std::nullopt;
    for (; i < text.size() && digit(text[i]); ++i) {
      exponent = exponent * 10 + (text[i] - '0');
      if (exponent > 324) return std::nullopt;
    }
    if (minus) exponent = -exponent;
  }
  d.power = exponent - afterPoint;
  if (d.power < -306 || d.power > 306) return std::nullopt;
  if (d.digits.find_first_not_of('0') == std::string::npos) return std::nullopt;  // zero, without a sign
  return d;
}

/// The decimal's value rounded once to extended precision, by the C library.
long double correctlyRounded(const Decimal& d) {
  std::string canonical = (d.negative ? "-" : "") + d.digits + "e" + std::to_string(d.power);
  errno = 0;
  long double value = std::strtold(canonical.c_str(), nullptr);
  require(errno == 0, "every decimal the syntax takes lies in extended precision's range");
  return value;
}

void checkParse(std::string_view text) {
  long double value = parsed(text);
  require(!std::isnan(value) && !std::isinf(value), "every text has a finite value");
  if (value == 0) require(!std::signbit(value), "zero is never negative");
  if (!text.empty() && text[0] == '&') {
    require(value == radixModel(text), "a radix form has the value of its 16 bits, signed");
    return;
  }
  std::optional<Decimal> d = decimalModel(text);
  if (!d) {
    require(value == 0, "text that is not a number gives 0");
    return;
  }
  long double expected = correctlyRounded(*d);
  if (d->power >= -27 && d->power <= 27) {
    // The mantissa and ten to such a power are both exact, so one rounding.
    require(value == expected, "a decimal with a power up to 27 is rounded once");
  } else {
    require(std::fabs(value - expected) <= std::fabs(expected) * 0x1p-61L,
            "a decimal is within a few units of the last place");
  }
}

/// Whether `f` is a nearest float to `v`, an even one on a tie.
void checkStore(long double value) {
  constexpr long double overflowsFrom = 0x1.ffffffp+127L;  // halfway between the largest float and 2^128
  std::optional<float> f = stored(value);
  if (!f) {
    require(std::fabs(value) >= overflowsFrom, "only a value that rounds past the largest float overflows");
    return;
  }
  require(std::fabs(value) < overflowsFrom, "a value that rounds past the largest float overflows");
  long double mine = std::fabs(static_cast<long double>(*f) - value);
  for (float neighbour : {std::nextafter(*f, INFINITY), std::nextafter(*f, -INFINITY)}) {
    if (std::isinf(neighbour)) continue;
    long double theirs = std::fabs(static_cast<long double>(neighbour) - value);
    require(mine <= theirs, "the stored float is a nearest one");
    if (mine == theirs) require((std::bit_cast<std::uint32_t>(*f) & 1) == 0, "a tie goes to the even float");
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  FuzzInput input(data, size);
  std::string_view text = input.rest();
  checkParse(text);
  checkStore(parsed(text));
  return 0;
}
