// Key decoding. The sequences understood, with their key:
//   ESC alone (nothing after it within escapeDelay)   Escape, 27
//   ESC [ params final   (CSI, final byte 0x40-0x7E)   0; Left arrow when final is D (or rxvt's d)
//   ESC [ [ x            (the Linux console's F1-F5)   0
//   ESC O params final   (SS3)                         0; Left arrow when final is D or d
//   ESC ESC [ ... / ESC ESC O ...  (Alt with a key)     0, marked as the key inside
//   ESC key              (Alt with a key)              0
//   ESC [ row ; column R (the answer to ESC [ 6 n,     none: the position is kept for
//                         while one is awaited)         cursorReport; ESC just before it is Escape
//   ESC [ < 0 ; ... c, ESC [ = 67;84;101;114;109 ... c  none: CTerm's device attributes,
//                                                      told by ctermAnswer
//   DEL 127, BS 8                                      Backspace, 8
//   UTF-8 characters                                   their code page 437 byte, or none
// and in code page 437 (CTerm and the other BBS terminals):
//   bytes 0x80-0xFF                                    themselves
//   NUL byte             (DoorWay mode: a key with no  0; Left arrow when the byte is
//                         character, by its scan code)  0x4B, Left's scan code
//   CR NUL, CR LF        (telnet's Enter, passed on)   Enter, 13
// and CR NUL and CR LF are one Enter as well where the decoder is told so
// (the links that are no terminal).
// CTerm's own keys are sequences above: ESC [ A-D, H (Home), K (End), @ (Insert),
// V and U (PgUp, PgDn), ESC [ 11 ~ to ESC [ 24 ~ (F1-F12).
#include "console/KeyDecoder.h"

#include <utility>

#include "console/Cp437.h"
#include "console/Utf8Character.h"

namespace {
constexpr unsigned char esc = 0x1B;
// The PC keyboard's scan code of the Left arrow, which DoorWay mode sends after a NUL.
constexpr char leftScanCode = 0x4B;
// A sequence longer than this is garbage (or a paste gone wrong); it ends as one key.
constexpr std::size_t longestSequence = 32;

bool isFinal(unsigned char c) { return c >= 0x40 && c <= 0x7E; }
bool isParameterOrIntermediate(unsigned char c) { return c >= 0x20 && c <= 0x3F; }
}  // namespace

void KeyDecoder::feed(std::string_view bytes, Clock::time_point now) {
  if (bytes.empty()) return;
  bytes_.append(bytes);
  lastArrival_ = now;
}

std::optional<Key> KeyDecoder::next(Clock::time_point now) {
  if (!decoded_.empty()) {
    Key key = decoded_.front();
    decoded_.pop_front();
    return key;
  }
  return decode(now);
}

std::optional<Position> KeyDecoder::cursorReport(Clock::time_point now) {
  while (std::optional<Key> key = decode(now)) decoded_.push_back(*key);
  return std::exchange(report_, std::nullopt);
}

bool KeyDecoder::ctermAnswer(Clock::time_point now) {
  while (std::optional<Key> key = decode(now)) decoded_.push_back(*key);
  return std::exchange(ctermAnswered_, false);
}

std::optional<Key> KeyDecoder::decode(Clock::time_point now) {
  while (holding()) {
    Parse p = parseAt(start_);
    if (p.kind == Parse::incomplete) {
      if (now - lastArrival_ < escapeDelay) return std::nullopt;
      p = settle(start_);
    }
    take(p.length);
    if (p.kind == Parse::complete && p.report) {
      report_ = p.report;
      reportExpected_ = false;
      continue;
    }
    if (p.kind == Parse::complete && p.cterm) {
      ctermAnswered_ = true;
      continue;
    }
    if (p.kind == Parse::complete && p.gives) return p.key;
  }
  return std::nullopt;
}

std::optional<KeyDecoder::Clock::duration> KeyDecoder::waitLimit(Clock::time_point now) const {
  if (!holding()) return std::nullopt;
  Clock::duration left = lastArrival_ + escapeDelay - now;
  return left < Clock::duration::zero() ? Clock::duration::zero() : left;
}

KeyDecoder::Parse KeyDecoder::parseAt(std::size_t at) const {
  if (at >= bytes_.size()) return {Parse::incomplete, 0, {}};
  auto b = static_cast<unsigned char>(bytes_[at]);
  if (b == esc) return parseEscape(at);
  if (b == 0x7F || b == 0x08) return {Parse::complete, 1, Key{8, false}};
  if (oneEnter_ && (b == 0x00 || b == '\n')) {
    // Telnet's CR NUL or CR LF, come through a link that did not take the
    // second byte out, is one Enter, however the reads cut it.
    char before = at > start_ ? bytes_[at - 1] : lastTaken_;
    if (before == '\r') return {Parse::complete, 1, {}, false};
  }
  if (charset_ == Charset::cp437) {
    if (b != 0x00) return {Parse::complete, 1, Key{b, false}};
    if (at + 1 >= bytes_.size()) return {Parse::incomplete, 0, {}};
    return {Parse::complete, 2, Key{0, bytes_[at + 1] == leftScanCode}};
  }
  if (b < 0x80) return {Parse::complete, 1, Key{b, false}};
  return parseUtf8(at);
}

