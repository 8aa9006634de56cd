// Fuzzes the telnet codec with any byte stream cut anywhere, and with any
// data sent through the encoder, against plain readings of telnet's rules.
//
// Input: byte 0 chooses whether the door's offers went first (bit 0) and
// whether the terminal's type and window size are asked (bit 1); bytes 1-8
// are up to 8 cut points; the rest is the stream from the caller, and also
// the data that the door sends.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "FuzzInput.h"
#include "link/TelnetCodec.h"

namespace {

// --- Adapter ---

struct Decoded {
  std::string data;
  std::string replies;
  TelnetCodec::FarEnd farEnd;
};

Decoded decodePieces(bool opened, const std::vector<std::string_view>& pieces, bool askTerminal = false) {
  TelnetCodec codec(askTerminal);
  if (opened) codec.opening();
  Decoded out;
  for (std::string_view piece : pieces) codec.decode(piece, out.data, out.replies);
  out.farEnd = codec.farEnd();
  return out;
}

bool sameFarEnd(const TelnetCodec::FarEnd& a, const TelnetCodec::FarEnd& b) {
  return a.type == b.type && a.typeSettled == b.typeSettled && a.rows == b.rows && a.columns == b.columns &&
         a.sizeSettled == b.sizeSettled && a.sizeReports == b.sizeReports;
}

/// How many subnegotiations of `option` a stream could hold at most: IAC SB, then the option.
std::size_t subnegotiationsOf(std::string_view stream, std::uint8_t option) {
  // The option is the first byte a subnegotiation keeps: a command inside one
  // (IAC and anything but IAC or SE) means nothing, IAC IAC is a 255, IAC SE
  // ends it.
  auto at = [&](std::size_t i) { return static_cast<std::uint8_t>(stream[i]); };
  std::size_t count = 0;
  for (std::size_t i = 0; i + 2 < stream.size(); ++i) {
    if (at(i) != 0xFF || at(i + 1) != 0xFA) continue;
    std::size_t j = i + 2;
    while (j + 1 < stream.size() && at(j) == 0xFF && at(j + 1) != 0xFF && at(j + 1) != 0xF0) j += 2;
    if (j < stream.size() && at(j) == option) ++count;
  }
  return count;
}

// --- Oracle ---

/// Enter as telnet sends it, folded: the NUL or LF after a CR goes.
std::string foldedEnter(std::string_view data) {
  std::string out;
  bool afterCr = false;
  for (char c : data) {
    if (afterCr && (c == '\0' || c == '\n')) {
      afterCr = false;
      continue;
    }
    afterCr = c == '\r';
    out += c;
  }
  return out;
}

/// The data a network terminal gets for `data`: every CR LF one CR.
std::string withoutLfAfterCr(std::string_view data) {
  std::string out;
  for (std::size_t i = 0; i < data.size(); ++i) {
    out += data[i];
    if (data[i] == '\r' && i + 1 < data.size() && data[i + 1] == '\n') ++i;
  }
  return out;
}

/// How many WILL, WONT, DO and DONT commands a stream holds, read plainly;
/// a subnegotiation's bytes are none of them.
std::size_t negotiations(std::string_view stream) {
  std::size_t count = 0;
  for (std::size_t i = 0; i + 1 < stream.size(); ++i) {
    if (static_cast<std::uint8_t>(stream[i]) != 0xFF) continue;
    auto verb = static_cast<std::uint8_t>(stream[i + 1]);
    if (verb == 0xFA) {  // SB ... IAC SE
      std::size_t end = i + 2;
      while (end + 1 < stream.size() &&
             !(static_cast<std::uint8_t>(stream[end]) == 0xFF && static_cast<std::uint8_t>(stream[end + 1]) == 0xF0))
        end += static_cast<std::uint8_t>(stream[end]) == 0xFF ? 2 : 1;
      i = end + 1;
      continue;
    }
    if (verb >= 0xFB && verb <= 0xFE && i + 2 < stream.size()) ++count;
    i += verb >= 0xFB && verb <= 0xFE ? 2 : 1;
  }
  return count;
}

void checkReplies(std::string_view replies, std::size_t asked, bool askTerminal) {
  // The one request of the door's own: TERMINAL-TYPE SEND, after the caller agreed to tell it.
  static constexpr std::string_view sendType = "\xff\xfa\x18\x01\xff\xf0";
  std::size_t answers = 0, typeAsked = 0;
  for (std::size_t i = 0; i < replies.size();) {
    if (replies.substr(i).starts_with(sendType)) {
      require(askTerminal, "the type is asked only of a caller that reached the door itself");
      i += sendType.size();
      ++typeAsked;
      continue;
    }
    require(i + 3 <= replies.size(), "every answer is IAC, a verb and an option");
    require(static_cast<std::uint8_t>(replies[i]) == 0xFF, "an answer starts with IAC");
    auto verb = static_cast<std::uint8_t>(replies[i + 1]);
    require(verb >= 0xFB && verb <= 0xFE, "an answer is WILL, WONT, DO or DONT");
    auto option = static_cast<std::uint8_t>(replies[i + 2]);
    if (verb == 0xFB) require(option == 0 || option == 1 || option == 3, "the door does only binary, echo, SGA");
    if (verb == 0xFD)
      require(option == 0 || option == 3 || (askTerminal && (option == 24 || option == 31)),
              "the door lets the caller do only binary and SGA, and tell its type and size when asked");
    i += 3;
    ++answers;
  }
  require(answers <= asked, "at most one answer to each request: no loop");
  // Each follows a WILL TERMINAL-TYPE that changed the option to on.
  require(typeAsked <= asked, "the type asked at most once for each offer of it: no loop");
}

void checkFarEnd(const TelnetCodec::FarEnd& far, std::string_view stream, bool askTerminal) {
  if (!askTerminal) {
    require(!far.type && far.sizeReports == 0 && far.rows == 0, "nothing is taken that was not asked");
    return;
  }
  if (far.type) {
    require(!far.type->empty() && far.type->size() <= TelnetCodec::longestType, "a type of 1 to 40 characters");
    for (char c : *far.type) require(c > ' ' && c < 0x7F, "a type of printable characters only");
    require(far.typeSettled, "a type told settles it");
  }
  require(far.sizeReports <= subnegotiationsOf(stream, 31), "a size only from a NAWS subnegotiation");
  require(far.rows >= 0 && far.rows <= 65535 && far.columns >= 0 && far.columns <= 65535, "a size of 16 bits");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  FuzzInput input(data, size);
  std::uint8_t mode = input.byte();
  bool opened = mode % 2 == 1;
  bool askTerminal = (mode & 2) != 0;
  std::vector<std::size_t> cuts;
  for (int i = 0; i < 8; ++i) cuts.push_back(input.byte());
  std::string_view stream = input.rest();

  Decoded whole = decodePieces(opened, {stream}, askTerminal);
  std::vector<std::string_view> pieces;
  std::size_t at = 0;
  for (std::size_t cut : cuts) {
    std::size_t length = std::min(cut, stream.size() - at);
    pieces.push_back(stream.substr(at, length));
    at += length;
  }
  pieces.push_back(stream.substr(at));
  Decoded cut = decodePieces(opened, pieces, askTerminal);
  require(cut.data == whole.data, "cut anywhere, the stream gives the same data");
  require(cut.replies == whole.replies, "cut anywhere, the stream gives the same answers");
  require(sameFarEnd(cut.farEnd, whole.farEnd), "cut anywhere, the stream tells the same of the terminal");
  require(whole.data.size() <= stream.size(), "commands only take bytes away");
  checkReplies(whole.replies, negotiations(stream), askTerminal);
  checkFarEnd(whole.farEnd, stream, askTerminal);
  if (stream.find('\xff') == std::string_view::npos)
    require(whole.data == foldedEnter(stream), "a stream without IAC is its data, Enter folded");

  // What the door sends comes back through a decoder: as itself (only CR LF
  // as one CR) before binary is agreed, Enter folded after.
  TelnetCodec binaryOut;
  binaryOut.opening();
  std::string ignored;
  binaryOut.decode("\xff\xfd", ignored, ignored);
  binaryOut.decode(std::string(1, '\0'), ignored, ignored);
  require(binaryOut.localEnabled(TelnetCodec::binary), "DO BINARY after our offer agrees to it");
  for (bool binary : {false, true}) {
    std::string sent;
    (binary ? binaryOut : TelnetCodec()).encode(stream, sent);
    Decoded back = decodePieces(false, {sent});
    require(back.data == (binary ? foldedEnter(stream) : withoutLfAfterCr(stream)), "encoded data decodes to itself");
    require(back.replies.empty(), "encoded data holds no command");
  }
  return 0;
}
