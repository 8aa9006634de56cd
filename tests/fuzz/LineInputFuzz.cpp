// Fuzzes the text screen and the line editor with any key sequence: at every
// key awaited the screen shows all that was written, with the cursor shown on
// the screen, and cells, cursor and line equal those of a plain model of the
// write rules and the editor below; every field taken from a typed line
// equals the model's.
//
// Input: rounds of line input. A round is a header (bit 0 no question mark,
// bit 1 no line end, bit 2 move and colour first, bits 3-5 the prompt's
// length), then when bit 2 is set a row, a column and a colour, then the
// prompt, then keys up to and including Enter (13); a key byte 0 takes one
// more byte, whose bit 0 marks the Left arrow.
#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "FuzzInput.h"
#include "MirrorDisplay.h"
#include "console/LineInput.h"
#include "console/TextScreen.h"

namespace {

// --- Adapter: the screen and the editor, with keys from a list. ---

/// Thrown when the keys run out before Enter.
struct OutOfKeys {};

/// Hands out keys in order, letting `atWait` look at the screen first.
class ListedKeys : public KeySource {
 public:
  Key nextKey() override {
    atWait(next_ < keys.size() ? &keys[next_] : nullptr);
    if (next_ == keys.size()) throw OutOfKeys{};
    return keys[next_++];
  }
  std::vector<Key> keys;
  std::function<void(const Key*)> atWait;  ///< called with the key about to be handed out, if any

 private:
  std::size_t next_ = 0;
};

/// One round of line input, as the input describes it.
struct Round {
  bool noQuestionMark;
  bool noLineEnd;
  bool moveFirst;
  Position at;
  int colour;
  std::string prompt;
  std::size_t keyCount = 0;  ///< keys of this round, Enter included
  bool ended = false;        ///< whether Enter came before the input ended
};

// --- Oracle: the write rules and the editor, restated plainly. ---

class ScreenModel {
 public:
  ScreenModel() { fill(); }

  /// One byte written by itself, as putChar writes it.
  void put(unsigned char byte) { write(byte, false); }
  void locate(Position p) {
    row_ = p.row;
    column_ = p.column;
    pending_ = false;
  }
  void setColour(int colour) {
    attr_ = static_cast<std::uint8_t>((attr_ & 0x70) | (colour > 15 ? 0x80 : 0) | (colour & 15));
  }

  const Grid& cells() const { return cells_; }
  /// Where the cursor shows: a pending wrap stands after row 24's last cell.
  Position cursor() const { return pending_ ? Position{24, 80} : Position{row_, column_}; }
  bool pending() const { return pending_; }

 private:
  void fill() {
    for (int r = 1; r <= screenRows; ++r)
      for (int c = 1; c <= screenColumns; ++c) cells_.at(r, c) = Cell{' ', attr_};
  }
  void scroll() {
    for (int r = 1; r <= 23; ++r)
      for (int c = 1; c <= screenColumns; ++c) cells_.at(r, c) = cells_.at(r + 1, c);
    for (int c = 1; c <= screenColumns; ++c) cells_.at(24, c) = Cell{' ', attr_};
    row_ = 24;
    column_ = 1;
  }
  /// `more`: whether further bytes of the same write follow this one.
  void write(unsigned char byte, bool more) {
    if (pending_) {
      pending_ = false;
      scroll();
    }
    switch (byte) {
      case 7: break;
      case 9: {
        int blanks = 8 - (column_ - 1) % 8;
        for (int i = 1; i <= blanks; ++i) store(' ', more || i < blanks);
        break;
      }
      case 10:
      case 13:
        if (row_ >= 24) {
          scroll();
        } else {
          ++row_;
          column_ = 1;
        }
        break;
      case 11: locate({1, 1}); break;
      case 12:
        fill();
        locate({1, 1});
        break;
      case 28:
        if (column_ < 80) {
          ++column_;
        } else if (row_ <= 23) {
          ++row_;
          column_ = 1;
        }
        break;
      case 29:
        if (column_ > 1) {
          --column_;
        } else if (row_ > 1) {
          --row_;
          column_ = 80;
        }
        break;
      case 30:
        if (row_ > 1) --row_;
        break;
      case 31:
        if (row_ + 1 <= 24) ++row_;
        break;
      default: store(byte, more);
    }
  }
  void store(unsigned char byte, bool more) {
    cells_.at(row_, column_) = Cell{byte, attr_};
    if (++column_ <= 80) return;
    column_ = 1;
    if (row_ <= 23) {
      ++row_;
    } else {
      row_ = 24;
      if (more)
        scroll();
      else
        pending_ = true;
    }
  }

