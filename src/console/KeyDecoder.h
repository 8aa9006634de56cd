// Turns the bytes a terminal sends for key presses into keys: UTF-8 back to
// code page 437 (or code page 437 bytes as themselves), escape sequences as
// the one byte 0, a lone ESC as Escape, and the terminal's answers to a
// cursor-position or a device-attribute question as no key at all.
#pragma once

#include <chrono>
#include <cstddef>
#include <deque>
#include <optional>
#include <string>
#include <string_view>

#include "console/Charset.h"
#include "console/Grid.h"
#include "console/KeySource.h"

/// Decodes keys from bytes and the times they arrived; it never waits itself,
/// so it can be driven by a virtual clock.
class KeyDecoder {
 public:
  using Clock = std::chrono::steady_clock;
  /// How long an ESC waits for the rest of a sequence before it is Escape.
  static constexpr Clock::duration escapeDelay = std::chrono::milliseconds(50);
  /// CTerm's own device-attribute question (answered with ESC [ < 0 ; ... c),
  /// which other terminals do not answer.
  static constexpr std::string_view ctermQuestion = "\x1b[<0c";

  /// A decoder for a terminal that sends UTF-8, or code page 437 bytes as
  /// they are (then a NUL and the byte after it are one key of byte 0, as
  /// DoorWay mode sends a key that has no character). With `oneEnter`, and
  /// always in code page 437, a NUL or LF right after a CR is part of that
  /// Enter: telnet's network terminal sends Enter as CR NUL or CR LF, and a
  /// relay that leaves the caller's bytes alone passes them on as they are.
  explicit KeyDecoder(Charset charset = Charset::utf8, bool oneEnter = false)
      : charset_(charset), oneEnter_(oneEnter || charset == Charset::cp437) {}

  /// Adds bytes that arrived at `now`; none is ever dropped unread.
  void feed(std::string_view bytes, Clock::time_point now);
  /// The next whole key at `now`, or nothing while the bytes so far may still
  /// be the start of a longer key. Bytes that make no key are skipped, and so
  /// is an awaited cursor report.
  std::optional<Key> next(Clock::time_point now);
  /// How long from `now` until bytes held back turn into a key by time alone;
  /// nothing when no byte is held back (the caller may wait without limit).
  std::optional<Clock::duration> waitLimit(Clock::time_point now) const;
  /// Whether bytes are held that have not yet become keys.
  bool holding() const { return start_ < bytes_.size(); }

  /// The terminal has been asked where its cursor stands: the next
  /// ESC [ row ; column R is its answer and no key, however late it comes.
  /// Until then the same bytes from a key (F3 with a modifier) would be taken as the answer.
  void expectCursorReport() { reportExpected_ = true; }
  /// Whether an answer is awaited and has not come yet.
  bool awaitingCursorReport() const { return reportExpected_; }
  /// Decodes all whole keys held at `now` and returns the answer to the
  /// cursor question when it has come, once; the keys decoded meanwhile stay
  /// queued for `next`, in order. The position is as the terminal sent it.
  std::optional<Position> cursorReport(Clock::time_point now);
  /// Decodes all whole keys held at `now` and tells, once, whether CTerm's
  /// answer to a device-attribute question has come (ESC [ < 0 ; ... c to
  /// `ctermQuestion`, or ESC [ = 67;84;101;114;109; ... c, "CTerm" and its
  /// version, to ESC [ c); the keys decoded meanwhile stay queued for `next`.
  /// The answer is never a key, whether asked for or not.
  bool ctermAnswer(Clock::time_point now);

 private:
  /// What the bytes at an offset make.
  struct Parse {
    enum Kind { complete, incomplete, invalid } kind;
    std::size_t length;                   // bytes taken (complete, invalid)
    Key key;                              // complete only; for an invalid parse nothing is given
    bool gives = true;                    // false for a complete character outside code page 437
    std::optional<Position> report = {};  // complete only: the awaited cursor report, no key
    bool cterm = false;                   // complete only: CTerm's device attributes, no key
  };
  /// Decodes the next key from the bytes; a cursor report met on the way is kept.
  std::optional<Key> decode(Clock::time_point now);
  /// The key that starts at `at`.
  Parse parseAt(std::size_t at) const;
  /// A key that starts with ESC: a sequence, Alt with a key, or Escape.
  Parse parseEscape(std::size_t at) const;
  /// A CSI or SS3 sequence from `at`, its parameters from `from`.
  Parse parseSequence(std::size_t at, std::size_t from) const;
  /// The cursor report in the CSI sequence at `at` of `length` bytes, when it is one and one is awaited.
  std::optional<Position> reportIn(std::size_t at, std::size_t length) const;
  /// Whether the CSI sequence at `at` of `length` bytes is CTerm's device attributes.
  bool isCtermAnswer(std::size_t at, std::size_t length) const;
  /// One UTF-8 character, mapped to code page 437.
  Parse parseUtf8(std::size_t at) const;
  /// The key the held bytes make once no more can follow.
  Parse settle(std::size_t at) const;
  /// Marks `length` bytes decoded.
  void take(std::size_t length);

  Charset charset_;                  ///< what the bytes of a character are
  bool oneEnter_;                    ///< CR NUL and CR LF are one Enter
  std::string bytes_;                ///< bytes fed and not yet compacted away
  std::size_t start_ = 0;            ///< bytes before this are decoded
  Clock::time_point lastArrival_{};  ///< when the last bytes came
  std::deque<Key> decoded_;          ///< keys decoded ahead while looking for the cursor report
  bool reportExpected_ = false;      ///< a cursor report is awaited
  std::optional<Position> report_;   ///< the cursor report, once it came and until it is taken
  bool ctermAnswered_ = false;       ///< CTerm's device attributes came and were not told yet
  char lastTaken_ = 0;               ///< the last byte decoded, for one that comes after it
};
