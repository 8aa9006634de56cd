// The key decoder, fed bytes at moments of a virtual clock.
#include "console/KeyDecoder.h"

#include <gtest/gtest.h>

#include <optional>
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

/// Bytes that arrive at one moment of the clock, and the keys read then, after them.
struct Step {
  int ms;                 ///< when
  std::string_view feed;  ///< bytes that arrive then, if any
  Keys read;              ///< the keys read then
};

/// A named run of steps, for a table of cases.
struct TimedCase {
  const char* name;
  std::vector<Step> steps;
};

/// Plays every case's steps on a new decoder for `charset`.
void expectEachStep(const std::vector<TimedCase>& cases, Charset charset) {
  for (const TimedCase& c : cases) {
    SCOPED_TRACE(c.name);
    KeyDecoder decoder(charset);
    for (const Step& step : c.steps) {
      Time now = start + std::chrono::milliseconds(step.ms);
      decoder.feed(step.feed, now);
      EXPECT_EQ(keysAt(decoder, now), step.read) << "at " << step.ms << " ms";
    }
  }
}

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

// Bytes fed at moments of the clock, and the keys read at each moment: what
// the escape delay joins and what it keeps apart.
TEST(KeyDecoder, JoinsBytesThatComeWithinTheEscapeDelay) {
  expectEachStep(
      {
          {"a sequence split across reads is one key",
           {{0, "\x1b", {}}, {5, "", {}}, {6, "[1;", {}}, {7, "", {}}, {8, "5D", {"0<"}}}},
          {"a split character waits for its rest", {{0, "x\xc3", {"120"}}, {2, "\xa9", {"130"}}}},
          {"ESC then a key in time is Alt", {{0, "\x1b", {}}, {20, "x", {"0"}}}},
          {"ESC then a key later is two keys", {{0, "\x1b", {}}, {60, "", {"27"}}, {70, "x", {"120"}}}},
          {"a sequence that never finishes ends as one key", {{0, "\x1b[1;", {}}, {10, "", {}}, {60, "", {"0"}}}},
          {"what follows an unfinished sequence stays", {{0, "\x1b[12\r", {"0", "13"}}}},
      },
      Charset::utf8);
}

