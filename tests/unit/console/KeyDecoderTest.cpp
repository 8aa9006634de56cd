// The key decoder, fed bytes at moments of a virtual clock.
#include "console/KeyDecoder.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using namespace std::chrono_literals;
using Time = KeyDecoder::Clock::time_point;

const Time start{};

/// A key as text for readable failures: "65", "0", "0<" for the Left arrow.
std::string describe(Key key) { return std::to_string(key.byte) + (key.leftArrow ? "<" : ""); }

/// Every key the decoder gives at `now`.
std::vector<std::string> keysAt(KeyDecoder& decoder, Time now) {
  std::vector<std::string> keys;
  while (std::optional<Key> key = decoder.next(now)) keys.push_back(describe(*key));
  return keys;
}

/// Feeds `bytes` at once, then reads what they make once nothing more comes.
std::vector<std::string> decode(std::string_view bytes) {
  KeyDecoder decoder;
  decoder.feed(bytes, start);
  return keysAt(decoder, start + 1s);
}

using Keys = std::vector<std::string>;

TEST(KeyDecoder, DecodesKeysAndSequences) {
  struct Case {
    std::string_view bytes;
    Keys keys;
  };
  const Case cases[] = {
      {"a", {"97"}},
      {"\r", {"13"}},
      {"\n", {"10"}},
      {"\t", {"9"}},
      {"\x03", {"3"}},
      {std::string_view("\0", 1), {"0"}},
      {"\x7f", {"8"}},
      {"\b", {"8"}},
      {"\x1b", {"27"}},
      {"\x1b[D", {"0<"}},
      {"\x1bOD", {"0<"}},
      {"\x1b[1;5D", {"0<"}},
      {"\x1b[1;2D", {"0<"}},
      {"\x1bOd", {"0<"}},      // rxvt's Ctrl-Left
      {"\x1b\x1b[D", {"0<"}},  // Alt-Left
      {"\x1b[C", {"0"}},
      {"\x1b[A", {"0"}},
      {"\x1bOP", {"0"}},
      {"\x1b[15~", {"0"}},
      {"\x1b[3~", {"0"}},
      {"\x1b[1;5C", {"0"}},
      {"\x1b[[A", {"0"}},   // the Linux console's F1
      {"\x1b[?1D", {"0"}},  // not an arrow, although it ends in D
      {"\x1bx", {"0"}},     // Alt-x
      {"\x1b\r", {"0"}},
      {"\x1b\xc3\xa9", {"0"}},  // Alt-é is one key
      {"\x1b\x1b", {"27", "27"}},
      {"\xc3\xa9", {"130"}},           // é
      {"\xe2\x94\x80", {"196"}},       // ─
      {"\xe2\x98\xba", {"1"}},         // ☺
      {"\xe2\x82\xac", {}},            // € is not in code page 437
      {"\xf0\x9f\x98\x80x", {"120"}},  // an emoji is dropped, the x stays
      {"\xff"
       "a",
       {"97"}},  // a byte that starts no character
      {"\xc3"
       "a",
       {"97"}},          // a character cut short
      {"\xc0\xaf", {}},  // overlong
  };
  for (const Case& c : cases) EXPECT_EQ(decode(c.bytes), c.keys) << testing::PrintToString(std::string(c.bytes));
}

TEST(KeyDecoder, KeepsEveryKeyOfAStream) {
  EXPECT_EQ(decode("ab\x1b[D\r\x7f\xc3\xa9\x1b[15~7"), (Keys{"97", "98", "0<", "13", "8", "130", "0", "55"}));
}

TEST(KeyDecoder, EscapeAloneWaitsForTheDelay) {
  KeyDecoder decoder;
  decoder.feed("\x1b", start);
  EXPECT_EQ(keysAt(decoder, start + 10ms), Keys{});
  ASSERT_TRUE(decoder.waitLimit(start + 10ms).has_value());
  EXPECT_EQ(*decoder.waitLimit(start + 10ms), KeyDecoder::escapeDelay - 10ms);
  EXPECT_EQ(keysAt(decoder, start + KeyDecoder::escapeDelay), Keys{"27"});
  EXPECT_FALSE(decoder.waitLimit(start + 1s).has_value());
}

TEST(KeyDecoder, SequenceSplitAcrossReadsIsOneKey) {
  KeyDecoder decoder;
  decoder.feed("\x1b", start);
  EXPECT_EQ(keysAt(decoder, start + 5ms), Keys{});
  decoder.feed("[1;", start + 6ms);
  EXPECT_EQ(keysAt(decoder, start + 7ms), Keys{});
  decoder.feed("5D", start + 8ms);
  EXPECT_EQ(keysAt(decoder, start + 9ms), Keys{"0<"});
}

TEST(KeyDecoder, SplitCharacterWaitsForItsRest) {
  KeyDecoder decoder;
  decoder.feed("x\xc3", start);
  EXPECT_EQ(keysAt(decoder, start + 1ms), Keys{"120"});
  decoder.feed("\xa9", start + 2ms);
  EXPECT_EQ(keysAt(decoder, start + 3ms), Keys{"130"});
}

TEST(KeyDecoder, EscapeThenKeyInTimeIsAlt) {
  KeyDecoder decoder;
  decoder.feed("\x1b", start);
  decoder.feed("x", start + 20ms);
  EXPECT_EQ(keysAt(decoder, start + 21ms), Keys{"0"});
}

TEST(KeyDecoder, EscapeThenKeyLaterIsTwoKeys) {
  KeyDecoder decoder;
  decoder.feed("\x1b", start);
  EXPECT_EQ(keysAt(decoder, start + 60ms), Keys{"27"});
  decoder.feed("x", start + 70ms);
  EXPECT_EQ(keysAt(decoder, start + 71ms), Keys{"120"});
}

// A sequence that never finishes still becomes a key, and what follows stays.
TEST(KeyDecoder, UnfinishedSequenceEndsAsOneKey) {
  KeyDecoder decoder;
  decoder.feed("\x1b[1;", start);
  EXPECT_EQ(keysAt(decoder, start + 10ms), Keys{});
  EXPECT_EQ(keysAt(decoder, start + 60ms), Keys{"0"});
  EXPECT_EQ(decode("\x1b[12\r"), (Keys{"0", "13"}));
}

// A long paste goes through whole, in order.
TEST(KeyDecoder, KeepsALongTypeAhead) {
  std::string typed;
  for (int i = 0; i < 5000; ++i) typed += static_cast<char>('a' + i % 26);
  KeyDecoder decoder;
  decoder.feed(typed.substr(0, 3000), start);
  std::string got;
  for (int i = 0; i < 2000; ++i) got += static_cast<char>(decoder.next(start)->byte);
  decoder.feed(typed.substr(3000), start);
  while (std::optional<Key> key = decoder.next(start)) got += static_cast<char>(key->byte);
  EXPECT_EQ(got, typed);
}

}  // namespace
