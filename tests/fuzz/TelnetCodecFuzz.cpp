// Fuzzes the telnet codec with any byte stream cut anywhere, and with any
// data sent through the encoder, against plain readings of telnet's rules.
//
// Input: byte 0 chooses whether the door's offers went first; bytes 1-8 are
// up to 8 cut points; the rest is the stream from the caller, and also the
// data that the door sends.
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
};

Decoded decodePieces(bool opened, const std::vector<std::string_view>& pieces) {
  TelnetCodec codec;
  if (opened) codec.opening();
  Decoded out;
  for (std::string_view piece : pieces) codec.decode(piece, out.data, out.replies);
  return out;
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

void checkReplies(std::string_view replies, std::size_t asked) {
  require(replies.size() % 3 == 0, "every answer is IAC, a verb and an option");
  for (std::size_t i = 0; i < replies.size(); i += 3) {
    require(static_cast<std::uint8_t>(replies[i]) == 0xFF, "an answer starts with IAC");
    auto verb = static_cast<std::uint8_t>(replies[i + 1]);
    require(verb >= 0xFB && verb <= 0xFE, "an answer is WILL, WONT, DO or DONT");
    auto option = static_cast<std::uint8_t>(replies[i + 2]);
    if (verb == 0xFB) require(option == 0 || option == 1 || option == 3, "the door does only binary, echo, SGA");
    if (verb == 0xFD) require(option == 0 || option == 3, "the door lets the caller do only binary and SGA");
  }
  require(replies.size() / 3 <= asked, "at most one answer to each request: no loop");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  FuzzInput input(data, size);
  bool opened = input.byte() % 2 == 1;
  std::vector<std::size_t> cuts;
  for (int i = 0; i < 8; ++i) cuts.push_back(input.byte());
  std::string_view stream = input.rest();

  Decoded whole = decodePieces(opened, {stream});
  std::vector<std::string_view> pieces;
  std::size_t at = 0;
  for (std::size_t cut : cuts) {
    std::size_t length = std::min(cut, stream.size() - at);
    pieces.push_back(stream.substr(at, length));
    at += length;
  }
  pieces.push_back(stream.substr(at));
  Decoded cut = decodePieces(opened, pieces);
  require(cut.data == whole.data, "cut anywhere, the stream gives the same data");
  require(cut.replies == whole.replies, "cut anywhere, the stream gives the same answers");
  require(whole.data.size() <= stream.size(), "commands only take bytes away");
  checkReplies(whole.replies, negotiations(stream));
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