  Grid cells_;
  int row_ = 1;
  int column_ = 1;
  bool pending_ = false;
  std::uint8_t attr_ = 7;
};

/// The editor's line and its echo on the model screen.
class EditorModel {
 public:
  explicit EditorModel(ScreenModel& screen) : screen_(screen) {}
  void begin(const Round& round) {
    for (unsigned char b : round.prompt) screen_.put(b);
    if (!round.noQuestionMark) {
      screen_.put('?');
      screen_.put(' ');
    }
    line_.clear();
    fieldAt_ = 0;
  }
  /// A key other than Enter.
  void key(Key key) {
    if (key.byte == 8 || (key.byte == 0 && key.leftArrow)) {
      erase();
    } else if (key.byte == 27) {
      while (!line_.empty()) erase();
    } else if (line_.size() < 255) {
      line_ += static_cast<char>(key.byte);
      screen_.put(key.byte);
    }
  }
  void end(const Round& round) {
    if (!round.noLineEnd) screen_.put(13);
  }
  std::string nextField() {
    auto blank = [](char c) { return c == ' ' || c == '\t' || c == '\n'; };
    while (fieldAt_ < line_.size() && blank(line_[fieldAt_])) ++fieldAt_;
    if (fieldAt_ >= line_.size()) return "";
    std::string field;
    if (line_[fieldAt_] == '"') {
      std::size_t close = line_.find('"', fieldAt_ + 1);
      if (close == std::string::npos) close = line_.size();
      field = line_.substr(fieldAt_ + 1, close - fieldAt_ - 1);
      fieldAt_ = std::min(close + 1, line_.size());
      while (fieldAt_ < line_.size() && blank(line_[fieldAt_])) ++fieldAt_;
    } else {
      std::size_t comma = std::min(line_.find(',', fieldAt_), line_.size());
      field = line_.substr(fieldAt_, comma - fieldAt_);
      fieldAt_ = comma;
    }
    if (fieldAt_ < line_.size() && line_[fieldAt_] == ',') ++fieldAt_;
    return field;
  }
  /// How many fields the line can give before only empty ones follow.
  std::size_t fieldsAtMost() const { return static_cast<std::size_t>(std::count(line_.begin(), line_.end(), ',')) + 2; }

 private:
  void erase() {
    if (line_.empty()) return;
    line_.pop_back();
    screen_.put(29);
    screen_.put(' ');
    screen_.put(29);
  }
  ScreenModel& screen_;
  std::string line_;
  std::size_t fieldAt_ = 0;
};

bool onScreen(Position p) { return p.row >= 1 && p.row <= screenRows && p.column >= 1 && p.column <= screenColumns; }

void checkSame(const TextScreen& screen, const ScreenModel& model) {
  require(onScreen(screen.cursor()), "the cursor is on the screen");
  require(sameCells(screen.grid(), model.cells()), "the cells are those the write rules give");
  require(screen.cursor() == model.cursor(), "the cursor is where the write rules put it");
  require(screen.wrapPending() == model.pending(), "a wrap is pending exactly when the write rules say");
}

void checkShown(const MirrorDisplay& display, const TextScreen& screen, bool cursorVisible) {
  require(sameCells(display.shown, screen.grid()), "everything written shows before the wait");
  require(display.shownVisible == cursorVisible, "the cursor shows only while a key is awaited");
  if (cursorVisible) require(display.shownCursor == screen.cursor(), "the cursor shows where the next byte goes");
}

// --- The input taken apart. ---

std::vector<Round> rounds(FuzzInput& input, std::vector<Key>& keys) {
  std::vector<Round> result;
  while (!input.empty()) {
    Round round{};
    std::uint8_t header = input.byte();
    round.noQuestionMark = header & 1;
    round.noLineEnd = header & 2;
    round.moveFirst = header & 4;
    if (round.moveFirst) {
      round.at = {input.number(1, screenRows), input.number(1, screenColumns)};
      round.colour = input.number(0, 31);
    }
    round.prompt = std::string(input.take((header >> 3) & 7));
    while (!input.empty()) {
      Key key{input.byte(), false};
      if (key.byte == 0) key.leftArrow = input.byte() & 1;
      keys.push_back(key);
      ++round.keyCount;
      if (key.byte == 13) {
        round.ended = true;
        break;
      }
    }
    result.push_back(round);
  }
  return result;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  FuzzInput input(data, size);
  ListedKeys keys;
  std::vector<Round> script = rounds(input, keys.keys);

  MirrorDisplay display;
  TextScreen screen(display, keys, silentTones());
  LineInput lineInput(screen);
  ScreenModel model;
  EditorModel editor(model);
  keys.atWait = [&](const Key* key) {
    checkShown(display, screen, true);
    checkSame(screen, model);
    if (key != nullptr && key->byte != 13) editor.key(*key);
  };

  for (const Round& round : script) {
    if (round.moveFirst) {
      screen.locate(round.at.row, round.at.column);
      screen.setColour(round.colour);
      model.locate(round.at);
      model.setColour(round.colour);
    }
    editor.begin(round);
    try {
      lineInput.inputLine(round.prompt, round.noQuestionMark, round.noLineEnd);
    } catch (const OutOfKeys&) {
      return 0;  // the last round's keys ended before Enter: checked up to there
    }
    editor.end(round);
    screen.paint();  // as the program's next wait does
    checkShown(display, screen, false);
    checkSame(screen, model);
    for (std::size_t i = 0; i < editor.fieldsAtMost(); ++i)
      require(lineInput.nextField() == editor.nextField(), "each field is the one the model takes from the line");
  }
  return 0;
}
