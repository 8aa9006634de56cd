// The number syntax of numeric fields and the store into single precision.
#include "files/NumberSyntax.h"

#include <cfloat>
#include <cmath>
#include <string>

#include <gtest/gtest.h>

#include "system/ServiceError.h"

namespace {

// Checks the two steps by which a numeric field becomes a single: parseNumber reads text into a
// long double, and toSingle rounds that to float. In the tables, text that is no number gives 0 or
// the value of its leading part, while a value too large for a float throws error 6 from toSingle.
// The last test runs both steps together, since rounding errors in the first could change the
// result of the second.
struct NumberCase {
  std::string text;
  long double value;
  bool exact;  // otherwise within a few units of the last place of 64 bits
};

TEST(NumberSyntax, ParsesRadixAndDecimalForms) {
  // Radix forms yield a signed 16-bit value: &H8000 is -32768 and &HFFFF is -1, but &H10001 gives
  // 0 instead of wrapping to 1. Reading stops at the first character that does not fit, so "&78"
  // is 7 and "12abc" is 12, whereas an exponent without digits makes the whole field 0. The power
  // limit applies after fraction digits are subtracted: 1.5E-306 has power -307 and gives 0, while
  // 1.00000000000000000E323 has 323 - 17 = 306 and is accepted.
  const NumberCase cases[] = {
      // Radix forms.
      {"&HFF", 255, true},
      {"&hff", 255, true},
      {"&H7FFF", 32767, true},
      {"&H8000", -32768, true},
      {"&HFFFF", -1, true},
      {"&H10000", 0, true},
      {"&H10001", 0, true},
      {"&HFFFFF", 0, true},
      {"&H0010000", 0, true},
      {"&H00FF", 255, true},
      {"&HFFz", 255, true},
      {"&HG", 0, true},
      {"&H", 0, true},
      {"&", 0, true},
      {"&777", 511, true},
      {"&O17", 15, true},
      {"&o17", 15, true},
      {"&Q17", 15, true},
      {"&q17", 15, true},
      {"&177777", -1, true},
      {"&200000", 0, true},
      {"&8", 0, true},
      {"&O8", 0, true},
      {"&78", 7, true},
      {"&B101", 5, true},
      {"&b1012", 5, true},
      {"&B1111111111111111", -1, true},
      {"&-5", 0, true},
      // Signs and points.
      {"0", 0, true},
      {"5", 5, true},
      {"+5", 5, true},
      {"-5", -5, true},
      {"--5", 0, true},
      {"+-5", 0, true},
      {"-", 0, true},
      {".", 0, true},
      {"", 0, true},
      {"-.5", -0.5L, true},
      {".5", 0.5L, true},
      {"5.", 5, true},
      {"1.2.3", 1.2L, true},
      {"12abc", 12, true},
      {"1,5", 1, true},
      // Exponents.
      {"1E3", 1000, true},
      {"1e3", 1000, true},
      {"1D3", 1000, true},
      {"1d-3", 0.001L, true},
      {"2.5e-1", 0.25L, true},
      {"1E+2", 100, true},
      {"5.E2", 500, true},
      {"1E0005", 1e5L, true},
      {"1E", 0, true},
      {"1E+", 0, true},
      {"1E-", 0, true},
      {"1Ex", 0, true},
      {"E5", 0, true},
      {"1E27", 1e27L, true},
      {"123E25", 1.23e27L, true},
      // The mantissa: at most 18 digits, leading zeros and fraction digits counted.
      {"123456789012345678", 123456789012345678.0L, true},
      {"999999999999999999", 999999999999999999.0L, true},
      {"1234567890123456789", 0, true},
      {"000000000000000001", 1, true},
      {"0000000000000000001", 0, true},
      {"0.00000000000000001", 1e-17L, true},
      {"0.000000000000000001", 0, true},
      {"999999999999999999E-18", 0.999999999999999999L, true},
      // The power after the point's digits are taken off must lie in -306..306.
      {"1E306", 1e306L, false},
      {"1E307", 0, true},
      {"1E-306", 1e-306L, false},
      {"1E-307", 0, true},
      {"15E306", 1.5e307L, false},
      {"1.5E306", 1.5e306L, false},
      {"1.5E-305", 1.5e-305L, false},
      {"1.5E-306", 0, true},
      {"100E-308", 0, true},
      {"0.01E-304", 1e-306L, false},
      {"1.00000000000000000E323", 1e323L, false},
      {"1E324", 0, true},
      {"1E325", 0, true},
      {"1E99999999999999999999", 0, true},
      {"3.4028235E38", 3.4028235e38L, false},
      // Not numbers.
      {"abc", 0, true},
      {"\t5", 0, true},
      {"\"5\"", 0, true},
      {" 5", 0, true},
  };
  for (const NumberCase& c : cases) {
    SCOPED_TRACE(c.text);
    long double value = parseNumber(c.text);
    if (c.exact) {
      // Equality is fair for these rows: 18 digits fit in a 64-bit significand, and so does 1E27,
      // the largest power of ten that is exact there.
      EXPECT_EQ(value, c.value);
    } else {
      // The bound is relative because the values run from 1e-306 to 1e323. A factor of 2^-62
      // allows between two and four units of the last place of a 64-bit significand.
      EXPECT_LE(std::fabs(value - c.value), std::fabs(c.value) * 0x1p-62L) << static_cast<double>(value);
    }
  }
}

TEST(NumberSyntax, StoresIntoSinglePrecisionToNearestTiesToEven) {
  // Above 2^24 floats are 2 apart, so 16777217 lies midway between 16777216 and 16777218 and goes
  // to the one with the even significand. Near zero the smallest float is 2^-149, about 1.4e-45:
  // 1e-45 is more than half of it and rounds up, 1e-46 is less and becomes 0.
  const struct {
    long double value;
    float single;
  } cases[] = {
      {0.1L, 0.1f},
      {16777217.0L, 16777216.0f},  // tie: the even neighbour is below
      {16777219.0L, 16777220.0f},  // tie: the even neighbour is above
      {-16777217.0L, -16777216.0f},
      {0x1.000001p0L, 1.0f},
      {0x1.000003p0L, 0x1.000004p0f},
      {0x1.0000010000001p0L, 0x1.000002p0f},  // just past the tie: up, not truncated
      {0x1.000001fp0L, 0x1.000002p0f},
      {1e-45L, 0x1p-149f},  // below the normal range, no error
      {1e-46L, 0.0f},
      {FLT_MAX, FLT_MAX},
      {0x1.fffffefp127L, FLT_MAX},  // above the largest float, yet rounding to it
      {-0x1.fffffefp127L, -FLT_MAX},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(static_cast<double>(c.value));
    EXPECT_EQ(toSingle(c.value), c.single);
  }
}

TEST(NumberSyntax, StoringAValueThatRoundsToInfinityIsError6) {
  // The first value lies exactly midway between FLT_MAX and 2^128. The tie goes to the even side,
  // 2^128, which a float cannot hold, so it is the smallest magnitude that overflows.
  const long double overflowing[] = {0x1.ffffffp127L, -0x1.ffffffp127L, 1e39L, -1e39L, 1e306L, HUGE_VALL};
  for (long double value : overflowing) {
    SCOPED_TRACE(static_cast<double>(value));
    const std::source_location here = std::source_location::current();
    try {
      toSingle(value, here);
      // Records the failure without leaving the test, so the remaining values are still tried.
      ADD_FAILURE() << "no error";
    } catch (const ServiceError& error) {
      EXPECT_EQ(error.number, 6);
      EXPECT_EQ(error.location, locationOf(here));
    }
  }
}

TEST(NumberSyntax, ParsedFieldsStoreAsTheirNearestSingle) {
  // The midpoint above FLT_MAX is about 3.40282356780E38. This text lies just below it and rounds
  // down to FLT_MAX; 3.4028235678E38 in the loop lies just above it and overflows.
  EXPECT_EQ(toSingle(parseNumber("3.4028235677E38")), FLT_MAX);
  EXPECT_EQ(toSingle(parseNumber("16777217")), 16777216.0f);
  EXPECT_EQ(toSingle(parseNumber("2.9")), 2.9f);
  EXPECT_EQ(toSingle(parseNumber("1E-46")), 0.0f);
  for (const char* text : {"3.4028235678E38", "1E39", "-1E39"}) {
    SCOPED_TRACE(text);
    try {
      toSingle(parseNumber(text));
      ADD_FAILURE() << "no error";
    } catch (const ServiceError& error) {
      EXPECT_EQ(error.number, 6);
    }
  }
}

}  // namespace
