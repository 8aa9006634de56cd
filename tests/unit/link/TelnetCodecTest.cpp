// The telnet codec: commands out of the data however the bytes are split,
// Enter as CR whatever follows it, 255 both ways, and negotiations answered
// once, never in a loop.
#include "link/TelnetCodec.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

namespace {

// These are plain `char` so that they join straight into strings. Where `char` is signed they are
// negative, so compare them with other `char` values and not with numbers such as 255.
const char IAC = '\xff';
const char WILL = '\xfb';
const char WONT = '\xfc';
const char DO = '\xfd';
const char DONT = '\xfe';
const char SB = '\xfa';
const char SE = '\xf0';

// The cast is required: narrowing a variable `int` to `char` inside braces does not compile.
std::string command(char verb, int option) { return {IAC, verb, static_cast<char>(option)}; }

/// What decoding `pieces` one after another gives.
struct Decoded {
  // Bytes meant for the program, with the telnet commands taken out.
  std::string data;
  // Bytes the codec wants sent back to the caller, kept apart so that tests can check that neither
  // leaks into the other.
  std::string replies;
};
// One codec takes all the pieces, so a command begun in one piece can end in the next. The results
// of successive calls gather in the same two strings.
Decoded decodeAll(TelnetCodec& codec, const std::vector<std::string>& pieces) {
  Decoded out;
  for (const std::string& piece : pieces) codec.decode(piece, out.data, out.replies);
  return out;
}

TEST(TelnetCodec, TakesCommandsOutOfTheDataWhereverTheBytesAreSplit) {
  struct Case {
    const char* name;
    std::string stream;
    std::string data;
  };
  // Literals such as "a\xff" "b" are split because b is a hex digit and would be read as part of
  // the escape. In the subnegotiation case the doubled 255 is content, so only the later IAC SE
  // ends it and "y" is data again.
  const Case cases[] = {
      {"plain keys", "abc", "abc"},
      {"IAC IAC is one 255", std::string("a") + IAC + IAC + "b",
       "a\xff"
       "b"},
      {"CR NUL is Enter", std::string("1\r") + '\0' + "2", "1\r2"},
      {"CR LF is Enter", "1\r\n2", "1\r2"},
      {"CR alone stays", "1\r2", "1\r2"},
      {"CR CR NUL is two", std::string("\r\r") + '\0', "\r\r"},
      {"LF alone stays", "\n", "\n"},
      {"NUL not after CR stays", std::string("a") + '\0', std::string("a") + '\0'},
      {"a refused option", std::string("x") + command(DO, 31) + "y", "xy"},
      {"a subnegotiation", std::string("x") + IAC + SB + '\x18' + IAC + IAC + "\x01" + IAC + SE + "y", "xy"},
      {"NOP and go ahead", std::string("x") + IAC + '\xf1' + IAC + '\xf9' + "y", "xy"},
      {"an interrupt is the break key", std::string("x") + IAC + '\xf4', "x\x03"},
      {"an escape sequence", "\x1b[A", "\x1b[A"},
  };
  // The cut runs from 0 to the full size, so an empty first or second piece is covered too. With
  // "1\r\n2" cut at 2, the codec must remember the CR across calls to drop the LF that opens the
  // second piece.
  for (const Case& c : cases) {
    // Whole, and cut at every place: the same data.
    for (std::size_t cut = 0; cut <= c.stream.size(); ++cut) {
      SCOPED_TRACE(std::string(c.name) + ", cut at " + std::to_string(cut));
      // A new codec for each cut, so that no state from the previous one can hide a fault.
      TelnetCodec codec;
      Decoded got = decodeAll(codec, {c.stream.substr(0, cut), c.stream.substr(cut)});
      EXPECT_EQ(got.data, c.data);
    }
    // A byte at a time.
    TelnetCodec codec;
    std::vector<std::string> bytes;
    // Building each string by count and character keeps a NUL as a one-byte piece.
    for (char b : c.stream) bytes.emplace_back(1, b);
    EXPECT_EQ(decodeAll(codec, bytes).data, c.data) << c.name << ", a byte at a time";
  }
}

TEST(TelnetCodec, AnswersWhatTheCallerAsksOnceAndRefusesWhatADoorDoesNotNeed) {
  struct Case {
    const char* name;
    bool opened;  // the door sent its offers first
    std::string stream;
    std::string replies;
  };
  // The same bytes mean different things depending on `opened`. After our offer, DO 1 accepts it
  // and needs no answer, but without an offer it is a request and gets WILL 1. Only a change of
  // state is answered, so DONT 1 gets WONT 1 when echo was on and silence when it was already off.
  // That silence is what stops two ends from answering each other forever.
  const Case cases[] = {
      {"our offers accepted: no answer", true,
       command(DO, 1) + command(DO, 3) + command(DO, 0) + command(WILL, 0) + command(WILL, 3), ""},
      {"our offers refused: no answer", true, command(DONT, 1) + command(WONT, 0), ""},
      {"asked again after agreeing: no answer", true, command(DO, 1) + command(DO, 1), ""},
      {"asked to echo unasked", false, command(DO, 1), command(WILL, 1)},
      {"offered binary unasked", false, command(WILL, 0), command(DO, 0)},
      {"terminal type refused", false, command(WILL, 24), command(DONT, 24)},
      {"window size refused", false, command(WILL, 31), command(DONT, 31)},
      {"linemode asked of us refused", false, command(DO, 34), command(WONT, 34)},
      {"caller echo refused", false, command(WILL, 1), command(DONT, 1)},
      {"turned off after on", true, command(DO, 1) + command(DONT, 1), command(WONT, 1)},
      {"off when off: no answer", false, command(DONT, 1) + command(WONT, 0), ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TelnetCodec codec;
    // Called for its effect on the codec's state; the bytes it returns are checked in the next
    // test.
    if (c.opened) codec.opening();
    Decoded got = decodeAll(codec, {c.stream});
    EXPECT_EQ(got.replies, c.replies);
    EXPECT_EQ(got.data, "");
  }
}

TEST(TelnetCodec, OffersEchoAndBinaryAndKnowsWhatWasAgreed) {
  TelnetCodec codec;
  EXPECT_EQ(codec.opening(), command(WILL, 1) + command(WILL, 3) + command(WILL, 0) + command(DO, 0) + command(DO, 3));
  // An offer alone switches nothing on; the caller's consent does.
  EXPECT_FALSE(codec.localEnabled(TelnetCodec::echo));
  // The caller declines binary from us but offers it from its own side. The two directions of
  // option 0 must therefore end up different.
  decodeAll(codec, {command(DO, 1) + command(DONT, 0) + command(WILL, 0)});
  EXPECT_TRUE(codec.localEnabled(TelnetCodec::echo));
  EXPECT_FALSE(codec.localEnabled(TelnetCodec::binary));
  EXPECT_TRUE(codec.remoteEnabled(TelnetCodec::binary));
  // We asked for this with DO 3, but the caller has not answered, so it stays off.
  EXPECT_FALSE(codec.remoteEnabled(TelnetCodec::suppressGoAhead));
}

TEST(TelnetCodec, DoublesEvery255AndSendsABareCrAsCrNulUntilBinaryIsAgreed) {
  struct Case {
    std::string data;
    std::string sent;        // before binary is agreed
    std::string sentBinary;  // after
  };
  // Strings holding a NUL are given with their length, as they would otherwise stop at it. A CR at
  // the end of the data gets its NUL at once, so a CR LF pair has to reach `encode` in one call to
  // be sent unchanged. Doubling of 255 applies in both modes.
  const Case cases[] = {
      {"", "", ""},
      {"abc", "abc", "abc"},
      {"\xff", "\xff\xff", "\xff\xff"},
      {"a\xff\xff"
       "b",
       "a\xff\xff\xff\xff"
       "b",
       "a\xff\xff\xff\xff"
       "b"},
      {"\r\n", "\r\n", "\r\n"},
      {"a\rb", std::string("a\r\0b", 4), "a\rb"},
      {"\r", std::string("\r\0", 2), "\r"},
      {std::string("\0\r", 2), std::string("\0\r\0", 3), std::string("\0\r", 2)},
  };
  TelnetCodec plain;
  TelnetCodec binaryOut;
  binaryOut.opening();
  std::string ignored;
  // The DO 0 accepts the offer made by `opening`. One string takes both data and replies because
  // neither is looked at.
  binaryOut.decode(command(DO, 0), ignored, ignored);
  ASSERT_TRUE(binaryOut.localEnabled(TelnetCodec::binary));
  for (const Case& c : cases) {
    // The "=" already in the buffer shows that `encode` appends and leaves earlier output alone.
    std::string out = "=";
    plain.encode(c.data, out);
    EXPECT_EQ(out, "=" + c.sent);
    out = "=";
    binaryOut.encode(c.data, out);
    EXPECT_EQ(out, "=" + c.sentBinary);
  }
}

}  // namespace

namespace {

// `bytes` go in as given, so a 255 among them must already be doubled by the caller.
std::string subnegotiation(int option, const std::string& bytes) {
  return std::string{IAC, SB, static_cast<char>(option)} + bytes + std::string{IAC, SE};
}
const std::string sendType = subnegotiation(24, std::string(1, '\x01'));
// The leading 0 marks an answer, where `sendType` carries a 1 for the question.
std::string typeIs(const std::string& name) { return subnegotiation(24, std::string(1, '\0') + name); }
// Columns come first, each number as two bytes with the high one first: 300 columns become 1 and
// 44. A byte of 255 is not doubled here, so the case with 511 columns spells out its bytes.
std::string size(int columns, int rows) {
  return subnegotiation(31, {static_cast<char>(columns >> 8), static_cast<char>(columns & 0xFF),
                             static_cast<char>(rows >> 8), static_cast<char>(rows & 0xFF)});
}

}  // namespace

// A caller that reaches the door itself is asked its terminal's type (once,
// after it agrees) and window size; what it tells is kept, in any pieces.
TEST(TelnetCodec, AsksTheTerminalsTypeAndSizeAndKeepsWhatItTells) {
  // `typeSettled` with no `type` means the caller refused, while both unset means it has not
  // answered yet. `sizeReports` counts the sizes accepted, which tells a repeated report from
  // none.
  struct Case {
    const char* name;
    std::vector<std::string> pieces;
    std::string replies;
    std::optional<std::string> type;
    bool typeSettled;
    int rows, columns;
    bool sizeSettled;
    unsigned sizeReports;
    std::string data = "";
  };
  const std::string agreed = command(WILL, 24) + command(WILL, 31);
  // The bytes 1, 255, 255, 0, 24 shrink to 1, 255, 0, 24, giving 256 + 255 = 511 columns and 24
  // rows. A name of 45 letters is cut to the longest kept, but one of 500 is dropped and leaves
  // the type unsettled. The "z" after it shows that the end was still found. Answers without a
  // prior WILL are ignored.
  const Case cases[] = {
      {"both told", {agreed + size(80, 25) + typeIs("ANSI")}, sendType, "ANSI", true, 25, 80, true, 1},
      {"both refused", {command(WONT, 24) + command(WONT, 31)}, "", std::nullopt, true, 0, 0, true, 0},
      {"nothing said yet", {"ab"}, "", std::nullopt, false, 0, 0, false, 0, "ab"},
      {"a type cut at every byte",
       {command(WILL, 24), "\xff", "\xfa", "\x18", std::string(1, '\0'), "xte", "rm", "\xff", "\xf0", "k"},
       sendType,
       "xterm",
       true,
       0,
       0,
       false,
       0,
       "k"},
      {"a size with 255 doubled in it",
       {agreed + subnegotiation(31, std::string("\x01\xff\xff\x00\x18", 5))},
       sendType,
       std::nullopt,
       false,
       24,
       511,
       true,
       1},
      {"a resize, then another",
       {agreed + size(80, 24), "x", size(132, 50)},
       sendType,
       std::nullopt,
       false,
       50,
       132,
       true,
       2,
       "x"},
      {"a size of the wrong length is none",
       {agreed + subnegotiation(31, std::string("\x00\x50\x00", 3))},
       sendType,
       std::nullopt,
       false,
       0,
       0,
       false,
       0},
      {"a type past the longest kept is cut",
       {agreed + typeIs(std::string(45, 'A'))},
       sendType,
       std::string(TelnetCodec::longestType, 'A'),
       true,
       0,
       0,
       false,
       0},
      {"a subnegotiation past any answer is dropped whole",
       {agreed + typeIs(std::string(500, 'A')) + "z"},
       sendType,
       std::nullopt,
       false,
       0,
       0,
       false,
       0,
       "z"},
      {"a type told unasked is no answer", {typeIs("ANSI") + size(80, 25)}, "", std::nullopt, false, 0, 0, false, 0},
      {"control bytes are not kept in a type",
       {agreed + typeIs("v\x1b[t\x01"
                        "100")},
       sendType,
       "v[t100",
       true,
       0,
       0,
       false,
       0},
      {"offered twice, asked once",
       {agreed + agreed + command(WILL, 24)},
       sendType,
       std::nullopt,
       false,
       0,
       0,
       false,
       0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The argument turns on the questions about type and size, which are off by default.
    TelnetCodec codec(true);
    std::string opening = codec.opening();
    EXPECT_TRUE(opening.ends_with(command(DO, 24) + command(DO, 31))) << "asked in the opening";
    Decoded got = decodeAll(codec, c.pieces);
    // WILL 31 draws no reply because DO 31 went out in the opening. WILL 24 draws the request for
    // the name, once, however often it is repeated.
    EXPECT_EQ(got.replies, c.replies);
    EXPECT_EQ(got.data, c.data);
    const TelnetCodec::FarEnd& far = codec.farEnd();
    EXPECT_EQ(far.type, c.type);
    EXPECT_EQ(far.typeSettled, c.typeSettled);
    EXPECT_EQ(far.rows, c.rows);
    EXPECT_EQ(far.columns, c.columns);
    EXPECT_EQ(far.sizeSettled, c.sizeSettled);
    EXPECT_EQ(far.sizeReports, c.sizeReports);
  }
}

// On a BBS's socket the BBS has asked already: nothing is asked again, and
// an offer of either is refused as before.
TEST(TelnetCodec, AsksNeitherTypeNorSizeUnlessTold) {
  TelnetCodec codec;
  EXPECT_EQ(codec.opening().find(command(DO, 24)), std::string::npos);
  // Both offers are refused, and the type and size sent regardless must leave no trace in
  // `farEnd`.
  Decoded got = decodeAll(codec, {command(WILL, 24) + command(WILL, 31) + typeIs("ANSI") + size(80, 24)});
  EXPECT_EQ(got.replies, command(DONT, 24) + command(DONT, 31));
  EXPECT_EQ(codec.farEnd().type, std::nullopt);
  EXPECT_EQ(codec.farEnd().sizeReports, 0u);
}