KeyDecoder::Parse KeyDecoder::parseEscape(std::size_t at) const {
  if (at + 1 >= bytes_.size()) return {Parse::incomplete, 0, {}};
  auto second = static_cast<unsigned char>(bytes_[at + 1]);
  if (second == '[' || second == 'O') return parseSequence(at, at + 2);
  if (second == esc) {
    // Alt with an arrow key sends ESC before the arrow's own sequence; two
    // ESCs with anything else are two Escape keys.
    if (at + 2 >= bytes_.size()) return {Parse::incomplete, 0, {}};
    auto third = static_cast<unsigned char>(bytes_[at + 2]);
    if (third != '[' && third != 'O') return {Parse::complete, 1, Key{27, false}};
    Parse inner = parseSequence(at + 1, at + 3);
    // Escape pressed just before the terminal answered: two things, not Alt with a key.
    if (inner.report || inner.cterm) return {Parse::complete, 1, Key{27, false}};
    if (inner.kind == Parse::complete) ++inner.length;
    return inner;
  }
  Parse inner = parseAt(at + 1);
  switch (inner.kind) {
    case Parse::incomplete: return inner;
    case Parse::invalid: return {Parse::complete, 1, Key{27, false}};
    case Parse::complete: return {Parse::complete, inner.length + 1, Key{0, false}};
  }
  return inner;
}

// A CSI or SS3 sequence whose introducer ends before `from`.
KeyDecoder::Parse KeyDecoder::parseSequence(std::size_t at, std::size_t from) const {
  bool csi = bytes_[at + 1] == '[';
  std::size_t i = from;
  if (csi && i < bytes_.size() && bytes_[i] == '[') {
    // The Linux console's F1-F5: ESC [ [ A to ESC [ [ E, one more byte of any kind.
    if (i + 1 >= bytes_.size()) return {Parse::incomplete, 0, {}};
    return {Parse::complete, i + 2 - at, Key{0, false}};
  }
  bool plain = true;  // only digits and ';' so far, as arrows with modifiers send
  for (; i < bytes_.size(); ++i) {
    auto c = static_cast<unsigned char>(bytes_[i]);
    if (i - at >= longestSequence) return {Parse::complete, i - at, Key{0, false}};
    if (isFinal(c)) {
      std::size_t length = i + 1 - at;
      if (csi && plain && c == 'R' && reportExpected_) {
        if (std::optional<Position> report = reportIn(at, length)) return {Parse::complete, length, {}, false, report};
      }
      if (csi && c == 'c' && isCtermAnswer(at, length)) return {Parse::complete, length, {}, false, {}, true};
      return {Parse::complete, length, Key{0, plain && (c == 'D' || c == 'd')}};
    }
    if (!isParameterOrIntermediate(c)) {
      // A control byte inside a sequence: the sequence ends there, and the byte is a key of its own.
      return {Parse::complete, i - at, Key{0, false}};
    }
    if (!((c >= '0' && c <= '9') || c == ';')) plain = false;
  }
  return {Parse::incomplete, 0, {}};
}

// ESC [ row ; column R: two numbers of at most four digits, no more, no less.
std::optional<Position> KeyDecoder::reportIn(std::size_t at, std::size_t length) const {
  std::string_view text = std::string_view(bytes_).substr(at + 2, length - 3);
  std::size_t semicolon = text.find(';');
  if (semicolon == std::string_view::npos) return std::nullopt;
  auto number = [](std::string_view digits) -> std::optional<int> {
    if (digits.empty() || digits.size() > 4 || digits.find(';') != std::string_view::npos) return std::nullopt;
    int value = 0;
    for (char d : digits) value = value * 10 + (d - '0');
    return value;
  };
  std::optional<int> row = number(text.substr(0, semicolon));
  std::optional<int> column = number(text.substr(semicolon + 1));
  if (!row || !column) return std::nullopt;
  return Position{*row, *column};
}

// ESC [ < 0 c or ESC [ < 0 ; ... c, or ESC [ = 67;84;101;114;109 followed by
// the end or by ; and CTerm's version.
bool KeyDecoder::isCtermAnswer(std::size_t at, std::size_t length) const {
  std::string_view params = std::string_view(bytes_).substr(at + 2, length - 3);
  for (std::string_view lead : {std::string_view("<0"), std::string_view("=67;84;101;114;109")}) {
    if (params.starts_with(lead) && (params.size() == lead.size() || params[lead.size()] == ';')) return true;
  }
  return false;
}

KeyDecoder::Parse KeyDecoder::parseUtf8(std::size_t at) const {
  Utf8Character c = decodeUtf8(bytes_, at);
  switch (c.kind) {
    case Utf8Character::incomplete: return {Parse::incomplete, 0, {}};
    case Utf8Character::invalid: return {Parse::invalid, c.length, {}};
    case Utf8Character::complete: break;
  }
  std::optional<std::uint8_t> byte = Cp437::fromUnicode(c.codePoint);
  if (!byte) return {Parse::complete, c.length, {}, false};
  return {Parse::complete, c.length, Key{*byte, false}};
}

// No more bytes came in time: a lone ESC is Escape, an unfinished sequence is
// one key of byte 0, an unfinished character is dropped; a lone NUL in code
// page 437 is the key of byte 0 it was in UTF-8.
KeyDecoder::Parse KeyDecoder::settle(std::size_t at) const {
  std::size_t held = bytes_.size() - at;
  if (bytes_[at] == '\0') return {Parse::complete, 1, Key{0, false}};
  if (bytes_[at] != static_cast<char>(esc)) return {Parse::invalid, held, {}};
  if (held >= 2 && (bytes_[at + 1] == '[' || bytes_[at + 1] == 'O')) return {Parse::complete, held, Key{0, false}};
  return {Parse::complete, 1, Key{27, false}};
}

void KeyDecoder::take(std::size_t length) {
  if (length > 0) lastTaken_ = bytes_[start_ + length - 1];
  start_ += length;
  if (start_ >= bytes_.size()) {
    bytes_.clear();
    start_ = 0;
  } else if (start_ > 4096 && start_ > bytes_.size() / 2) {
    bytes_.erase(0, start_);
    start_ = 0;
  }
}