// The answer to the cursor question comes whole, cut, late or among typed
// keys; it is never a key, and every key around it is kept in order.
TEST(KeyDecoder, TakesTheAwaitedCursorReportOutOfTheKeys) {
  struct Case {
    const char* name;
    std::vector<std::string_view> reads;  // 1 ms apart
    std::optional<Position> report;
    Keys keys;
  };
  const Case cases[] = {
      {"whole", {"\x1b[30;90R"}, Position{30, 90}, {}},
      {"cut after ESC", {"\x1b", "[3;4R"}, Position{3, 4}, {}},
      {"cut in the numbers", {"\x1b[1", "2;", "4", "0R"}, Position{12, 40}, {}},
      {"among typed keys", {"ab\x1b[7;1R\xc3\xa9\x1b[D"}, Position{7, 1}, {"97", "98", "130", "0<"}},
      {"cut, with keys on both sides", {"a\x1b[2", "5;80Rb"}, Position{25, 80}, {"97", "98"}},
      {"after Escape typed just before", {"\x1b\x1b[5;6R"}, Position{5, 6}, {"27"}},
      {"after an arrow typed just before", {"\x1b[D\x1b[5;6R"}, Position{5, 6}, {"0<"}},
      {"only the first answer is one", {"\x1b[1;1R\x1b[1;5R"}, Position{1, 1}, {"0"}},
      {"one number is no answer", {"\x1b[5R"}, std::nullopt, {"0"}},
      {"a private marker is no answer", {"\x1b[?5;6R"}, std::nullopt, {"0"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    KeyDecoder decoder;
    decoder.expectCursorReport();
    std::optional<Position> report;
    Time now = start;
    for (std::string_view read : c.reads) {
      now += 1ms;
      decoder.feed(read, now);
      if (std::optional<Position> got = decoder.cursorReport(now)) report = got;
    }
    report = report ? report : decoder.cursorReport(now + 1s);
    EXPECT_EQ(report.has_value(), c.report.has_value());
    if (report && c.report) {
      EXPECT_EQ(report->row, c.report->row);
      EXPECT_EQ(report->column, c.report->column);
    }
    EXPECT_EQ(keysAt(decoder, now + 1s), c.keys);
    EXPECT_EQ(decoder.awaitingCursorReport(), !c.report.has_value());
  }
}

// An answer that comes after the start stopped waiting for it is dropped as
// it arrives, also when it comes in pieces between typed keys; no key 0 is left.
TEST(KeyDecoder, DropsALateCursorReportAmongKeys) {
  KeyDecoder decoder;
  decoder.expectCursorReport();
  decoder.feed("x", start);
  EXPECT_FALSE(decoder.cursorReport(start).has_value());
  EXPECT_EQ(keysAt(decoder, start + 1s), Keys{"120"});
  decoder.feed("1\x1b[4", start + 2s);
  EXPECT_EQ(keysAt(decoder, start + 2s), Keys{"49"});
  decoder.feed("0;2R2", start + 2s + 1ms);
  EXPECT_EQ(keysAt(decoder, start + 2s + 1ms), Keys{"50"});
  EXPECT_FALSE(decoder.awaitingCursorReport());
}

// Without a question asked, the same bytes are a key (F3 with a modifier).
TEST(KeyDecoder, AReportShapedSequenceUnaskedIsAKey) { EXPECT_EQ(decode("\x1b[1;5R"), Keys{"0"}); }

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

/// Feeds `bytes` at once to a code page 437 decoder, then reads what they make once nothing more comes.
std::vector<std::string> decodeCp437(std::string_view bytes) {
  KeyDecoder decoder(Charset::cp437);
  decoder.feed(bytes, start);
  return keysAt(decoder, start + 1s);
}

// CTerm's keys and code page 437's bytes, each fed whole; the same bytes in
// UTF-8 where the two differ.
TEST(KeyDecoder, DecodesCtermKeysInCodePage437) {
  using namespace std::string_view_literals;
  struct Case {
    std::string_view bytes;
    Keys cp437;
    Keys utf8;
  };
  const Case cases[] = {
      {"\x1b[A", {"0"}, {"0"}},               // Up
      {"\x1b[B", {"0"}, {"0"}},               // Down
      {"\x1b[C", {"0"}, {"0"}},               // Right
      {"\x1b[D", {"0<"}, {"0<"}},             // Left
      {"\x1b[H", {"0"}, {"0"}},               // Home
      {"\x1b[K", {"0"}, {"0"}},               // End
      {"\x1b[@", {"0"}, {"0"}},               // Insert
      {"\x1b[V", {"0"}, {"0"}},               // PgUp
      {"\x1b[U", {"0"}, {"0"}},               // PgDn
      {"\x1b[11~", {"0"}, {"0"}},             // F1
      {"\x1b[17~", {"0"}, {"0"}},             // F6
      {"\x1b[24~", {"0"}, {"0"}},             // F12
      {"\x1b[11;2~", {"0"}, {"0"}},           // Shift-F1
      {"\x1b[Z", {"0"}, {"0"}},               // Back Tab
      {"\x08", {"8"}, {"8"}},                 // Backspace
      {"\x7f", {"8"}, {"8"}},                 // Delete, taken as Backspace
      {"\r", {"13"}, {"13"}},                 // Enter
      {"\x1b", {"27"}, {"27"}},               // Escape
      {"\x82", {"130"}, {}},                  // é
      {"\xc4\xb3", {"196", "179"}, {}},       // ─│, not one UTF-8 character
      {"\xc3\xa9", {"195", "169"}, {"130"}},  // ├⌐ here, é in UTF-8
      {"\xff\xfe\x80", {"255", "254", "128"}, {}},
      {"\x1b\x82", {"0"}, {"27"}},     // Alt-é
      {"\0H"sv, {"0"}, {"0", "72"}},   // DoorWay's Up: NUL, scan code
      {"\0K"sv, {"0<"}, {"0", "75"}},  // DoorWay's Left
      {"\0\x0d"sv, {"0"}, {"0", "13"}},
      {"\0"sv, {"0"}, {"0"}},                        // a NUL alone
      {"\r\0a"sv, {"13", "97"}, {"13", "0", "97"}},  // telnet's CR NUL is one Enter
      {"a\x1b[Db\x8e", {"97", "0<", "98", "142"}, {"97", "0<", "98"}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(decodeCp437(c.bytes), c.cp437) << testing::PrintToString(std::string(c.bytes));
    EXPECT_EQ(decode(c.bytes), c.utf8) << testing::PrintToString(std::string(c.bytes)) << " in UTF-8";
  }
}

// In code page 437 the escape delay joins and parts bytes as in UTF-8, and a
// DoorWay NUL waits for its scan code as ESC does for its sequence.
TEST(KeyDecoder, JoinsCodePage437BytesThatComeWithinTheEscapeDelay) {
  using namespace std::string_view_literals;
  expectEachStep(
      {
          {"an arrow split across reads", {{0, "\x1b", {}}, {5, "[", {}}, {9, "D", {"0<"}}}},
          {"F12 split across reads", {{0, "\x1b[2", {}}, {3, "4", {}}, {4, "~\x82", {"0", "130"}}}},
          {"Escape alone after the delay", {{0, "\x1b", {}}, {49, "", {}}, {50, "", {"27"}}}},
          {"Escape, then a key too late for Alt", {{0, "\x1b", {}}, {50, "", {"27"}}, {60, "\x82", {"130"}}}},
          {"a scan code split from its NUL", {{0, "\0"sv, {}}, {10, "K", {"0<"}}}},
          {"a NUL alone after the delay", {{0, "\0"sv, {}}, {50, "", {"0"}}, {51, "K", {"75"}}}},
          {"upper bytes need no wait", {{0, "\xb0\xb1", {"176", "177"}}}},
          {"CR NUL split across reads", {{0, "\r", {"13"}}, {1, "\0"sv, {}}, {2, "H", {"72"}}}},
      },
      Charset::cp437);
}

// CTerm's answer to a device-attribute question, whole or cut, among keys or
// after Escape, is never a key and is told once; lookalikes are keys.
TEST(KeyDecoder, TakesCtermsAnswerOutOfTheKeys) {
  struct Case {
    const char* name;
    std::vector<std::string_view> reads;  // 1 ms apart
    bool answered;
    Keys keys;
  };
  const Case cases[] = {
      {"to ESC [ < 0 c", {"\x1b[<0;1;2;3;5;6;7c"}, true, {}},
      {"to ESC [ < 0 c, nothing available", {"\x1b[<0c"}, true, {}},
      {"to ESC [ c", {"\x1b[=67;84;101;114;109;1;318c"}, true, {}},
      {"cut in pieces", {"\x1b", "[=67;84;1", "01;114;109;1", ";318c"}, true, {}},
      {"among keys", {"a\x1b[<0;7cx\x1b[D"}, true, {"97", "120", "0<"}},
      {"after Escape typed just before", {"\x1b\x1b[<0;1c"}, true, {"27"}},
      {"another terminal's attributes", {"\x1b[?62;22c"}, false, {"0"}},
      {"another name", {"\x1b[=67;84;101c"}, false, {"0"}},
      {"a longer first number", {"\x1b[<01c"}, false, {"0"}},
  };
  for (Charset charset : {Charset::cp437, Charset::utf8}) {
    for (const Case& c : cases) {
      SCOPED_TRACE(std::string(c.name) + (charset == Charset::utf8 ? " in UTF-8" : ""));
      KeyDecoder decoder(charset);
      bool answered = false;
      Time now = start;
      for (std::string_view read : c.reads) {
        now += 1ms;
        decoder.feed(read, now);
        answered = decoder.ctermAnswer(now) || answered;
      }
      answered = decoder.ctermAnswer(now + 1s) || answered;
      EXPECT_EQ(answered, c.answered);
      EXPECT_FALSE(decoder.ctermAnswer(now + 1s)) << "told once";
      EXPECT_EQ(keysAt(decoder, now + 1s), c.keys);
    }
  }
}

}  // namespace

// Enter from each kind of far end: a NUL or LF right after a CR is part of
// that Enter on the links that are no terminal and in code page 437, however
// the reads cut it; a lone LF, or a second one, is a key. A UTF-8 tty keeps
// CR LF as two keys.
TEST(KeyDecoder, TakesCrNulAndCrLfAsOneEnterWhereTheLinkPassesThemOn) {
  using namespace std::string_view_literals;
  struct Decoder {
    const char* name;
    Charset charset;
    bool oneEnter;
  };
  const Decoder decoders[] = {
      {"a UTF-8 tty", Charset::utf8, false},
      {"UTF-8 on pipes or a socket", Charset::utf8, true},
      {"code page 437", Charset::cp437, false},
  };
  struct Case {
    const char* name;
    std::vector<std::string_view> reads;  // 1 ms apart
    Keys folded;                          // where CR NUL and CR LF are one Enter
    Keys tty;                             // on a UTF-8 tty
  };
  const Case cases[] = {
      {"CR", {"a\rb"}, {"97", "13", "98"}, {"97", "13", "98"}},
      {"CR LF", {"a\r\nb"}, {"97", "13", "98"}, {"97", "13", "10", "98"}},
      {"CR NUL", {"a\r\0b"sv}, {"97", "13", "98"}, {"97", "13", "0", "98"}},
      {"LF alone", {"a\nb"}, {"97", "10", "98"}, {"97", "10", "98"}},
      {"CR LF split across reads", {"a\r", "\nb"}, {"97", "13", "98"}, {"97", "13", "10", "98"}},
      {"CR NUL split across reads", {"a\r", "\0b"sv}, {"97", "13", "98"}, {"97", "13", "0", "98"}},
      {"CR LF LF: the second is a key", {"\r\n\n"}, {"13", "10"}, {"13", "10", "10"}},
      {"CR CR LF: two Enters", {"\r\r\n"}, {"13", "13"}, {"13", "13", "10"}},
      {"LF CR: a key, then Enter", {"\n\r"}, {"10", "13"}, {"10", "13"}},
  };
  for (const Decoder& d : decoders) {
    for (const Case& c : cases) {
      SCOPED_TRACE(std::string(d.name) + ": " + c.name);
      KeyDecoder decoder(d.charset, d.oneEnter);
      Keys keys;
      int ms = 0;
      for (std::string_view read : c.reads) {
        decoder.feed(read, start + std::chrono::milliseconds(ms));
        Keys got = keysAt(decoder, start + std::chrono::milliseconds(ms));
        keys.insert(keys.end(), got.begin(), got.end());
        ++ms;
      }
      Keys rest = keysAt(decoder, start + 1s);
      keys.insert(keys.end(), rest.begin(), rest.end());
      bool folds = d.oneEnter || d.charset == Charset::cp437;
      EXPECT_EQ(keys, folds ? c.folded : c.tty);
    }
  }
}
