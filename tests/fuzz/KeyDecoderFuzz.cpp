// Fuzzes the key decoder with any bytes arriving at any moments: read as they
// arrive, with a wake-up whenever the decoder asks for one, they give the same
// keys as when each burst (bytes less than the escape delay apart) is fed
// whole; and once the escape delay has passed nothing is held back. Each
// input is decoded as UTF-8 and as code page 437: in code page 437 every byte
// but ESC and NUL is a key of its own.
//
// Input: arrivals, each a gap before it (a byte, half-milliseconds, so
// 0-127.5 ms), a length (a byte: bits 0-3 the count, bit 7 set for a paste of
// those bytes 300 times, so that the decoder's buffer is compacted) and the bytes.
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "FuzzInput.h"
#include "console/KeyDecoder.h"

namespace {

using Clock = KeyDecoder::Clock;
using namespace std::chrono_literals;

// --- Adapter: keys out of the decoder, as the terminal takes them. ---

/// A key as the decoder gives it, comparable.
struct Decoded {
  std::uint8_t byte;
  bool leftArrow;
  friend bool operator==(const Decoded&, const Decoded&) = default;
};

/// Takes every key the decoder gives at `now`.
void drain(KeyDecoder& decoder, Clock::time_point now, std::vector<Decoded>& keys) {
  while (std::optional<Key> key = decoder.next(now)) keys.push_back({key->byte, key->leftArrow});
}

// --- Oracle ---

/// Bytes that arrive together after a gap.
struct Arrival {
  Clock::duration gap;
  std::string bytes;
};

/// Whether the decoder may be left waiting at `now` without a deadline being missed.
void checkWaiting(const KeyDecoder& decoder, Clock::time_point now) {
  std::optional<Clock::duration> limit = decoder.waitLimit(now);
  require(limit.has_value() == decoder.holding(), "a wait limit is given exactly while bytes are held");
  if (limit) {
    require(*limit > Clock::duration::zero(), "bytes still held after next() are waited for, not spun on");
    require(*limit <= KeyDecoder::escapeDelay, "no byte is held longer than the escape delay");
  }
}

/// The keys as the terminal reads them: next() at every arrival and at
/// every wake-up the wait limit asks for.
std::vector<Decoded> asTheyArrive(const std::vector<Arrival>& arrivals, Clock::time_point start, Charset charset) {
  KeyDecoder decoder(charset);
  std::vector<Decoded> keys;
  Clock::time_point now = start;
  for (const Arrival& arrival : arrivals) {
    Clock::time_point due = now + arrival.gap;
    if (std::optional<Clock::duration> limit = decoder.waitLimit(now); limit && now + *limit < due) {
      now += *limit;
      drain(decoder, now, keys);
      require(!decoder.holding(), "at the wait limit every held byte has become a key or been dropped");
    }
    now = due;
    drain(decoder, now, keys);
    checkWaiting(decoder, now);
    decoder.feed(arrival.bytes, now);
    drain(decoder, now, keys);
    checkWaiting(decoder, now);
  }
  now += KeyDecoder::escapeDelay;
  drain(decoder, now, keys);
  require(!decoder.holding(), "nothing is held once the escape delay has passed");
  require(!decoder.waitLimit(now), "with nothing held there is no wait limit");
  return keys;
}

/// The keys when each burst is fed whole and read only once it is complete.
std::vector<Decoded> inBursts(const std::vector<Arrival>& arrivals, Clock::time_point start, Charset charset) {
  KeyDecoder decoder(charset);
  std::vector<Decoded> keys;
  Clock::time_point now = start;
  Clock::time_point lastArrival = start;
  std::string burst;
  bool any = false;
  auto flush = [&] {
    if (burst.empty()) return;
    decoder.feed(burst, lastArrival);
    drain(decoder, lastArrival, keys);
    drain(decoder, lastArrival + KeyDecoder::escapeDelay, keys);
    burst.clear();
  };
  for (const Arrival& arrival : arrivals) {
    now += arrival.gap;
    if (arrival.bytes.empty()) continue;  // nothing arrives, so no moment counts
    if (any && now - lastArrival >= KeyDecoder::escapeDelay) flush();
    burst += arrival.bytes;
    lastArrival = now;
    any = true;
  }
  flush();
  return keys;
}

/// Copies of the bytes in one paste: enough to pass the 4 KB after which the
/// decoder drops the bytes it has decoded.
constexpr int pasteCopies = 300;

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  FuzzInput input(data, size);
  std::vector<Arrival> arrivals;
  std::size_t total = 0;
  std::size_t plain = 0;       // bytes that must each make a key in UTF-8: below 0x80, not ESC
  std::size_t plainCp437 = 0;  // bytes that must each make a key in code page 437: not ESC, not NUL
  while (!input.empty()) {
    Clock::duration gap = std::chrono::microseconds(500 * (input.byte() & 0x7F));
    std::uint8_t length = input.byte();
    std::string_view part = input.take(length & 15);
    std::string bytes;
    for (int i = 0; i < ((length & 0x80) != 0 ? pasteCopies : 1); ++i) bytes += part;
    total += bytes.size();
    for (unsigned char b : bytes) {
      plain += b < 0x80 && b != 0x1B;
      plainCp437 += b != 0x1B && b != 0x00;
    }
    arrivals.push_back({gap, std::move(bytes)});
  }
  // A clock far from its epoch, so that no moment is near an edge of its range.
  Clock::time_point start = Clock::time_point{} + 1000h;
  for (Charset charset : {Charset::utf8, Charset::cp437}) {
    std::vector<Decoded> read = asTheyArrive(arrivals, start, charset);
    std::vector<Decoded> whole = inBursts(arrivals, start, charset);
    require(read == whole, "keys read as they arrive are the keys of the bursts fed whole");
    require(read.size() <= total, "no key comes from nothing");
    bool onlyPlain = (charset == Charset::utf8 ? plain : plainCp437) == total;
    if (onlyPlain) {
      // Without ESC (and NUL) or UTF-8 every byte is a key of its own: DEL and BS as Backspace.
      std::vector<Decoded> expected;
      for (const Arrival& arrival : arrivals)
        for (unsigned char b : arrival.bytes) expected.push_back({b == 0x7F ? std::uint8_t{8} : b, false});
      require(read == expected, "plain bytes are their own keys");
    }
    for (const Decoded& key : read) require(!key.leftArrow || key.byte == 0, "only a key of byte 0 is the Left arrow");
  }
  return 0;
}
